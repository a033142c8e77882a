/*
 * Supplies the Polish wording for the setup program, as a private array of keys and words that the
 * public table at the end makes available. The program's name is never declined, but it counts as
 * feminine, so verbs and participles agree with it: "Tolva została odinstalowana". Server and
 * account names are left undeclined too, since they arrive as finished text in place of a name in
 * braces. A translator may therefore move such a name within its sentence, but must choose words
 * around it that read correctly with any value. Full sentences speak to the reader informally, as
 * in "Sprawdź" and "Twoje konto".
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// Minutes and hours are abbreviated: a number then needs no plural form of
// its own.
constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Instalator Tolva"},
    {Text::UninstallWindowTitle, "Odinstaluj Tolva"},
    {Text::WelcomeHeading, "Witaj w Tolva"},
    {Text::RepairHeading, "Tolva wymaga naprawy"},
    {Text::WelcomeDescription,
     "Wspólne miejsce pracy dla agentów programujących. Instalator pobierze najnowszą wersję Tolva z {server} i "
     "przygotuje ją do pracy."},
    {Text::WelcomeRelease, "Tolva {version}, {size} MB do pobrania"},
    {Text::InstallInLabel, "Zainstaluj w"},
    {Text::ChangeButton, "Zmień…"},
    {Text::ShortcutLabel, "Dodaj skrót na pulpicie"},
    {Text::InstallButton, "Zainstaluj Tolva"},
    {Text::RepairButton, "Napraw Tolva"},
    {Text::ConfirmHeading, "Odinstalować Tolva?"},
    {Text::ConfirmDescription,
     "Tolva zostanie usunięta z tego komputera. Twoje konto, światy i zwierzaki pozostaną bezpieczne na {server}."},
    {Text::UninstallButton, "Odinstaluj"},
    {Text::KeepButton, "Zachowaj Tolva"},
    {Text::MovingInHeading, "Trwa przeprowadzka…"},
    {Text::AskingLabel, "Pytanie {server} o najnowszą wersję Tolva…"},
    {Text::DownloadingLabel, "Pobieranie Tolva {version} – {done} z {total} MB"},
    {Text::DecimalPoint, ","},
    {Text::ProgressName, "Postęp pobierania"},
    {Text::ProgressWords, "{name} {percent}%"},
    {Text::StillWaiting, "Nadal czekam na {server}…"},
    {Text::StillWaitingRetry, "Nadal czekam na {server}… kolejna próba ({attempt} z {attempts})"},
    {Text::WaitingForServer, "Czekam na serwer…"},
    {Text::PercentDone, "{percent}%"},
    {Text::PercentAndTimeLeft, "{percent}% – {time_left}"},
    {Text::SecondsLeft, "zostało około {seconds} s"},
    {Text::OneMinuteLeft, "została około minuta"},
    {Text::MinutesLeft, "zostało około {minutes} min"},
    {Text::HoursLeft, "zostało około {hours} godz."},
    {Text::PackingUpHeading, "Trwa pakowanie…"},
    {Text::RemovingDescription, "Usuwanie Tolva z tego komputera."},
    {Text::FailedHeading, "Nie udało się"},
    {Text::TryAgainButton, "Spróbuj ponownie"},
    {Text::CloseButton, "Zamknij"},
    {Text::UninstalledHeading, "Tolva została odinstalowana. Do zobaczenia!"},
    {Text::ChooseFullPath, "Wybierz pełną ścieżkę folderu dla Tolva."},
    {Text::AdviceNoConnection, "Sprawdź, czy ten komputer ma połączenie z internetem, i spróbuj ponownie."},
    {Text::AdviceProxy,
     "Sprawdź ustawienia serwera proxy w ustawieniach systemu Windows albo zapytaj osobę, która zarządza tą siecią."},
    {Text::AdviceCertificate,
     "Jeśli ta sieć ma stronę logowania, jak w hotelach i kawiarniach, najpierw zaloguj się w przeglądarce; w "
     "przeciwnym razie spróbuj innej sieci."},
    {Text::AdviceClock,
     "W ustawieniach systemu Windows „Data i godzina” włącz opcję „Ustaw czas automatycznie”."},
    {Text::AdviceServerError, "Serwer ma własny problem: odczekaj kilka minut i spróbuj ponownie."},
    {Text::AdviceSignInPage,
     "Ta sieć wymaga najpierw zalogowania: otwórz przeglądarkę, zaloguj się do sieci i spróbuj ponownie."},
    {Text::AdviceDiskFull,
     "Tolva potrzebuje {needed} MiB na tym dysku, a wolne jest {free} MiB: zwolnij miejsce albo wybierz folder na "
     "innym dysku i spróbuj ponownie."},
    {Text::AdviceFolderNotWritable,
     "Wybierz folder wewnątrz swojego folderu użytkownika, który tylko Ty możesz zmieniać, i spróbuj ponownie."},
    {Text::AdviceDamagedDownload,
     "Część pobranych danych dotarła uszkodzona, często przez słabe połączenie lub filtr sieciowy: spróbuj "
     "ponownie albo użyj innej sieci."},
    {Text::OtherAccountHeading, "Instalator działa jako {running_as}"},
    {Text::OtherAccountInstall,
     "Jesteś zalogowany w systemie Windows jako {signed_in}, ale instalator uruchomiono jako {running_as}, więc "
     "Tolva zostałaby zainstalowana dla {running_as}. Tolva nie potrzebuje uprawnień administratora: uruchom "
     "instalator jako {signed_in}."},
    {Text::OtherAccountUninstall,
     "Jesteś zalogowany w systemie Windows jako {signed_in}, ale instalator uruchomiono jako {running_as}, więc "
     "Tolva zostałaby odinstalowana dla {running_as}. Odinstalowanie nie wymaga uprawnień administratora: uruchom "
     "je jako {signed_in}."},
    {Text::StartAsButton, "Uruchom jako {signed_in}"},
    {Text::StartAsFailed, "Nie udało się uruchomić instalatora jako {signed_in}: {reason}"},
    {Text::WindowFailed, "Instalator Tolva nie mógł otworzyć swojego okna: {reason}"},
    {Text::MessageCaption, "Instalator Tolva"},
    {Text::PressAction, "Naciśnij"},
    {Text::CheckAction, "Zaznacz"},
    {Text::UncheckAction, "Usuń zaznaczenie"},
    {Text::FolderBusy, "Instalator już pracuje nad tym folderem. Zamknij drugie okno instalatora i spróbuj ponownie."},
    {Text::TolvaRunning, "Tolva jest uruchomiona z tego folderu. Zamknij Tolva i spróbuj ponownie."},
    {Text::Cancelled, "Instalacja została anulowana."},
    {Text::NotInstalled, "{folder} nie zawiera instalacji Tolva."},
    {Text::CouldntReach, "Nie udało się połączyć z {server}: {reason}."},
    {Text::CouldntDownload, "Nie udało się pobrać Tolva: {reason}."},
    {Text::UnexpectedProblem, "Instalator napotkał nieoczekiwany problem."},
};

}  // namespace

// The parts are given by position: language tag, the language's own name, then the rows. The first
// two are both strings, so swapping them would still compile. In the rows, the time texts differ
// in more than the number: "zostało około 5 min" has a neuter verb, while OneMinuteLeft needs the
// feminine "została" to agree with "minuta", so one cannot be made from the other. The quotation
// marks in AdviceClock are the Polish low and high pair; a plain double quote there would end the
// literal unless escaped.
const LanguageTable kPolish = {"pl", "Polski", kTexts};

}  // namespace tolva::text::lang
