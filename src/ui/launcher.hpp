// Launcher mode: the root executable starts the build the current file names.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "os/command_line.hpp"

namespace tolva::ui {

inline constexpr std::size_t kMaxCurrentFileBytes = 64;

// The build id in <folder>\current: 40 lower-case hex digits, one line ending
// ("\n" or "\r\n") allowed after them.
std::optional<std::string> read_current_build_id(const std::string& install_folder);

// Starts <folder>\app\<build>\Tolva.exe with the arguments, in its build
// folder; true when the process was created.
bool launch_current_build(const std::string& install_folder, std::span<const os::Argument> arguments);

}  // namespace tolva::ui
