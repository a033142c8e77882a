/*
 * Supplies the Dutch wording for the setup program's windows, buttons, advice and error messages.
 * Each row of the private array pairs a Text key with its words, and the public table at the end
 * joins that array to the language's tag and name. Changing parts stand as names in braces, which
 * leaves each sentence free to put them where Dutch grammar wants them. Those names are not
 * translated: {server} is spelled the same way in the other languages' tables, so only the words
 * around it may change. Nothing here runs or changes state; the file is constant data.
 */
#include "text/lang/languages.hpp"

namespace tolva::text::lang {
namespace {

// The row's key ties words to their use, so edit the text and leave the key. Neighbouring literals
// are joined with nothing between them, so a line that breaks inside a sentence must keep its
// closing space: without it "klaar " and "voor gebruik." become "klaarvoor gebruik.". A name may
// occur more than once: OtherAccountInstall has {signed_in} and {running_as} twice each, and both
// places need filling. MinutesLeft has the plural "minuten", which is wrong for one, hence
// OneMinuteLeft; "uur" follows 1 and 5 alike, so hours need no such pair.
constexpr std::pair<Text, std::string_view> kTexts[] = {
    {Text::WindowTitle, "Tolva Setup"},
    {Text::UninstallWindowTitle, "Tolva verwijderen"},
    {Text::WelcomeHeading, "Welkom bij Tolva"},
    {Text::RepairHeading, "Tolva moet worden hersteld"},
    {Text::WelcomeDescription,
     "Een gedeelde werkplek voor codeeragents. Setup downloadt de nieuwste Tolva van {server} en maakt hem klaar "
     "voor gebruik."},
    {Text::WelcomeRelease, "Tolva {version}, {size} MB om te downloaden"},
    {Text::InstallInLabel, "Installeren in"},
    {Text::ChangeButton, "Wijzigen…"},
    {Text::ShortcutLabel, "Snelkoppeling op het bureaublad maken"},
    {Text::InstallButton, "Tolva installeren"},
    {Text::RepairButton, "Tolva herstellen"},
    {Text::ConfirmHeading, "Tolva verwijderen?"},
    {Text::ConfirmDescription,
     "Hiermee verdwijnt Tolva van deze computer. Je account, werelden en huisdieren blijven veilig op {server}."},
    {Text::UninstallButton, "Verwijderen"},
    {Text::KeepButton, "Tolva houden"},
    {Text::MovingInHeading, "Bezig met verhuizen…"},
    {Text::AskingLabel, "{server} vragen naar de nieuwste Tolva…"},
    {Text::DownloadingLabel, "Tolva {version} downloaden – {done} van {total} MB"},
    {Text::DecimalPoint, ","},
    {Text::ProgressName, "Voortgang van de download"},
    {Text::ProgressWords, "{name} {percent}%"},
    {Text::StillWaiting, "Nog steeds aan het wachten op {server}…"},
    {Text::StillWaitingRetry, "Nog steeds aan het wachten op {server}… nieuwe poging ({attempt} van {attempts})"},
    {Text::WaitingForServer, "Wachten op de server…"},
    {Text::PercentDone, "{percent}%"},
    {Text::PercentAndTimeLeft, "{percent}% – {time_left}"},
    {Text::SecondsLeft, "nog ongeveer {seconds} seconden"},
    {Text::OneMinuteLeft, "nog ongeveer een minuut"},
    {Text::MinutesLeft, "nog ongeveer {minutes} minuten"},
    {Text::HoursLeft, "nog ongeveer {hours} uur"},
    {Text::PackingUpHeading, "Bezig met inpakken…"},
    {Text::RemovingDescription, "Tolva wordt van deze computer verwijderd."},
    {Text::FailedHeading, "Dat is niet gelukt"},
    {Text::TryAgainButton, "Opnieuw proberen"},
    {Text::CloseButton, "Sluiten"},
    {Text::UninstalledHeading, "Tolva is verwijderd. Tot ziens!"},
    {Text::ChooseFullPath, "Kies een volledig mappad voor Tolva."},
    {Text::AdviceNoConnection, "Controleer of deze computer met internet verbonden is en probeer het opnieuw."},
    {Text::AdviceProxy,
     "Controleer de proxyinstellingen in de instellingen van Windows, of vraag het aan wie dit netwerk beheert."},
    {Text::AdviceCertificate,
     "Heeft dit netwerk een aanmeldpagina, zoals in hotels en cafés, meld je dan eerst aan met een browser; probeer "
     "anders een ander netwerk."},
    {Text::AdviceClock,
     "Zet in de Windows-instellingen bij “Datum en tijd” de optie “Tijd automatisch instellen” aan."},
    {Text::AdviceServerError,
     "De server heeft zelf een probleem: wacht een paar minuten en probeer het dan opnieuw."},
    {Text::AdviceSignInPage,
     "Dit netwerk wil dat je je eerst aanmeldt: open een browser, meld je aan bij het netwerk en probeer het "
     "opnieuw."},
    {Text::AdviceDiskFull,
     "Tolva heeft {needed} MiB nodig op deze schijf en er is {free} MiB vrij: maak ruimte vrij of kies een map op "
     "een andere schijf, en probeer het opnieuw."},
    {Text::AdviceFolderNotWritable,
     "Kies een map in je gebruikersmap, die alleen jij kunt wijzigen, en probeer het opnieuw."},
    {Text::AdviceDamagedDownload,
     "Een deel van de download kwam beschadigd aan, vaak door een slechte verbinding of een netwerkfilter: probeer "
     "het opnieuw, of probeer een ander netwerk."},
    {Text::OtherAccountHeading, "Setup draait als {running_as}"},
    {Text::OtherAccountInstall,
     "Je bent bij Windows aangemeld als {signed_in}, maar Setup is gestart als {running_as}, dus Tolva zou voor "
     "{running_as} worden geïnstalleerd. Tolva heeft geen beheerdersrechten nodig: start Setup in plaats daarvan "
     "als {signed_in}."},
    {Text::OtherAccountUninstall,
     "Je bent bij Windows aangemeld als {signed_in}, maar Setup is gestart als {running_as}, dus Tolva zou voor "
     "{running_as} worden verwijderd. Voor verwijderen zijn geen beheerdersrechten nodig: start het in plaats "
     "daarvan als {signed_in}."},
    {Text::StartAsButton, "Starten als {signed_in}"},
    {Text::StartAsFailed, "Kan Setup niet starten als {signed_in}: {reason}"},
    {Text::WindowFailed, "Tolva Setup kan zijn venster niet openen: {reason}"},
    {Text::MessageCaption, "Tolva Setup"},
    {Text::PressAction, "Drukken"},
    {Text::CheckAction, "Inschakelen"},
    {Text::UncheckAction, "Uitschakelen"},
    {Text::FolderBusy, "Setup is al bezig met deze map. Sluit het andere Setup-venster en probeer het opnieuw."},
    {Text::TolvaRunning, "Tolva draait vanuit deze map. Sluit Tolva af en probeer het opnieuw."},
    {Text::Cancelled, "Setup is geannuleerd."},
    {Text::NotInstalled, "{folder} bevat geen Tolva-installatie."},
    {Text::CouldntReach, "{server} is niet bereikbaar: {reason}."},
    {Text::CouldntDownload, "Tolva kon niet worden gedownload: {reason}."},
    {Text::UnexpectedProblem, "Setup is op een onverwacht probleem gestuit."},
};

}  // namespace

// This stands outside the unnamed namespace because it has to define the kDutch declared in the
// header; inside, it would be a separate, file-private object and users of the declared one would
// not link. The array may stay private, since other files reach its rows through this table. Both
// the array and the literals last as long as the program, so the words remain valid however long a
// caller holds on to them. The name is written in Dutch itself, so that a Dutch reader recognises
// it.
const LanguageTable kDutch = {"nl", "Nederlands", kTexts};

}  // namespace tolva::text::lang
