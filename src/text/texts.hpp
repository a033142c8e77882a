// Every text the window, its accessibility layer and its message box show,
// by a stable key, in the language Setup speaks. English is the first
// language and the fallback for a key another language lacks. Pieces that
// come from elsewhere (a server's name, a version, a path, a reason) are
// arguments named in braces, never glued to a translated text, so each
// language puts them where its own grammar wants them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolva::text {

// key, stable name, English
#define TOLVA_TEXTS(X)                                                                                              \
  X(WindowTitle, "window.title", "Tolva Setup")                                                                     \
  X(UninstallWindowTitle, "window.title.uninstall", "Uninstall Tolva")                                              \
  X(WelcomeHeading, "welcome.heading", "Welcome to Tolva")                                                          \
  X(RepairHeading, "repair.heading", "Tolva needs a repair")                                                        \
  X(WelcomeDescription, "welcome.description",                                                                      \
    "A shared workspace for coding agents. Setup downloads the newest Tolva from {server} and gets it ready.")      \
  X(WelcomeRelease, "welcome.release", "Tolva {version}, {size} MB to download")                                   \
  X(InstallInLabel, "folder.label", "Install in")                                                                   \
  X(ChangeButton, "folder.change", "Change\u2026")                                                                  \
  X(ShortcutLabel, "shortcut.label", "Add a desktop shortcut")                                                      \
  X(InstallButton, "welcome.install", "Install Tolva")                                                              \
  X(RepairButton, "repair.button", "Repair Tolva")                                                                  \
  X(ConfirmHeading, "confirm.heading", "Uninstall Tolva?")                                                          \
  X(ConfirmDescription, "confirm.description",                                                                      \
    "This removes Tolva from this computer. Your account, worlds and pets stay safe on {server}.")                  \
  X(UninstallButton, "confirm.uninstall", "Uninstall")                                                              \
  X(KeepButton, "confirm.keep", "Keep Tolva")                                                                       \
  X(MovingInHeading, "progress.heading", "Moving in\u2026")                                                         \
  X(AskingLabel, "progress.asking", "Asking {server} for the newest Tolva\u2026")                                   \
  X(DownloadingLabel, "progress.downloading", "Downloading Tolva {version} \u2014 {done} of {total} MB")            \
  X(DecimalPoint, "number.decimal_point", ".")                                                                      \
  X(ProgressName, "progress.access_name", "Download progress")                                                      \
  X(ProgressWords, "progress.access_words", "{name} {percent}%")                                                    \
  X(StillWaiting, "waiting.still", "Still waiting for {server}\u2026")                                              \
  X(StillWaitingRetry, "waiting.retry", "Still waiting for {server}\u2026 trying again ({attempt} of {attempts})")   \
  X(WaitingForServer, "waiting.server", "Waiting for the server\u2026")                                             \
  X(PercentDone, "progress.percent", "{percent}%")                                                                  \
  X(PercentAndTimeLeft, "progress.percent_time", "{percent}% \u2014 {time_left}")                                   \
  X(SecondsLeft, "time_left.seconds", "about {seconds} seconds left")                                               \
  X(OneMinuteLeft, "time_left.minute", "about a minute left")                                                       \
  X(MinutesLeft, "time_left.minutes", "about {minutes} minutes left")                                               \
  X(HoursLeft, "time_left.hours", "about {hours} hours left")                                                       \
  X(PackingUpHeading, "uninstalling.heading", "Packing up\u2026")                                                   \
  X(RemovingDescription, "uninstalling.description", "Removing Tolva from this computer.")                          \
  X(FailedHeading, "failure.heading", "That didn't work")                                                           \
  X(TryAgainButton, "failure.try_again", "Try again")                                                               \
  X(CloseButton, "close", "Close")                                                                                  \
  X(UninstalledHeading, "uninstalled.heading", "Tolva was uninstalled. See you soon!")                              \
  X(ChooseFullPath, "failure.full_path", "Choose a full folder path for Tolva.")                                    \
  X(FolderBusy, "failure.folder_busy",                                                                              \
    "Setup is already working on this folder. Close the other Setup window, then try again.")                       \
  X(TolvaRunning, "failure.tolva_running", "Tolva is running from this folder. Quit Tolva, then try again.")        \
  X(Cancelled, "failure.cancelled", "Setup was cancelled.")                                                         \
  X(NotInstalled, "failure.not_installed", "{folder} doesn't hold a Tolva install.")                                \
  X(CouldntReach, "failure.unreachable", "Couldn't reach {server}: {reason}.")                                      \
  X(CouldntDownload, "failure.download", "Couldn't download Tolva: {reason}.")                                      \
  X(UnexpectedProblem, "failure.unexpected", "Setup ran into a problem it didn't expect.")                          \
  X(CantVerify, "failure.cant_verify", "{server} sent a release Setup can't verify: {reason}.")                  \
  X(NoTolvaToInstall, "failure.no_tolva", "{server} has no Tolva to install: {reason}.")                            \
  X(FileListUnusable, "failure.file_list", "{server} sent a file list Setup can't use: {reason}.")                  \
  X(NumberedBeyond, "failure.numbered_beyond",                                                                      \
    "{server} sent a release numbered far beyond this computer's date. Check that this computer's date is right; "  \
    "if it is, try again later.")                                                                                   \
  X(OlderRelease, "failure.older_release",                                                                          \
    "{server} offers an older release than the one installed here. Try again later.")                               \
  X(FolderExpired, "failure.folder_expired",                                                                        \
    "{server} holds a release that expired on {date}. Copy a fresh release into it; or, if your administrator "     \
    "allows this one, run Setup with --allow-expired.")                                                             \
  X(Expired, "failure.expired",                                                                                     \
    "{server} sent a release that expired on {date}. Check that this computer's date is right; if it is, try "      \
    "again later.")                                                                                                 \
  X(NoReleaseFolder, "failure.no_release_folder",                                                                   \
    "Setup was told to work offline, but has no release folder to install from. Give one with --source, or put "    \
    "the release's downloads folder beside Setup.")                                                                 \
  X(DidntDownload, "failure.didnt_download", "{path} didn't download correctly.")                                   \
  X(CouldntCreate, "failure.create", "Couldn't create {path}: {reason}")                                            \
  X(CouldntWrite, "failure.write", "Couldn't write {path}: {reason}")                                               \
  X(CouldntReplace, "failure.replace", "Couldn't replace {path}: {reason}")                                         \
  X(CouldntMoveInto, "failure.move_into", "Couldn't move Tolva into {path}: {reason}")                              \
  X(CouldntUse, "failure.use", "Couldn't use {path}: {reason}")                                                     \
  X(CouldntPrepareRemoval, "failure.prepare_removal", "Couldn't prepare the removal in {path}: {reason}")           \
  X(CouldntFindTemp, "failure.find_temp", "Couldn't find the temporary folder: {reason}")                           \
  X(CouldntFindSetup, "failure.find_setup", "Couldn't find Setup itself: {reason}")                                 \
  X(CouldntRemoveLegacy, "failure.remove_legacy", "Couldn't remove the old Tolva uninstaller: {reason}")            \
  X(CouldntRunLegacy, "failure.run_legacy", "Couldn't run the old Tolva uninstaller: {reason}")                   \
  X(LegacyTooLong, "failure.legacy_too_long", "The old Tolva uninstaller didn't finish within 10 minutes.")         \
  X(LegacyFailed, "failure.legacy_failed", "The old Tolva uninstaller failed (exit code: {code}).")                 \
  X(LayoutNotFolder, "failure.layout_not_folder", "{path} is not a folder Setup can copy the release into.")        \
  X(PrepareRemovalNotFolder, "failure.prepare_removal_not_folder",                                                  \
    "Couldn't prepare the removal in {path}: it isn't a folder.")                                                   \
  X(NoStartMenu, "failure.no_start_menu", "Couldn't find the Start menu's Programs folder: {reason}")             \
  X(CouldntAddEntry, "failure.add_entry", "Couldn't add Tolva to Apps & features: {reason}")                        \
  X(CouldntRemove, "failure.remove", "Couldn't remove {path}: {reason}")                                            \
  X(CouldntRemoveSettings, "failure.remove_settings", "Couldn't remove Tolva's settings from Windows: {reason}")     \
  X(CouldntFind, "failure.find", "Couldn't find {path}: {reason}")                                                  \
  X(SystemAccount, "failure.system_account",                                                                        \
    "Setup is running as the system account, which has no desktop or Start menu of its own. Run it as the person "  \
    "who will use Tolva.")                                                                                          \
  X(UpdatesOff, "failure.updates_off",                                                                              \
    "Your administrator has turned off Tolva's updates on this PC, so Setup didn't look for one.")                  \
  X(NotAFullPath, "failure.not_full_path", "Setup can only work on a folder given as a full path.")                 \
  X(CantWriteFolder, "failure.cant_write_folder", "Tolva can't write to that folder. Pick one you own.")             \
  X(OthersCanChange, "failure.others_can_change",                                                                   \
    "{folder} can be changed by other users of this PC. Pick a folder only you can change, such as one in your "    \
    "user folder.")                                                                                                 \
  X(FolderTooDeep, "failure.folder_too_deep",                                                                       \
    "That folder's path is too long for Windows to start Tolva from it. Pick a shorter one.")                       \
  X(ClosedBeforeTheEnd, "failure.window_closed", "The window was closed before the end.")                           \
  X(ReasonStatus, "reason.status", "the server answered {status}")                                                  \
  X(ReasonUntrustedCertificate, "reason.untrusted_certificate",                                                     \
    "something on this network answered in its place with a certificate Setup can't trust. A network filter or "   \
    "proxy may be blocking it; try another network")                                                                \
  X(ReasonClockWrong, "reason.clock_wrong",                                                                         \
    "this computer's date looks wrong, so the server's certificate can't be checked. Correct the date and time in " \
    "Windows' settings, then try again")                                                                            \
  X(ReasonReadTimeout, "reason.read_timeout", "timeout: per read")                                                  \
  X(ReasonConnectTimeout, "reason.connect_timeout", "timeout: connect")                                             \
  X(ReasonHostNotFound, "reason.host_not_found", "host not found")                                                  \
  X(ReasonConnectionFailed, "reason.connection_failed", "connection failed")                                        \
  X(ReasonTooManyRedirects, "reason.too_many_redirects", "too many redirects")                                      \
  X(ReasonRedirectFailed, "reason.redirect_failed", "redirect failed")                                              \
  X(ReasonStalled, "reason.stalled", "body data reading stalled")                                                   \
  X(ReasonCancelled, "reason.cancelled", "cancelled")                                                               \
  X(ReasonProxyUnreachable, "reason.proxy_unreachable", "couldn't connect to the proxy {proxy}")                    \
  X(ReasonProxySignInUnsupported, "reason.proxy_sign_in_unsupported",                                               \
    "the proxy {proxy} asks for a sign-in Setup can't give")                                                        \
  X(ReasonProxySignInRefused, "reason.proxy_sign_in_refused", "the proxy {proxy} refused Setup's sign-in")          \
  X(ReasonNoFolder, "reason.no_folder", "there is no folder at {folder}")                                           \
  X(ReasonFolderLacks, "reason.folder_lacks", "the release folder lacks {path}")                                    \
  X(ReasonFolderOddEntry, "reason.folder_odd_entry",                                                                \
    "{path} in the release folder is a link or not a plain file, which Setup doesn't read")                         \
  X(ReasonPieceDamaged, "reason.piece_damaged", "a piece of Tolva arrived damaged ({detail})")                      \
  X(ReasonPieceSize, "reason.piece_size", "a piece of Tolva arrived with the wrong size")                           \
  X(ReasonPieceChecksum, "reason.piece_checksum", "a piece of Tolva didn't match its checksum")                     \
  X(ReasonSignatureNotFetched, "reason.signature_not_fetched", "its signature couldn't be fetched ({reason})")       \
  X(ReasonNoSequence, "reason.no_sequence", "its pointer has no sequence or expiry")                                \
  X(AdviceNoConnection, "advice.no_connection",                                                                     \
    "Check that this computer is connected to the internet, then try again.")                                       \
  X(AdviceProxy, "advice.proxy",                                                                                    \
    "Check the proxy settings in Windows' settings, or ask whoever looks after this network.")                      \
  X(AdviceCertificate, "advice.certificate",                                                                        \
    "If this network has a sign-in page, as hotels and caf\u00e9s do, sign in with a browser first; "               \
    "otherwise try another network.")                                                                               \
  X(AdviceClock, "advice.clock", "In Windows' Date & time settings, turn on \u201cSet time automatically\u201d.")   \
  X(AdviceServerError, "advice.server_error",                                                                       \
    "The server has a problem of its own: wait a few minutes, then try again.")                                     \
  X(AdviceSignInPage, "advice.sign_in_page",                                                                        \
    "This network wants you to sign in first: open a browser, sign in to the network, then try again.")             \
  X(AdviceDiskFull, "advice.disk_full",                                                                             \
    "Tolva needs {needed} MiB on this disk and {free} MiB are free: make room, or choose a folder on another "      \
    "disk, then try again.")                                                                                        \
  X(AdviceFolderNotWritable, "advice.folder_not_writable",                                                          \
    "Choose a folder inside your user folder, which only you can change, then try again.")                          \
  X(AdviceDamagedDownload, "advice.damaged_download",                                                               \
    "Part of the download arrived damaged, often through a poor connection or a network filter: try again, "        \
    "or try another network.")                                                                                      \
  X(OtherAccountHeading, "other_account.heading", "Setup is running as {running_as}")                               \
  X(OtherAccountInstall, "other_account.install",                                                                   \
    "You're signed in to Windows as {signed_in}, but Setup was started as {running_as}, so Tolva would be "         \
    "installed for {running_as}. Tolva needs no administrator rights: start Setup as {signed_in} instead.")         \
  X(OtherAccountUninstall, "other_account.uninstall",                                                               \
    "You're signed in to Windows as {signed_in}, but Setup was started as {running_as}, so it would uninstall "     \
    "Tolva for {running_as}. Uninstalling needs no administrator rights: start it as {signed_in} instead.")         \
  X(StartAsButton, "other_account.start_as", "Start as {signed_in}")                                                \
  X(StartAsFailed, "other_account.start_failed", "Couldn't start Setup as {signed_in}: {reason}")                   \
  X(LaunchFailed, "launch.failed", "Tolva is installed but didn't start: {reason}")                                 \
  X(WindowFailed, "message_box.window_failed", "Tolva Setup couldn't open its window: {reason}")                    \
  X(MessageCaption, "message_box.caption", "Tolva Setup")                                                           \
  X(PressAction, "access.press", "Press")                                                                           \
  X(CheckAction, "access.check", "Check")                                                                           \
  X(UncheckAction, "access.uncheck", "Uncheck")

