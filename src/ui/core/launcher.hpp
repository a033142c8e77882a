// Launcher mode: the root executable starts the build the current file names.
#pragma once

#include <chrono>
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

struct StartWhenDone;

// The app's restart: waits, however long it takes, until the process ends
// (through its inherited handle when one is given and names it, else its
// id), then for an update at work on the folder to finish, at most
// kUpdateWaitBeforeStart; then starts the current build with the arguments.
// The exit code: 0 started, the failed run's code otherwise.
inline constexpr std::chrono::milliseconds kUpdateWaitBeforeStart{600000};
int start_when_done(const StartWhenDone& start);

}  // namespace tolva::ui
