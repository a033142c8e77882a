// Which of its behaviours the program takes, from its first argument and its
// own file name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "os/command_line.hpp"

namespace tolva::ui {

enum class RunMode : std::uint8_t { Install, Repair, Uninstall };

struct WindowStart {
  RunMode mode;
  std::string install_folder;  // fixed for Repair and Uninstall; empty for Install
};
struct CleanupExit {
  int exit_code;
};
struct LauncherStarted {};

using Behaviour = std::variant<CleanupExit, LauncherStarted, WindowStart>;

inline constexpr std::u16string_view kUninstallOption = u"--uninstall";
inline constexpr std::u16string_view kRemoveDirOption = u"--remove-dir";

// Clean-up mode and the launcher run here to their end; the window modes are
// returned for the caller to open. own_path may be empty when the system
// can't say.
Behaviour choose_behaviour(std::span<const os::Argument> arguments, const std::string& own_path);

}  // namespace tolva::ui