// Each value is the key's position in TOLVA_TEXTS: WindowTitle is 0, UninstallWindowTitle 1,
// WelcomeHeading 2. The arrays in texts.cpp use it as their index, so no enumerator may be given a
// value by hand. Adding or moving a line shifts the numbers after it, so anything kept outside the
// program should use text_name and not the number.
enum class Text : std::uint16_t {
// Takes all three parameters because each X line passes three, though only the key is used here.
// The comma after the last enumerator is allowed, so the last line needs no special case. The
// helper is undefined right after use, which keeps it out of the files that include this header.
#define TOLVA_TEXT_KEY(key, name, english) key,
  // A new text needs just one more X line in the list: the enum, the count, the names and the
  // English texts all expand from it. Each line of the list except the last must end in a
  // backslash, or the macro stops there. Translations can follow later, since a missing one shows
  // in English.
  TOLVA_TEXTS(TOLVA_TEXT_KEY)
#undef TOLVA_TEXT_KEY
};

// Each X line adds "+1", so a list of three would expand to 0 +1 +1 +1, which is 3. Enumerators
// run from 0 to kTextCount - 1, which makes this the exact size for an array indexed by Text. The
// leading 0 keeps the expression valid even for an empty list. It is a compile-time constant, as
// std::array needs.
inline constexpr std::size_t kTextCount = 0
#define TOLVA_TEXT_COUNT(key, name, english) +1
    TOLVA_TEXTS(TOLVA_TEXT_COUNT)
