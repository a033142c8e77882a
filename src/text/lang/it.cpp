/*
 * Supplies the Italian wording of the installer and uninstaller as constant data: window texts,
 * advice on problems, error messages and the short reasons that complete them. A private array
 * pairs a Text key with its wording, and one LanguageTable object ties that array to the
 * language's code and name. Nothing is computed here, so filling the brace placeholders is left to
 * whoever reads the table. The same array name is used for the other languages, and the unnamed
 * namespace keeps those arrays apart at link time. Changing a wording is a local edit, but
 * renaming a key or a placeholder touches the other tables too.
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// Placeholders are matched by name, so a translation may move them but must keep their spelling.
// One can occur twice: OtherAccountInstall uses both {signed_in} and {running_as} two times, so
// filling has to replace each occurrence. The Reason texts are fragments without a final period,
// because CouldntReach ends in "{reason}."; with ReasonHostNotFound it closes as "host non
// trovato." and a period in the fragment would double it. Long texts are adjacent literals that
// the compiler joins with nothing between them, hence the space before a closing quote. Option
// names such as --source stay untranslated because the user types them literally.
constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Installazione di Tolva"},
    {Text::UninstallWindowTitle, "Disinstalla Tolva"},
    {Text::WelcomeHeading, "Ti diamo il benvenuto in Tolva"},
    {Text::RepairHeading, "Tolva ha bisogno di una riparazione"},
    {Text::WelcomeDescription,
     "Uno spazio di lavoro condiviso per agenti di programmazione. Il programma di installazione scarica la "
     "versione più recente di Tolva da {server} e la prepara."},
    {Text::WelcomeRelease, "Tolva {version}, {size} MB da scaricare"},
    {Text::InstallInLabel, "Installa in"},
    {Text::ChangeButton, "Cambia…"},
    {Text::ShortcutLabel, "Aggiungi un collegamento sul desktop"},
    {Text::InstallButton, "Installa Tolva"},
    {Text::RepairButton, "Ripara Tolva"},
    {Text::ConfirmHeading, "Disinstallare Tolva?"},
    {Text::ConfirmDescription,
     "Tolva verrà rimosso da questo computer. Il tuo account, i tuoi mondi e i tuoi animali restano al sicuro su "
     "{server}."},
    {Text::UninstallButton, "Disinstalla"},
    {Text::KeepButton, "Tieni Tolva"},
    {Text::MovingInHeading, "Trasloco in corso…"},
    {Text::AskingLabel, "Richiesta della versione più recente di Tolva a {server}…"},
    {Text::DownloadingLabel, "Download di Tolva {version} – {done} di {total} MB"},
    {Text::DecimalPoint, ","},
    {Text::ProgressName, "Avanzamento del download"},
    {Text::ProgressWords, "{name} {percent}%"},
    {Text::StillWaiting, "Ancora in attesa di {server}…"},
    {Text::StillWaitingRetry, "Ancora in attesa di {server}… nuovo tentativo ({attempt} di {attempts})"},
    {Text::WaitingForServer, "In attesa del server…"},
    {Text::PercentDone, "{percent}%"},
    {Text::PercentAndTimeLeft, "{percent}% – {time_left}"},
    {Text::SecondsLeft, "circa {seconds} secondi rimanenti"},
    {Text::OneMinuteLeft, "circa un minuto rimanente"},
    {Text::MinutesLeft, "circa {minutes} minuti rimanenti"},
    {Text::HoursLeft, "circa {hours} ore rimanenti"},
    {Text::PackingUpHeading, "Si fanno i bagagli…"},
    {Text::RemovingDescription, "Rimozione di Tolva da questo computer."},
    {Text::FailedHeading, "Non ha funzionato"},
    {Text::TryAgainButton, "Riprova"},
    {Text::CloseButton, "Chiudi"},
    {Text::UninstalledHeading, "Tolva è stato disinstallato. A presto!"},
    {Text::ChooseFullPath, "Scegli un percorso di cartella completo per Tolva."},
    {Text::AdviceNoConnection, "Controlla che questo computer sia connesso a Internet, poi riprova."},
    {Text::AdviceProxy,
     "Controlla le impostazioni del proxy nelle impostazioni di Windows, oppure chiedi a chi gestisce questa rete."},
    {Text::AdviceCertificate,
     "Se questa rete ha una pagina di accesso, come negli hotel e nei bar, accedi prima con un browser; altrimenti "
     "prova un’altra rete."},
    {Text::AdviceClock, "Nelle impostazioni «Data e ora» di Windows, attiva «Imposta ora automaticamente»."},
    {Text::AdviceServerError, "Il server ha un problema suo: attendi qualche minuto, poi riprova."},
    {Text::AdviceSignInPage,
     "Questa rete chiede prima di accedere: apri un browser, accedi alla rete, poi riprova."},
    {Text::AdviceDiskFull,
     "Tolva ha bisogno di {needed} MiB su questo disco e ne sono liberi {free}: fai spazio oppure scegli una "
     "cartella su un altro disco, poi riprova."},
    {Text::AdviceFolderNotWritable,
     "Scegli una cartella dentro la tua cartella utente, che solo tu puoi modificare, poi riprova."},
    {Text::AdviceDamagedDownload,
     "Una parte del download è arrivata danneggiata, spesso per una connessione debole o un filtro di rete: riprova, "
     "oppure prova un’altra rete."},
    {Text::OtherAccountHeading, "Il programma di installazione è in esecuzione come {running_as}"},
    {Text::OtherAccountInstall,
     "Hai eseguito l’accesso a Windows come {signed_in}, ma il programma di installazione è stato avviato come "
     "{running_as}, quindi Tolva verrebbe installato per {running_as}. Tolva non richiede diritti di "
     "amministratore: avvia l’installazione come {signed_in}."},
    {Text::OtherAccountUninstall,
     "Hai eseguito l’accesso a Windows come {signed_in}, ma il programma di installazione è stato avviato come "
     "{running_as}, quindi Tolva verrebbe disinstallato per {running_as}. La disinstallazione non richiede diritti "
     "di amministratore: avviala come {signed_in}."},
    {Text::StartAsButton, "Avvia come {signed_in}"},
    {Text::StartAsFailed, "Impossibile avviare l’installazione come {signed_in}: {reason}"},
    {Text::WindowFailed, "L’installazione di Tolva non è riuscita ad aprire la finestra: {reason}"},
    {Text::MessageCaption, "Installazione di Tolva"},
    {Text::PressAction, "Premi"},
    {Text::CheckAction, "Seleziona"},
    {Text::UncheckAction, "Deseleziona"},
    {Text::FolderBusy, "Setup sta già lavorando su questa cartella. Chiudi l’altra finestra di Setup, poi riprova."},
    {Text::TolvaRunning, "Tolva è in esecuzione da questa cartella. Esci da Tolva, poi riprova."},
    {Text::Cancelled, "Setup è stato annullato."},
    {Text::NotInstalled, "{folder} non contiene un’installazione di Tolva."},
    {Text::CouldntReach, "Impossibile raggiungere {server}: {reason}."},
    {Text::CouldntDownload, "Impossibile scaricare Tolva: {reason}."},
    {Text::UnexpectedProblem, "Setup ha incontrato un problema imprevisto."},
    {Text::CantVerify, "{server} ha inviato una versione che Setup non può verificare: {reason}."},
    {Text::NoTolvaToInstall, "{server} non ha nessun Tolva da installare: {reason}."},
    {Text::FileListUnusable, "{server} ha inviato un elenco di file che Setup non può usare: {reason}."},
    {Text::NumberedBeyond,
     "{server} ha inviato una versione numerata molto oltre la data di questo computer. Controlla che la "
     "data di questo computer sia giusta; se lo è, riprova più tardi."},
    {Text::OlderRelease, "{server} offre una versione più vecchia di quella installata qui. Riprova più tardi."},
    {Text::FolderExpired,
     "{server} contiene una versione scaduta il {date}. Copiaci una versione recente; oppure, se "
     "l’amministratore consente questa, avvia Setup con --allow-expired."},
    {Text::Expired,
     "{server} ha inviato una versione scaduta il {date}. Controlla che la data di questo computer sia "
     "giusta; se lo è, riprova più tardi."},
    {Text::NoReleaseFolder,
     "Setup deve lavorare offline, ma non ha una cartella di versione da cui installare. Indicane una con "
     "--source, oppure metti la cartella downloads della versione accanto a Setup."},
    {Text::DidntDownload, "{path} non è stato scaricato correttamente."},
    {Text::CouldntCreate, "Impossibile creare {path}: {reason}"},
    {Text::CouldntWrite, "Impossibile scrivere {path}: {reason}"},
    {Text::CouldntReplace, "Impossibile sostituire {path}: {reason}"},
    {Text::CouldntMoveInto, "Impossibile spostare Tolva in {path}: {reason}"},
    {Text::CouldntUse, "Impossibile usare {path}: {reason}"},
    {Text::CouldntPrepareRemoval, "Impossibile preparare la rimozione in {path}: {reason}"},
    {Text::CouldntFindTemp, "Impossibile trovare la cartella temporanea: {reason}"},
    {Text::CouldntFindSetup, "Setup non riesce a trovare se stesso: {reason}"},
    {Text::CouldntRemoveLegacy, "Impossibile rimuovere il vecchio programma di disinstallazione di Tolva: {reason}"},
    {Text::SystemAccount,
     "Setup è in esecuzione con l’account di sistema, che non ha un desktop né un menu Start propri. "
     "Avvialo come la persona che userà Tolva."},
    {Text::UpdatesOff,
     "L’amministratore ha disattivato gli aggiornamenti di Tolva su questo PC, quindi Setup non ne ha "
     "cercati."},
    {Text::NotAFullPath, "Setup può lavorare solo su una cartella indicata con un percorso completo."},
    {Text::CantWriteFolder, "Tolva non può scrivere in quella cartella. Scegline una tua."},
    {Text::OthersCanChange,
     "{folder} può essere modificata da altri utenti di questo PC. Scegli una cartella che solo tu puoi "
     "modificare, ad esempio una nella tua cartella utente."},
    {Text::FolderTooDeep,
     "Il percorso di quella cartella è troppo lungo perché Windows possa avviare Tolva da lì. Scegline "
     "uno più corto."},
    {Text::ClosedBeforeTheEnd, "La finestra è stata chiusa prima della fine."},
    {Text::ReasonStatus, "il server ha risposto {status}"},
    {Text::ReasonUntrustedCertificate,
     "qualcosa su questa rete ha risposto al suo posto con un certificato di cui Setup non può fidarsi. "
     "Forse lo blocca un filtro di rete o un proxy; prova un’altra rete"},
    {Text::ReasonClockWrong,
     "la data di questo computer sembra sbagliata, quindi il certificato del server non può essere "
     "verificato. Correggi data e ora nelle impostazioni di Windows, poi riprova"},
    {Text::ReasonReadTimeout, "tempo scaduto durante la lettura"},
    {Text::ReasonConnectTimeout, "tempo di connessione scaduto"},
    {Text::ReasonHostNotFound, "host non trovato"},
    {Text::ReasonConnectionFailed, "connessione non riuscita"},
    {Text::ReasonTooManyRedirects, "troppi reindirizzamenti"},
    {Text::ReasonRedirectFailed, "reindirizzamento non riuscito"},
    {Text::ReasonStalled, "la ricezione dei dati si è bloccata"},
    {Text::ReasonCancelled, "annullato"},
    {Text::ReasonProxyUnreachable, "impossibile connettersi al proxy {proxy}"},
    {Text::ReasonProxySignInUnsupported, "il proxy {proxy} chiede un accesso che Setup non può fornire"},
    {Text::ReasonProxySignInRefused, "il proxy {proxy} ha rifiutato l’accesso di Setup"},
    {Text::ReasonNoFolder, "non c’è nessuna cartella in {folder}"},
    {Text::ReasonFolderLacks, "nella cartella di versione manca {path}"},
    {Text::ReasonFolderOddEntry,
     "{path} nella cartella di versione è un collegamento o non è un file normale, e Setup non lo legge"},
    {Text::ReasonPieceDamaged, "una parte di Tolva è arrivata danneggiata ({detail})"},
    {Text::ReasonPieceSize, "una parte di Tolva è arrivata con la dimensione sbagliata"},
    {Text::ReasonPieceChecksum, "una parte di Tolva non corrisponde al suo checksum"},
    {Text::ReasonSignatureNotFetched, "non è stato possibile ottenere la sua firma ({reason})"},
    {Text::ReasonNoSequence, "il suo puntatore non ha né numero di sequenza né scadenza"},
};

}  // namespace

// The name is spelled in its own language, beside the two-letter code "it". A const object at
// namespace scope has internal linkage by default, so other source files can refer to this one
// only if an extern declaration comes before it; keep the name and type in step with that
// declaration. The rows and the literals behind their string_views have static storage duration,
// so they stay valid until the program ends. The array's bound is deduced from its initializer, so
// adding a row needs no count to be updated. DecimalPoint is a comma here: three and a half is
// written 3,5, not 3.5.
const LanguageTable kItalian = {"it", "Italiano", kTexts};

}  // namespace tolva::text::lang
