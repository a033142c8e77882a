/*
 * Turns the command line and the program's own path into one Behaviour value. choose_behaviour
 * tries the cases in a fixed order and the first match wins: clean-up, the app's calls, Setup's
 * options, the launcher, then a plain install. Clean-up and the launcher act at once, while the
 * other cases only describe what the caller is to do. The option readers stop at the first problem
 * and return it as a BadCommandLine, so a RunStart from them has passed their checks.
 */
#include "ui/core/run_mode.hpp"

#include <algorithm>

#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "install/registration.hpp"
#include "ui/core/cleanup_mode.hpp"
#include "os/normalize_path.hpp"
#include "os/path.hpp"
#include "os/text.hpp"
#include "ui/core/language_choice.hpp"
#include "ui/core/launcher.hpp"
#include "ui/core/process_id.hpp"

namespace tolva::ui {
namespace {

// An option of a run must stand in one of these two tables, or read_setup_options refuses it. It
// also needs a branch there, since a listed option without one would be accepted and have no
// effect. The clean-up and app options are in neither table, because choose_behaviour handles them
// first.
constexpr std::u16string_view kValueOptions[] = {kInstallDirOption, kLogOption,    kLangOption,
                                                 kSourceOption,     kLayoutOption};
constexpr std::u16string_view kFlagOptions[] = {kUninstallOption,         kSilentOption, kPassiveOption,
                                                kNoDesktopShortcutOption, kHelpOption,   kOfflineOption,
                                                kAllowExpiredOption};

std::string shown(std::u16string_view argument) { return os::utf16_to_utf8_lossy(argument); }

BadCommandLine bad(std::string reason) { return BadCommandLine{std::move(reason)}; }

// "--log=FILE" gives the option and its value; "--log" the option alone.
std::pair<std::u16string_view, std::optional<std::u16string_view>> split_option(std::u16string_view argument) {
  // Only the first "=" splits, so "--log=a=b" gives "--log" and "a=b". "--log=" gives an empty
  // value rather than none, which the readers refuse. The returned views point into the argument,
  // which must outlive them.
  const std::size_t equals = argument.find(u'=');
  if (equals == std::u16string_view::npos || !argument.starts_with(u"--")) return {argument, std::nullopt};
  return {argument.substr(0, equals), argument.substr(equals + 1)};
}

bool is_value_option(std::u16string_view name) {
  return std::ranges::find(kValueOptions, name) != std::end(kValueOptions);
}
bool is_flag_option(std::u16string_view name) {
  return std::ranges::find(kFlagOptions, name) != std::end(kFlagOptions);
}

// Returns the reason for a refusal, or an empty string once `out` is filled. A value in an
// argument of its own moves `i` onto it, so that the caller's loop steps past it; an inline value
// leaves `i` alone.
std::string value_text(std::u16string_view name, std::optional<std::u16string_view> inline_value,
                       std::span<const os::Argument> arguments, std::size_t& i, std::optional<std::string>& out) {
  std::u16string_view text;
  if (inline_value) {
    text = *inline_value;
  } else if (i + 1 < arguments.size()) {
    text = arguments[++i];
  }
  if (text.empty()) return shown(name) + " needs a value after it.";
  out = os::utf16_to_utf8(text);
  if (!out) return "The value of " + shown(name) + " isn't valid text.";
  return {};
}

bool is_app_option(std::u16string_view argument) {
  return argument == kCheckUpdateOption || argument == kUpdateOption || argument == kStartWhenDoneOption;
}

// After --tolva-setup-update: the face and the log, nothing else.
Behaviour read_update_options(std::span<const os::Argument> rest, std::string folder) {
  // Silent is the default here, unlike a run started by hand, so --silent changes nothing and only
  // --passive brings up the window.
  RunStart start{RunMode::Repair, std::move(folder), Face::Silent};
  start.app_update = true;
  std::vector<std::u16string_view> seen;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const auto [name, inline_value] = split_option(rest[i]);
    // A flag with an inline value, such as "--passive=1", counts as unknown. The log and language
    // options may carry theirs either way.
    const bool known = name == kLogOption || name == kLangOption ||
                       ((name == kPassiveOption || name == kSilentOption) && !inline_value);
    if (!known) return bad(shown(rest[i]) + " can't be given with --tolva-setup-update.");
    if (std::ranges::find(seen, name) != seen.end()) return bad(shown(name) + " was given twice.");
    seen.push_back(name);
    if (name == kPassiveOption) start.face = Face::Passive;
    if (name == kLogOption || name == kLangOption) {
      std::optional<std::string>& value = name == kLogOption ? start.log_file : start.language;
      if (std::string reason = value_text(name, inline_value, rest, i, value); !reason.empty()) {
        return bad(std::move(reason));
      }
      // The value is set by now, because value_text gave no reason.
      if (name == kLangOption && !looks_like_language_tag(*value)) {
        return bad("--lang needs a language tag such as de or pt-BR: " + *value);
      }
    }
  }
  // Asks the list of options seen, since the face alone can't tell a given --silent from the
  // default.
  if (std::ranges::find(seen, kSilentOption) != seen.end() && start.face == Face::Passive) {
    return bad("--silent and --passive can't be given together.");
  }
  return start;
}

// After --tolva-setup-start-when-done: --wait-pid N, optionally
// --wait-handle H, then optionally "--" and the app's arguments.
Behaviour read_start_when_done(std::span<const os::Argument> rest, std::string folder) {
  // Reads pairs of an option and a number up to the "--" mark or the end. The process id is kept
  // apart as an optional until the end, so that a missing one can be told from a given one.
  StartWhenDone start{std::move(folder)};
  std::optional<std::uint32_t> pid;
  std::size_t i = 0;
  for (; i < rest.size() && rest[i] != kAppArgumentsMark; i += 2) {
    // Points at the place the number belongs in, so that both options share the checks for repeats
    // and for a missing or bad number.
    std::optional<std::uint32_t>* slot = rest[i] == kWaitPidOption      ? &pid
                                         : rest[i] == kWaitHandleOption ? &start.wait_handle
                                                                        : nullptr;
    if (slot == nullptr) return bad(shown(rest[i]) + " can't be given with --tolva-setup-start-when-done.");
    if (slot->has_value()) return bad(shown(rest[i]) + " was given twice.");
    // The order matters: first that a next argument exists, then that it parses into the slot,
    // then that it isn't 0. Passing the first check also keeps `i` from stepping beyond the end of
    // the list.
    if (i + 1 >= rest.size() || !(*slot = parse_process_id(rest[i + 1])) || **slot == 0) {
      return bad(shown(rest[i]) + " needs a number after it.");
    }
  }
  if (!pid) return bad("--tolva-setup-start-when-done needs --wait-pid and the app's process id.");
  start.process_id = *pid;
  // Here `i` is on the mark, if there was one. "--wait-pid 42 -- a b" stops at index 2, and "a"
  // and "b" go to the app unread, as would a second "--".
  if (i < rest.size()) start.arguments.assign(rest.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest.end());
  return start;
}

}  // namespace