#undef TOLVA_TEXT_COUNT
    ;

// One language's table: its tag and a text for each key it translates.
struct LanguageTable {
  // This is what find_language matches, ignoring case but otherwise in full, and what
  // current_language returns. Two tables with the same tag would leave the later one in kTables
  // out of reach.
  std::string_view tag;   // BCP 47, as Windows names it: "de", "pt-BR", "zh-Hans"
  // For display, as in a list of languages; finding a table or a text never looks at it.
  std::string_view name;  // in the language itself
  // A view only: the pairs must live as long as the table, which static arrays do. Keys may be
  // missing and may come in any order, so search by key and don't index by it. Keep each key once,
  // as the two ways of looking up a text would settle a duplicate differently.
  std::span<const std::pair<Text, std::string_view>> texts;
};

// Every language Setup speaks, English first.
std::span<const LanguageTable> languages();
// Returns null when no table has exactly this tag apart from case, so check the result before
// using it. Nothing is shortened on the way: "de-AT" doesn't lead to "de". A caller that wants
// such a match has to try the shorter tag itself.
const LanguageTable* find_language(std::string_view tag);

// The stable name of a key ("welcome.heading") and its English.
std::string_view text_name(Text key);
// Independent of the language that is set, so it suits output that has to read the same
// everywhere. The view refers to a literal and never expires.
std::string_view english(Text key);

