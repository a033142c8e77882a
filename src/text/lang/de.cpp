/*
 * Supplies the German wording of Setup's texts as pairs of key and pattern, and hands them out as
 * one language table. A pattern is a template: the names in braces are filled in when a message is
 * rendered, by the arguments the message carries. Some entries are whole sentences for the window,
 * others are fragments meant to stand inside another entry, so changing one can mean checking the
 * entries it is put into. The table is constant data with no code of its own, and its name is
 * private to this file, so the other languages can use the same one.
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// Names in braces stay untranslated, since arguments are found by exact name; "attempt" and
// "attempts" are two different ones. The Reason entries carry no final full stop, because
// sentences such as CouldntReach add it after {reason}. They start in lower case unless a noun
// comes first. With ReasonHostNotFound inside ReasonSignatureNotFetched inside CantVerify, the end
// reads "…nicht prüfen kann: seine Signatur konnte nicht abgerufen werden (Host nicht gefunden)."
// Long texts are adjacent literals joined without a gap, so the space at a break must be inside
// the quotes. Options such as --source are typed by the user and stay as they are.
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
    {Text::LaunchFailed, "Tolva ist installiert, ließ sich aber nicht starten: {reason}"},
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
    {Text::CantVerify, "{server} hat ein Release gesendet, das Setup nicht prüfen kann: {reason}."},
    {Text::NoTolvaToInstall, "{server} hat kein Tolva zum Installieren: {reason}."},
    {Text::FileListUnusable, "{server} hat eine Dateiliste gesendet, mit der Setup nichts anfangen kann: {reason}."},
    {Text::NumberedBeyond,
     "{server} hat ein Release gesendet, dessen Nummer weit über das Datum dieses Computers hinausgeht. "
     "Prüfen Sie, ob das Datum dieses Computers stimmt; wenn ja, versuchen Sie es später erneut."},
    {Text::OlderRelease,
     "{server} bietet ein älteres Release an als das hier installierte. Versuchen Sie es später erneut."},
    {Text::FolderExpired,
     "{server} enthält ein Release, das am {date} abgelaufen ist. Kopieren Sie ein aktuelles Release "
     "hinein; oder starten Sie Setup mit --allow-expired, wenn Ihr Administrator dieses erlaubt."},
    {Text::Expired,
     "{server} hat ein Release gesendet, das am {date} abgelaufen ist. Prüfen Sie, ob das Datum dieses "
     "Computers stimmt; wenn ja, versuchen Sie es später erneut."},
    {Text::NoReleaseFolder,
     "Setup soll offline arbeiten, hat aber keinen Release-Ordner, aus dem es installieren kann. Geben "
     "Sie einen mit --source an, oder legen Sie den Ordner „downloads“ des Release neben Setup."},
    {Text::DidntDownload, "{path} wurde nicht korrekt heruntergeladen."},
    {Text::CouldntCreate, "{path} konnte nicht erstellt werden: {reason}"},
    {Text::CouldntWrite, "{path} konnte nicht geschrieben werden: {reason}"},
    {Text::CouldntReplace, "{path} konnte nicht ersetzt werden: {reason}"},
    {Text::CouldntMoveInto, "Tolva konnte nicht nach {path} verschoben werden: {reason}"},
    {Text::CouldntUse, "{path} konnte nicht verwendet werden: {reason}"},
    {Text::CouldntPrepareRemoval, "Das Entfernen konnte in {path} nicht vorbereitet werden: {reason}"},
    {Text::CouldntFindTemp, "Der temporäre Ordner wurde nicht gefunden: {reason}"},
    {Text::CouldntFindSetup, "Setup konnte sich selbst nicht finden: {reason}"},
    {Text::CouldntRemoveLegacy, "Das alte Deinstallationsprogramm von Tolva konnte nicht entfernt werden: {reason}"},
    {Text::SystemAccount,
     "Setup läuft unter dem Systemkonto, das keinen eigenen Desktop und kein eigenes Startmenü hat. "
     "Starten Sie es als die Person, die Tolva nutzen wird."},
    {Text::UpdatesOff,
     "Ihr Administrator hat die Updates von Tolva auf diesem PC ausgeschaltet, daher hat Setup nicht nach "
     "einem gesucht."},
    {Text::NotAFullPath, "Setup kann nur mit einem Ordner arbeiten, der als vollständiger Pfad angegeben ist."},
    {Text::CantWriteFolder, "Tolva kann nicht in diesen Ordner schreiben. Wählen Sie einen, der Ihnen gehört."},
    {Text::OthersCanChange,
     "{folder} kann von anderen Benutzern dieses PCs geändert werden. Wählen Sie einen Ordner, den nur "
     "Sie ändern können, etwa einen in Ihrem Benutzerordner."},
    {Text::FolderTooDeep,
     "Der Pfad dieses Ordners ist zu lang, als dass Windows Tolva von dort starten könnte. Wählen Sie "
     "einen kürzeren."},
    {Text::ClosedBeforeTheEnd, "Das Fenster wurde vor dem Ende geschlossen."},
    {Text::ReasonStatus, "der Server antwortete mit {status}"},
    {Text::ReasonUntrustedCertificate,
     "etwas in diesem Netzwerk hat an seiner Stelle mit einem Zertifikat geantwortet, dem Setup nicht "
     "vertrauen kann. Ein Netzwerkfilter oder Proxy blockiert es vielleicht; versuchen Sie ein anderes "
     "Netzwerk"},
    {Text::ReasonClockWrong,
     "das Datum dieses Computers scheint falsch zu sein, daher kann das Zertifikat des Servers nicht "
     "geprüft werden. Korrigieren Sie Datum und Uhrzeit in den Windows-Einstellungen, und versuchen Sie "
     "es dann erneut"},
    {Text::ReasonReadTimeout, "Zeitüberschreitung beim Lesen"},
    {Text::ReasonConnectTimeout, "Zeitüberschreitung beim Verbinden"},
    {Text::ReasonHostNotFound, "Host nicht gefunden"},
    {Text::ReasonConnectionFailed, "Verbindung fehlgeschlagen"},
    {Text::ReasonTooManyRedirects, "zu viele Weiterleitungen"},
    {Text::ReasonRedirectFailed, "Weiterleitung fehlgeschlagen"},
    {Text::ReasonStalled, "der Datenfluss ist ins Stocken geraten"},
    {Text::ReasonCancelled, "abgebrochen"},
    {Text::ReasonProxyUnreachable, "keine Verbindung zum Proxy {proxy}"},
    {Text::ReasonProxySignInUnsupported, "der Proxy {proxy} verlangt eine Anmeldung, die Setup nicht geben kann"},
    {Text::ReasonProxySignInRefused, "der Proxy {proxy} hat die Anmeldung von Setup abgelehnt"},
    {Text::ReasonNoFolder, "unter {folder} gibt es keinen Ordner"},
    {Text::ReasonFolderLacks, "im Release-Ordner fehlt {path}"},
    {Text::ReasonFolderOddEntry,
     "{path} im Release-Ordner ist eine Verknüpfung oder keine normale Datei, und Setup liest so etwas "
     "nicht"},
    {Text::ReasonPieceDamaged, "ein Teil von Tolva kam beschädigt an ({detail})"},
    {Text::ReasonPieceSize, "ein Teil von Tolva kam mit der falschen Größe an"},
    {Text::ReasonPieceChecksum, "ein Teil von Tolva passte nicht zu seiner Prüfsumme"},
    {Text::ReasonSignatureNotFetched, "seine Signatur konnte nicht abgerufen werden ({reason})"},
    {Text::ReasonNoSequence, "sein Zeiger hat keine Folgenummer und kein Ablaufdatum"},
    {Text::CouldntRunLegacy, "Das alte Deinstallationsprogramm von Tolva konnte nicht gestartet werden: {reason}"},
    {Text::LegacyTooLong,
     "Das alte Deinstallationsprogramm von Tolva ist nicht innerhalb von 10 Minuten fertig geworden."},
    {Text::LegacyFailed, "Das alte Deinstallationsprogramm von Tolva ist fehlgeschlagen (Exitcode: {code})."},
    {Text::LayoutNotFolder, "{path} ist kein Ordner, in den Setup das Release kopieren kann."},
    {Text::PrepareRemovalNotFolder, "Das Entfernen konnte in {path} nicht vorbereitet werden: Das ist kein Ordner."},
    {Text::NoStartMenu, "Der Ordner „Programme“ des Startmenüs wurde nicht gefunden: {reason}"},
    {Text::CouldntAddEntry, "Tolva konnte nicht zu „Apps & Features“ hinzugefügt werden: {reason}"},
    {Text::CouldntRemove, "{path} konnte nicht entfernt werden: {reason}"},
    {Text::CouldntRemoveSettings, "Die Einstellungen von Tolva konnten nicht aus Windows entfernt werden: {reason}"},
    {Text::CouldntFind, "{path} wurde nicht gefunden: {reason}"},
};

}  // namespace

// Pairs the entries with the language's code and its name as its own speakers write it. The code
// is the same kind of short tag as the "en" that Message::english asks for. The entries above are
// visible only in this file, so this object is their way out. A const at namespace scope stays
// local to its file unless an extern declaration comes before it, which is why the order of header
// and definition matters. The entries live as long as the program, so views of their words do not
// expire.
const LanguageTable kGerman = {"de", "Deutsch", kTexts};

}  // namespace tolva::text::lang
