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
    {Text::LaunchFailed, "Tolva est installé, mais n’a pas pu démarrer\u00a0: {reason}"},
    {Text::WindowFailed, "L’installation de Tolva n’a pas pu ouvrir sa fenêtre\u00a0: {reason}"},
    {Text::MessageCaption, "Installation de Tolva"},
    {Text::PressAction, "Appuyer"},
    {Text::CheckAction, "Cocher"},
    {Text::UncheckAction, "Décocher"},
    {Text::FolderBusy, "Setup travaille déjà sur ce dossier. Fermez l’autre fenêtre de Setup, puis réessayez."},
    {Text::TolvaRunning, "Tolva s’exécute depuis ce dossier. Quittez Tolva, puis réessayez."},
    {Text::Cancelled, "Setup a été annulé."},
    {Text::NotInstalled, "{folder} ne contient pas d’installation de Tolva."},
    {Text::CouldntReach, "Impossible de joindre {server}\u00a0: {reason}."},
    {Text::CouldntDownload, "Impossible de télécharger Tolva\u00a0: {reason}."},
    {Text::UnexpectedProblem, "Setup a rencontré un problème inattendu."},
    {Text::CantVerify, "{server} a envoyé une version que Setup ne peut pas vérifier\u00a0: {reason}."},
    {Text::NoTolvaToInstall, "{server} n’a pas de Tolva à installer\u00a0: {reason}."},
    {Text::FileListUnusable,
     "{server} a envoyé une liste de fichiers que Setup ne peut pas utiliser\u00a0: {reason}."},
    {Text::NumberedBeyond,
     "{server} a envoyé une version numérotée bien au-delà de la date de cet ordinateur. Vérifiez que la "
     "date de cet ordinateur est juste\u00a0; si c’est le cas, réessayez plus tard."},
    {Text::OlderRelease, "{server} propose une version plus ancienne que celle installée ici. Réessayez plus tard."},
    {Text::FolderExpired,
     "{server} contient une version qui a expiré le {date}. Copiez-y une version récente\u00a0; ou, si "
     "votre administrateur autorise celle-ci, lancez Setup avec --allow-expired."},
    {Text::Expired,
     "{server} a envoyé une version qui a expiré le {date}. Vérifiez que la date de cet ordinateur est "
     "juste\u00a0; si c’est le cas, réessayez plus tard."},
    {Text::NoReleaseFolder,
     "Setup doit travailler hors ligne, mais n’a aucun dossier de version à partir duquel installer. "
     "Indiquez-en un avec --source, ou placez le dossier downloads de la version à côté de Setup."},
    {Text::DidntDownload, "{path} n’a pas été téléchargé correctement."},
    {Text::CouldntCreate, "Impossible de créer {path}\u00a0: {reason}"},
    {Text::CouldntWrite, "Impossible d’écrire {path}\u00a0: {reason}"},
    {Text::CouldntReplace, "Impossible de remplacer {path}\u00a0: {reason}"},
    {Text::CouldntMoveInto, "Impossible de placer Tolva dans {path}\u00a0: {reason}"},
    {Text::CouldntUse, "Impossible d’utiliser {path}\u00a0: {reason}"},
    {Text::CouldntPrepareRemoval, "Impossible de préparer la suppression dans {path}\u00a0: {reason}"},
    {Text::CouldntFindTemp, "Impossible de trouver le dossier temporaire\u00a0: {reason}"},
    {Text::CouldntFindSetup, "Setup ne trouve pas son propre fichier\u00a0: {reason}"},
    {Text::CouldntRemoveLegacy,
     "Impossible de supprimer l’ancien programme de désinstallation de Tolva\u00a0: {reason}"},
    {Text::SystemAccount,
     "Setup s’exécute sous le compte système, qui n’a ni bureau ni menu Démarrer. Lancez-le en tant que "
     "la personne qui utilisera Tolva."},
    {Text::UpdatesOff,
     "Votre administrateur a désactivé les mises à jour de Tolva sur ce PC\u00a0: Setup n’en a donc pas "
     "cherché."},
    {Text::NotAFullPath, "Setup ne peut travailler que sur un dossier indiqué par un chemin complet."},
    {Text::CantWriteFolder, "Tolva ne peut pas écrire dans ce dossier. Choisissez-en un qui vous appartient."},
    {Text::OthersCanChange,
     "{folder} peut être modifié par d’autres utilisateurs de ce PC. Choisissez un dossier que vous seul "
     "pouvez modifier, par exemple dans votre dossier utilisateur."},
    {Text::FolderTooDeep,
     "Le chemin de ce dossier est trop long pour que Windows puisse y lancer Tolva. Choisissez-en un plus "
     "court."},
    {Text::ClosedBeforeTheEnd, "La fenêtre a été fermée avant la fin."},
    {Text::ReasonStatus, "le serveur a répondu {status}"},
    {Text::ReasonUntrustedCertificate,
     "quelque chose sur ce réseau a répondu à sa place avec un certificat auquel Setup ne peut pas se "
     "fier. Un filtre réseau ou un proxy le bloque peut-être\u00a0; essayez un autre réseau"},
    {Text::ReasonClockWrong,
     "la date de cet ordinateur semble fausse, le certificat du serveur ne peut donc pas être vérifié. "
     "Corrigez la date et l’heure dans les paramètres de Windows, puis réessayez"},
    {Text::ReasonReadTimeout, "délai dépassé pendant la lecture"},
    {Text::ReasonConnectTimeout, "délai de connexion dépassé"},
    {Text::ReasonHostNotFound, "hôte introuvable"},
    {Text::ReasonConnectionFailed, "échec de la connexion"},
    {Text::ReasonTooManyRedirects, "trop de redirections"},
    {Text::ReasonRedirectFailed, "échec de la redirection"},
    {Text::ReasonStalled, "la réception des données s’est bloquée"},
    {Text::ReasonCancelled, "annulé"},
    {Text::ReasonProxyUnreachable, "impossible de se connecter au proxy {proxy}"},
    {Text::ReasonProxySignInUnsupported, "le proxy {proxy} demande une connexion que Setup ne peut pas fournir"},
    {Text::ReasonProxySignInRefused, "le proxy {proxy} a refusé la connexion de Setup"},
    {Text::ReasonNoFolder, "il n’y a pas de dossier à l’emplacement {folder}"},
    {Text::ReasonFolderLacks, "il manque {path} dans le dossier de version"},
    {Text::ReasonFolderOddEntry,
     "{path} dans le dossier de version est un lien ou n’est pas un simple fichier, ce que Setup ne lit "
     "pas"},
    {Text::ReasonPieceDamaged, "une partie de Tolva est arrivée endommagée ({detail})"},
    {Text::ReasonPieceSize, "une partie de Tolva est arrivée avec une taille incorrecte"},
    {Text::ReasonPieceChecksum, "une partie de Tolva ne correspond pas à sa somme de contrôle"},
    {Text::ReasonSignatureNotFetched, "sa signature n’a pas pu être récupérée ({reason})"},
    {Text::ReasonNoSequence, "son pointeur n’a ni numéro de séquence ni date d’expiration"},
    {Text::CouldntRunLegacy, "Impossible de lancer l’ancien programme de désinstallation de Tolva\u00a0: {reason}"},
    {Text::LegacyTooLong, "L’ancien programme de désinstallation de Tolva ne s’est pas terminé en 10\u00a0minutes."},
    {Text::LegacyFailed, "L’ancien programme de désinstallation de Tolva a échoué (code de sortie\u00a0: {code})."},
    {Text::LayoutNotFolder, "{path} n’est pas un dossier dans lequel Setup peut copier la version."},
    {Text::PrepareRemovalNotFolder,
     "Impossible de préparer la suppression dans {path}\u00a0: ce n’est pas un dossier."},
    {Text::NoStartMenu, "Impossible de trouver le dossier Programmes du menu Démarrer\u00a0: {reason}"},
    {Text::CouldntAddEntry,
     "Impossible d’ajouter Tolva à «\u00a0Applications et fonctionnalités\u00a0»\u00a0: {reason}"},
    {Text::CouldntRemove, "Impossible de supprimer {path}\u00a0: {reason}"},
    {Text::CouldntRemoveSettings, "Impossible de retirer les paramètres de Tolva de Windows\u00a0: {reason}"},
    {Text::CouldntFind, "Impossible de trouver {path}\u00a0: {reason}"},
};

}  // namespace

// Publishes the entries under the code "fr". Callers must fit their arguments to the words around
// them: FolderExpired and Expired already say "le" before {date}, so the date comes without an
// article, and reasons put into CouldntReach come without a final full stop. Units are part of the
// wording too: "Mo" counts 1,000,000 bytes and "Mio" 1,048,576, so the figures for AdviceDiskFull
// are not interchangeable with the size in WelcomeRelease. LegacyTooLong has its 10 minutes
// written out and not as an argument, so a different limit means editing the sentence in each
// language that has it.
const LanguageTable kFrench = {"fr", "Français", kTexts};

}  // namespace tolva::text::lang