// The language the texts below are in; English until set. Set once at start,
// before the window opens or a run begins.
void set_language(std::string_view tag);
// Gives the tag as the table spells it and not as it was passed in: after set_language("PT-br") it
// is "pt-BR". After a tag that matched no table it is "en", which is how a caller can tell that
// its choice wasn't available.
std::string_view current_language();

// A key's text in the current language (English where it has none).
std::string_view tr(Text key);
// Reads a text in a given language without changing the current one. An unknown tag and a key that
// language lacks both give the English text, so the result doesn't tell which language it is in.
// It searches the table on each call, so the form without a tag is the cheaper one for repeated
// use.
std::string_view tr(Text key, std::string_view tag);

// One value for one name in a pattern, normally written in place, as in tr(Text::CouldntReach,
// {{"server", host}, {"reason", why}}). Both members are views and own nothing, so the strings
// behind them must last until the call returns. The finished text is a std::string of its own and
// doesn't depend on them afterwards.
struct TextArg {
  // Written without braces and exactly as in the pattern, case included: "server" fills {server},
  // "Server" doesn't.
  std::string_view name;
  // Always finished text, as format knows nothing of numbers or units. The caller turns a number
  // into digits first, and can take the separator for a fraction from Text::DecimalPoint, which is
  // "," in Ukrainian and "." in English.
  std::string_view value;
};

// The text with each {name} replaced by its argument's value; the values are
// put in as they are, never looked at for braces of their own.
std::string format(std::string_view pattern, std::initializer_list<TextArg> args);

// The walk both of the above share: `put` appends the value of each {name}
// to the text and returns false for a name it doesn't know, which then
// stays as it stands.
std::string substitute(std::string_view pattern, std::size_t extra,
                       const std::function<bool(std::string_view name, std::string& out)>& put);
// Looks up the pattern in the current language, or in English where that has none, and passes it
// to format. The same arguments work for both because the names in braces are the same in each. A
// name left out of the arguments causes no error: its placeholder stays visible in the text. For
// ReasonStatus in English, status "503" gives "the server answered 503".
std::string tr(Text key, std::initializer_list<TextArg> args);

// The argument names a pattern uses, in order of appearance.
std::vector<std::string_view> placeholders(std::string_view pattern);

}  // namespace tolva::text
