#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Tolva-Setup"},
    {Text::UninstallWindowTitle, "Tolva deinstallieren"},
    {Text::WelcomeHeading, "Willkommen bei Tolva"},
    {Text::RepairHeading, "Tolva muss repariert werden"},
    {Text::WelcomeDescription,
     "Ein gemeinsamer Arbeitsplatz für Coding-Agenten. Setup lädt das neueste Tolva von {server} herunter und "
     "richtet es ein."},
    {Text::WelcomeRelease, "Tolva {version}, {size} MB zum Herunterladen"},
    {Text::InstallInLabel, "Installieren in"},
    {Text::ChangeButton, "Ändern…"},
    {Text::ShortcutLabel, "Verknüpfung auf dem Desktop anlegen"},
    {Text::InstallButton, "Tolva installieren"},
    {Text::RepairButton, "Tolva reparieren"},
    {Text::ConfirmHeading, "Tolva deinstallieren?"},
    {Text::ConfirmDescription,
     "Tolva wird von diesem Computer entfernt. Ihr Konto, Ihre Welten und Ihre Haustiere bleiben auf {server} "
     "sicher."},
    {Text::UninstallButton, "Deinstallieren"},
    {Text::KeepButton, "Tolva behalten"},
    {Text::MovingInHeading, "Tolva zieht ein…"},
    {Text::AskingLabel, "Frage bei {server} nach dem neuesten Tolva…"},
    {Text::DownloadingLabel, "Tolva {version} wird heruntergeladen – {done} von {total} MB"},
    {Text::DecimalPoint, ","},
    {Text::ProgressName, "Downloadfortschritt"},
    {Text::ProgressWords, "{name} {percent} %"},
    {Text::StillWaiting, "Warte noch auf {server}…"},
    {Text::StillWaitingRetry, "Warte noch auf {server}… neuer Versuch ({attempt} von {attempts})"},
    {Text::WaitingForServer, "Warte auf den Server…"},
    {Text::PercentDone, "{percent} %"},
    {Text::PercentAndTimeLeft, "{percent} % – {time_left}"},
    {Text::SecondsLeft, "noch etwa {seconds} Sekunden"},
    {Text::OneMinuteLeft, "noch etwa eine Minute"},
    {Text::MinutesLeft, "noch etwa {minutes} Minuten"},
    {Text::HoursLeft, "noch etwa {hours} Stunden"},
    {Text::PackingUpHeading, "Tolva packt seine Sachen…"},
    {Text::RemovingDescription, "Tolva wird von diesem Computer entfernt."},
    {Text::FailedHeading, "Das hat nicht geklappt"},
    {Text::TryAgainButton, "Erneut versuchen"},
    {Text::CloseButton, "Schließen"},
    {Text::UninstalledHeading, "Tolva wurde deinstalliert. Bis bald!"},
    {Text::ChooseFullPath, "Wählen Sie einen vollständigen Ordnerpfad für Tolva."},
    {Text::AdviceNoConnection,
     "Prüfen Sie, ob dieser Computer mit dem Internet verbunden ist, und versuchen Sie es dann erneut."},
    {Text::AdviceProxy,
     "Prüfen Sie die Proxyeinstellungen in den Windows-Einstellungen, oder fragen Sie, wer dieses Netzwerk betreut."},
    {Text::AdviceCertificate,
     "Hat dieses Netzwerk eine Anmeldeseite, wie in Hotels und Cafés, melden Sie sich zuerst in einem Browser an; "
     "sonst versuchen Sie es in einem anderen Netzwerk."},
    {Text::AdviceClock,
     "Schalten Sie in den Windows-Einstellungen unter „Datum und Uhrzeit“ die Option „Uhrzeit automatisch "
     "festlegen“ ein."},
    {Text::AdviceServerError,
     "Der Server hat selbst ein Problem: Warten Sie ein paar Minuten, und versuchen Sie es dann erneut."},
    {Text::AdviceSignInPage,
     "Dieses Netzwerk verlangt zuerst eine Anmeldung: Öffnen Sie einen Browser, melden Sie sich im Netzwerk an, und "
     "versuchen Sie es dann erneut."},
    {Text::AdviceDiskFull,
     "Tolva braucht {needed} MiB auf diesem Laufwerk, frei sind {free} MiB: Schaffen Sie Platz, oder wählen Sie "
     "einen Ordner auf einem anderen Laufwerk, und versuchen Sie es dann erneut."},
    {Text::AdviceFolderNotWritable,
     "Wählen Sie einen Ordner in Ihrem Benutzerordner, den nur Sie ändern können, und versuchen Sie es dann erneut."},
    {Text::AdviceDamagedDownload,
     "Ein Teil des Downloads kam beschädigt an, oft wegen einer schlechten Verbindung oder eines Netzwerkfilters: "
     "Versuchen Sie es erneut oder in einem anderen Netzwerk."},
    {Text::OtherAccountHeading, "Setup läuft als {running_as}"},
    {Text::OtherAccountInstall,
     "Sie sind bei Windows als {signed_in} angemeldet, aber Setup wurde als {running_as} gestartet. Tolva würde "
     "also für {running_as} installiert. Tolva braucht keine Administratorrechte: Starten Sie Setup stattdessen als "
     "{signed_in}."},
    {Text::OtherAccountUninstall,
     "Sie sind bei Windows als {signed_in} angemeldet, aber Setup wurde als {running_as} gestartet. Tolva würde "
     "also für {running_as} deinstalliert. Zum Deinstallieren braucht es keine Administratorrechte: Starten Sie es "
     "stattdessen als {signed_in}."},
    {Text::StartAsButton, "Als {signed_in} starten"},
    {Text::StartAsFailed, "Setup konnte nicht als {signed_in} gestartet werden: {reason}"},
    {Text::WindowFailed, "Tolva-Setup konnte sein Fenster nicht öffnen: {reason}"},
    {Text::MessageCaption, "Tolva-Setup"},
    {Text::PressAction, "Drücken"},
    {Text::CheckAction, "Aktivieren"},
    {Text::UncheckAction, "Deaktivieren"},
    {Text::FolderBusy, "Setup arbeitet bereits an diesem Ordner. Schließen Sie das andere Setup-Fenster und versuchen Sie es dann erneut."},
    {Text::TolvaRunning, "Tolva läuft aus diesem Ordner. Beenden Sie Tolva und versuchen Sie es dann erneut."},
    {Text::Cancelled, "Setup wurde abgebrochen."},
    {Text::NotInstalled, "{folder} enthält keine Tolva-Installation."},
    {Text::CouldntReach, "{server} ist nicht erreichbar: {reason}."},
    {Text::CouldntDownload, "Tolva konnte nicht heruntergeladen werden: {reason}."},
    {Text::UnexpectedProblem, "Setup ist auf ein unerwartetes Problem gestoßen."},
};

}  // namespace

const LanguageTable kGerman = {"de", "Deutsch", kTexts};

}  // namespace tolva::text::lang
