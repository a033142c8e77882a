// Which of its behaviours the program takes, from its command line and its
// own file name.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "os/command_line.hpp"

namespace tolva::ui {

enum class RunMode : std::uint8_t { Install, Repair, Uninstall };

// What is shown and asked while a run goes: everything (the window), nothing
// that needs a person (the window, which starts and closes by itself), or
// nothing at all (no window).
enum class Face : std::uint8_t { Window, Passive, Silent };

struct RunStart {
  RunMode mode;
  std::string install_folder;  // fixed for Repair and Uninstall; empty for Install
  Face face = Face::Window;
  // --install-dir, as given (Install only); the run resolves it as the folder
  // field's text.
  std::optional<std::string> chosen_folder;
  bool desktop_shortcut = true;
  std::optional<std::string> log_file;
  // --lang: the language asked for, before the user's Windows languages.
  std::optional<std::string> language;
  // --source: an https address (without a trailing "/") or a full folder path.
  std::optional<std::string> source;
  bool offline = false;
  bool allow_expired = false;
  // --layout: the folder that receives a checked copy of the live release.
  std::optional<std::string> layout_folder;
  // The app asked Tolva.exe of its install for the update (Repair of the
  // own folder, without a window unless passive).
  bool app_update = false;
};
// The app's check, for the root executable's own install folder.
struct CheckForUpdate {
  std::string install_folder;
};
// The app's restart: once the process ends, the current build starts with
// the arguments.
struct StartWhenDone {
  std::string install_folder;
  std::uint32_t process_id = 0;
  std::optional<std::uint32_t> wait_handle;
  std::vector<os::Argument> arguments;
};
struct CleanupExit {
  int exit_code;
};
struct LauncherStarted {};
struct ShowHelp {};
// A command line Setup can't use, and why, in a sentence.
struct BadCommandLine {
  std::string reason;
};

using Behaviour =
    std::variant<CleanupExit, LauncherStarted, RunStart, ShowHelp, BadCommandLine, CheckForUpdate, StartWhenDone>;

inline constexpr std::u16string_view kUninstallOption = u"--uninstall";
inline constexpr std::u16string_view kRemoveDirOption = u"--remove-dir";
inline constexpr std::u16string_view kSilentOption = u"--silent";
inline constexpr std::u16string_view kPassiveOption = u"--passive";
inline constexpr std::u16string_view kInstallDirOption = u"--install-dir";
inline constexpr std::u16string_view kNoDesktopShortcutOption = u"--no-desktop-shortcut";
inline constexpr std::u16string_view kLogOption = u"--log";
inline constexpr std::u16string_view kHelpOption = u"--help";
inline constexpr std::u16string_view kLangOption = u"--lang";
inline constexpr std::u16string_view kSourceOption = u"--source";
inline constexpr std::u16string_view kOfflineOption = u"--offline";
inline constexpr std::u16string_view kAllowExpiredOption = u"--allow-expired";
inline constexpr std::u16string_view kLayoutOption = u"--layout";
// The options Tolva.exe of an install keeps from the app it starts, for the
// app to call: named so that no argument of the app's own is one of them.
inline constexpr std::u16string_view kCheckUpdateOption = u"--tolva-setup-check";
inline constexpr std::u16string_view kUpdateOption = u"--tolva-setup-update";
inline constexpr std::u16string_view kStartWhenDoneOption = u"--tolva-setup-start-when-done";
inline constexpr std::u16string_view kAppArgumentsMark = u"--";

inline constexpr std::string_view kHelpText =
    "Tolva Setup installs Tolva for the person signed in, or removes it.\n"
    "\n"
    "  --silent               no window: install, update or repair, and don't start Tolva\n"
    "  --passive              the window with its progress, started and closed without input\n"
    "  --install-dir FOLDER   install into FOLDER (a full path) instead of the usual folder\n"
    "  --no-desktop-shortcut  add no shortcut to the desktop\n"
    "  --log FILE             write the run's steps and outcome to FILE\n"
    "  --lang TAG             speak the language TAG (de, pt-BR, ja, ...) instead of Windows' own\n"
    "  --source PLACE         read the release from PLACE: an https:// mirror, a folder or a\n"
    "                         share holding the server's downloads folder\n"
    "  --offline              use no network: install from --source or the release beside Setup\n"
    "  --allow-expired        take a release folder's release past its expiry\n"
    "  --layout FOLDER        download and check the live release, then copy it into FOLDER\n"
    "  --uninstall            remove Tolva (with --silent: without a question or a window)\n"
    "  --help                 show this text\n"
    "\n"
    "Tolva.exe of an install also takes, for the app: --tolva-setup-check,\n"
    "--tolva-setup-update and --tolva-setup-start-when-done (see Tolva Setup's manual).\n"
    "\n"
    "Exit codes: 0 done, 1602 cancelled, 1603 failed, 1605 not installed, 1618 another Setup\n"
    "is working on the folder, 1620 the release failed its checks, 1625 updates turned off\n"
    "by the administrator, 1639 bad command line,\n"
    "112 disk full, 12029 the release server couldn't be reached, 15618 Tolva is running\n"
    "from the folder, 50 started as the system account, 1 the window couldn't open.\n";

// Clean-up mode and the launcher run here to their end; the runs are
// returned for the caller to start. own_path may be empty when the system
// can't say.
Behaviour choose_behaviour(std::span<const os::Argument> arguments, const std::string& own_path);

// Setup's own options, as a command line that begins with one of them; the
// mode and fixed folder come from the caller.
Behaviour read_setup_options(std::span<const os::Argument> arguments, RunMode mode, std::string install_folder);

// A place to read a release from as --source or the policy names it: an
// https address without its trailing "/", or a full folder path in its one
// spelling; or why it can't be one, after `given_as` ("--source").
std::expected<std::string, std::string> release_place(std::string_view text, std::string_view given_as);

// Whether an argument is one of Setup's options (so that Tolva.exe keeps it
// instead of passing it to the app).
bool is_setup_option(const os::Argument& argument);

}  // namespace tolva::ui
