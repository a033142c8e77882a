// Launcher mode: the root executable starts the build the current file names.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "install/current_file.hpp"
#include "os/command_line.hpp"

namespace tolva::ui {

using install::read_current_build_id;

// Starts <folder>\app\<build>\Tolva.exe with the arguments, in its build
// folder; true when the process was created.
bool launch_current_build(const std::string& install_folder, std::span<const os::Argument> arguments);

}  // namespace tolva::ui