// "--log=x" and a bare "--log" both count, so that a missing value is reported by
// read_setup_options. "--silent=1" doesn't count, as a flag takes no value.
bool is_setup_option(const os::Argument& argument) {
  const auto [name, value] = split_option(argument);
  return is_value_option(name) || (is_flag_option(name) && !value);
}

// Works in two passes: the loop checks each option by itself and fills the run, then the rules
// between options are checked, when their order on the command line no longer matters. The names
// seen are views into `arguments`.
Behaviour read_setup_options(std::span<const os::Argument> arguments, RunMode mode, std::string install_folder) {
  RunStart start{mode, std::move(install_folder)};
  std::vector<std::u16string_view> seen;
  bool help = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto [name, inline_value] = split_option(arguments[i]);
    if (!is_value_option(name) && !(is_flag_option(name) && !inline_value)) {
      return bad("Setup doesn't know the option " + shown(arguments[i]) + ".");
    }
    if (std::ranges::find(seen, name) != seen.end()) return bad(shown(name) + " was given twice.");
    seen.push_back(name);
    std::optional<std::string> value;
    if (is_value_option(name)) {
      std::u16string_view text;
      if (inline_value) {
        text = *inline_value;
      } else if (i + 1 < arguments.size()) {
        // Moves `i` onto the value, so that the loop doesn't read it as an option.
        text = arguments[++i];
      }
      // An empty value, or none, is what a variable left unset in a script gives.
      if (text.empty()) return bad(shown(name) + " needs a value after it.");
      value = os::utf16_to_utf8(text);
      if (!value) return bad("The value of " + shown(name) + " isn't valid text.");
    }
    if (name == kUninstallOption) {
      // Changes only the mode. The folder stays the one the caller passed, so the caller must have
      // looked for --uninstall before choosing it.
      start.mode = RunMode::Uninstall;
    } else if (name == kSilentOption) {
      start.face = Face::Silent;
    } else if (name == kPassiveOption) {
      start.face = Face::Passive;
    } else if (name == kNoDesktopShortcutOption) {
      start.desktop_shortcut = false;
    } else if (name == kHelpOption) {
      help = true;
    } else if (name == kInstallDirOption) {
      // Kept as typed, while --source and --layout are checked and brought to one spelling here.
      start.chosen_folder = std::move(value);
    } else if (name == kLogOption) {
      start.log_file = std::move(value);
    } else if (name == kLangOption) {
      if (!looks_like_language_tag(*value)) return bad("--lang needs a language tag such as de or pt-BR: " + *value);
      start.language = std::move(value);
    } else if (name == kSourceOption) {
      auto place = release_place(*value, "--source");
      if (!place) return bad(place.error());
      start.source = std::move(*place);
    } else if (name == kLayoutOption) {
      auto folder = os::canonical_full_path(*value);
      if (!folder) return bad("--layout needs a full folder path: " + *value);
      start.layout_folder = std::move(*folder);
    } else if (name == kOfflineOption) {
      start.offline = true;
    } else if (name == kAllowExpiredOption) {
      start.allow_expired = true;
    }
  }
  // Help wins only after the whole line was read: an unknown or repeated option beside it is still
  // an error, but a clash such as --silent with --passive is not.
  if (help) return ShowHelp{};
  const auto given = [&](std::u16string_view option) { return std::ranges::find(seen, option) != seen.end(); };
  // The face holds just the later of the two, so the clash shows only in the list of options seen.
  if (given(kSilentOption) && given(kPassiveOption)) return bad("--silent and --passive can't be given together.");
  const bool from_server = start.source && start.source->starts_with("https://");
  if (from_server && start.offline) return bad("--offline needs a release folder, not an https:// --source.");
  if (from_server && start.allow_expired) {
    return bad("--allow-expired applies to a release folder only; a server's release is never taken past its expiry.");
  }
  if (start.layout_folder && start.offline) return bad("--layout downloads the release, so it can't be given with --offline.");
  if (start.mode == RunMode::Uninstall) {
    // The face, the log and the language remain allowed with --uninstall.
    for (const std::u16string_view install_only : {kInstallDirOption, kNoDesktopShortcutOption, kSourceOption,
                                                   kOfflineOption, kAllowExpiredOption, kLayoutOption}) {
      if (given(install_only)) return bad(shown(install_only) + " can't be given with --uninstall.");
    }
  } else if (start.mode == RunMode::Repair && start.chosen_folder) {
    // An install's own Tolva.exe works on its own folder only.
    return bad("--install-dir can't be given to Tolva.exe of an install; it works on its own folder.");
  }
  return start;
}

