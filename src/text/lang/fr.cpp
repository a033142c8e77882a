#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// French sets a no-break space before : ; ! ? and inside « ».
constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Installation de Tolva"},
    {Text::UninstallWindowTitle, "Désinstaller Tolva"},
    {Text::WelcomeHeading, "Bienvenue dans Tolva"},
    {Text::RepairHeading, "Tolva a besoin d’une réparation"},
    {Text::WelcomeDescription,
     "Un espace de travail partagé pour les agents de code. Le programme d’installation télécharge la dernière "
     "version de Tolva depuis {server} et la prépare."},
    {Text::WelcomeRelease, "Tolva {version}, {size}\u00a0Mo à télécharger"},
    {Text::InstallInLabel, "Installer dans"},
    {Text::ChangeButton, "Modifier…"},
    {Text::ShortcutLabel, "Ajouter un raccourci sur le Bureau"},
    {Text::InstallButton, "Installer Tolva"},
    {Text::RepairButton, "Réparer Tolva"},
    {Text::ConfirmHeading, "Désinstaller Tolva\u00a0?"},
    {Text::ConfirmDescription,
     "Tolva sera supprimé de cet ordinateur. Votre compte, vos mondes et vos animaux restent en sécurité sur "
     "{server}."},
    {Text::UninstallButton, "Désinstaller"},
    {Text::KeepButton, "Garder Tolva"},
    {Text::MovingInHeading, "On emménage…"},
    {Text::AskingLabel, "Demande de la dernière version de Tolva à {server}…"},
    {Text::DownloadingLabel, "Téléchargement de Tolva {version} – {done} sur {total}\u00a0Mo"},
    {Text::DecimalPoint, ","},
    {Text::ProgressName, "Progression du téléchargement"},
    {Text::ProgressWords, "{name} {percent}\u00a0%"},
    {Text::StillWaiting, "Toujours en attente de {server}…"},
    {Text::StillWaitingRetry, "Toujours en attente de {server}… nouvel essai ({attempt} sur {attempts})"},
    {Text::WaitingForServer, "En attente du serveur…"},
    {Text::PercentDone, "{percent}\u00a0%"},
    {Text::PercentAndTimeLeft, "{percent}\u00a0% – {time_left}"},
    {Text::SecondsLeft, "environ {seconds}\u00a0secondes restantes"},
    {Text::OneMinuteLeft, "environ une minute restante"},
    {Text::MinutesLeft, "environ {minutes}\u00a0minutes restantes"},
    {Text::HoursLeft, "environ {hours}\u00a0heures restantes"},
    {Text::PackingUpHeading, "On fait les cartons…"},
    {Text::RemovingDescription, "Suppression de Tolva de cet ordinateur."},
    {Text::FailedHeading, "Ça n’a pas marché"},
    {Text::TryAgainButton, "Réessayer"},
    {Text::CloseButton, "Fermer"},
    {Text::UninstalledHeading, "Tolva a été désinstallé. À bientôt\u00a0!"},
    {Text::ChooseFullPath, "Choisissez un chemin de dossier complet pour Tolva."},
    {Text::AdviceNoConnection, "Vérifiez que cet ordinateur est connecté à Internet, puis réessayez."},
    {Text::AdviceProxy,
     "Vérifiez les paramètres de proxy dans les paramètres de Windows, ou demandez à la personne qui gère ce "
     "réseau."},
    {Text::AdviceCertificate,
     "Si ce réseau a une page de connexion, comme dans les hôtels et les cafés, connectez-vous d’abord avec un "
     "navigateur\u00a0; sinon, essayez un autre réseau."},
    {Text::AdviceClock,
     "Dans les paramètres «\u00a0Date et heure\u00a0» de Windows, activez «\u00a0Définir l’heure "
     "automatiquement\u00a0»."},
    {Text::AdviceServerError,
     "Le serveur a un problème de son côté\u00a0: attendez quelques minutes, puis réessayez."},
    {Text::AdviceSignInPage,
     "Ce réseau demande d’abord une connexion\u00a0: ouvrez un navigateur, connectez-vous au réseau, puis "
     "réessayez."},
    {Text::AdviceDiskFull,
     "Tolva a besoin de {needed}\u00a0Mio sur ce disque et {free}\u00a0Mio sont libres\u00a0: libérez de la place "
     "ou choisissez un dossier sur un autre disque, puis réessayez."},
    {Text::AdviceFolderNotWritable,
     "Choisissez un dossier dans votre dossier utilisateur, que vous seul pouvez modifier, puis réessayez."},
    {Text::AdviceDamagedDownload,
     "Une partie du téléchargement est arrivée abîmée, souvent à cause d’une connexion faible ou d’un filtre "
     "réseau\u00a0: réessayez, ou essayez un autre réseau."},
    {Text::OtherAccountHeading, "Le programme d’installation s’exécute en tant que {running_as}"},
    {Text::OtherAccountInstall,
     "Vous êtes connecté à Windows en tant que {signed_in}, mais le programme d’installation a été lancé en tant "
     "que {running_as}\u00a0: Tolva serait donc installé pour {running_as}. Tolva n’a pas besoin de droits "
     "d’administrateur\u00a0: lancez plutôt l’installation en tant que {signed_in}."},
    {Text::OtherAccountUninstall,
     "Vous êtes connecté à Windows en tant que {signed_in}, mais le programme d’installation a été lancé en tant "
     "que {running_as}\u00a0: Tolva serait donc désinstallé pour {running_as}. La désinstallation n’a pas besoin "
     "de droits d’administrateur\u00a0: lancez-la plutôt en tant que {signed_in}."},
    {Text::StartAsButton, "Lancer en tant que {signed_in}"},
    {Text::StartAsFailed, "Impossible de lancer l’installation en tant que {signed_in}\u00a0: {reason}"},
    {Text::WindowFailed, "L’installation de Tolva n’a pas pu ouvrir sa fenêtre\u00a0: {reason}"},
    {Text::MessageCaption, "Installation de Tolva"},
    {Text::PressAction, "Appuyer"},
    {Text::CheckAction, "Cocher"},
    {Text::UncheckAction, "Décocher"},
    {Text::FolderBusy, "Setup travaille déjà sur ce dossier. Fermez l’autre fenêtre de Setup, puis réessayez."},
    {Text::TolvaRunning, "Tolva s’exécute depuis ce dossier. Quittez Tolva, puis réessayez."},
    {Text::Cancelled, "Setup a été annulé."},
    {Text::NotInstalled, "{folder} ne contient pas d’installation de Tolva."},
    {Text::CouldntReach, "Impossible de joindre {server} : {reason}."},
    {Text::CouldntDownload, "Impossible de télécharger Tolva : {reason}."},
    {Text::UnexpectedProblem, "Setup a rencontré un problème inattendu."},
};

}  // namespace

const LanguageTable kFrench = {"fr", "Français", kTexts};

}  // namespace tolva::text::lang