std::expected<std::string, std::string> release_place(std::string_view text, std::string_view given_as) {
  const std::string_view trimmed = os::trim_white_space(text);
  if (trimmed.starts_with("https://")) {
    std::string url(trimmed);
    while (url.ends_with('/')) url.pop_back();
    if (url.size() > std::string_view("https://").size()) return url;
  } else if (trimmed.find("://") == std::string_view::npos) {
    if (auto folder = os::canonical_full_path(trimmed)) return std::move(*folder);
  }
  return std::unexpected(std::string(given_as) + " needs an https:// address or a full folder path: " + std::string(text));
}

// The order of the cases is part of the behaviour. In an install's Tolva.exe, whatever the earlier
// cases don't claim goes to the launcher, so a new case placed after that point is reached only by
// other copies.
Behaviour choose_behaviour(std::span<const os::Argument> arguments, const std::string& own_path) {
  if (!arguments.empty() && arguments[0] == kRemoveDirOption) return CleanupExit{run_cleanup(arguments)};

  // A program at the top of a drive lies in its root, spelled with the
  // separator ("E:\\", "/") as the install wrote it.
  const std::string own_folder(os::parent_folder(own_path));
  const std::string_view own_name = os::last_component(own_path);
  const bool as_root_executable = os::equals_ascii_case_insensitive(own_name, install::kRootExecutable);
  // An install's Tolva.exe repairs its own folder; any other copy installs.
  const auto mode_of_own_copy = [&] {
    // Both the name and an install in the folder are needed for a repair. The folder link is
    // resolved for the test only; the run gets the folder as own_path spells it.
    return as_root_executable && install::holds_install(install::resolve_folder_link(own_folder))
               ? std::pair{RunMode::Repair, own_folder}
               : std::pair{RunMode::Install, std::string()};
  };

  // The app's own calls, to Tolva.exe of its install only: a downloaded
  // Setup has no install of its own to look after.
  if (!arguments.empty() && is_app_option(arguments[0])) {
    const std::string folder = install::resolve_folder_link(own_folder);
    // Refused with an error instead of falling through, so a call meant for an install never turns
    // into a fresh one.
    if (!as_root_executable || !install::holds_install(folder)) {
      return bad(shown(arguments[0]) + " is for Tolva.exe in a Tolva install folder.");
    }
    const std::span<const os::Argument> rest = arguments.subspan(1);
    if (arguments[0] == kCheckUpdateOption) {
      if (!rest.empty()) return bad(shown(rest[0]) + " can't be given with --tolva-setup-check.");
      return CheckForUpdate{folder};
    }
    if (arguments[0] == kUpdateOption) return read_update_options(rest, folder);
    // The only app option left, since is_app_option allows three and two have returned.
    return read_start_when_done(rest, folder);
  }
  // Setup's options come before the launcher's pass-through: a command line
  // that begins with one is Setup's own. An install's Tolva.exe takes only
  // those that start a run; the app keeps its own --help or --log.
  const bool setups_own =
      !arguments.empty() &&
      (as_root_executable ? arguments[0] == kUninstallOption || arguments[0] == kSilentOption ||
                                arguments[0] == kPassiveOption
                          : is_setup_option(arguments[0]));
  if (setups_own) {
    // Searched for in the whole line, because "--silent --uninstall" is as valid as the reverse,
    // and the folder must be known before the options are read.
    const bool uninstall = std::ranges::find(arguments, os::Argument(kUninstallOption)) != arguments.end();
    if (uninstall) {
      // A downloaded Setup removes the install Windows knows of, so that a
      // deployment tool can uninstall with the program it installed with.
      // The run itself still refuses a folder that holds no install.
      std::string folder = own_folder;
      if (!as_root_executable) {
        // Without a registered install the folder stays the program's own.
        if (auto registered = install::registered_install_folder()) folder = std::move(*registered);
      }
      return read_setup_options(arguments, RunMode::Uninstall, std::move(folder));
    }
    auto [mode, folder] = mode_of_own_copy();
    return read_setup_options(arguments, mode, std::move(folder));
  }
  if (as_root_executable) {
    // The launcher gets all the arguments. Only when it starts no build does the program go on to
    // a repair or an install.
    if (launch_current_build(own_folder, arguments)) return LauncherStarted{};
    // A download renamed Tolva.exe, far from any install, is the installer.
    auto [mode, folder] = mode_of_own_copy();
    return RunStart{mode, std::move(folder)};
  }
  // A switch Setup doesn't know ("/S", "--quiet") must not open a window that
  // waits for a person who isn't there.
  if (!arguments.empty() && (arguments[0].starts_with(u"-") || arguments[0].starts_with(u"/"))) {
    return bad("Setup doesn't know the option " + shown(arguments[0]) + ".");
  }
  // Reached without arguments, or with a first one that starts with neither "-" nor "/"; such an
  // argument is ignored and the window opens for an install.
  return RunStart{RunMode::Install, {}};
}

}  // namespace tolva::ui
