// The root executable: Setup's own copy in the install folder, which every
// shortcut and the Apps & features entry start.
#pragma once

#include <expected>
#include <string>

#include "text/failure.hpp"

namespace tolva::install {

// Copies the running Setup to <folder>\Tolva.exe, unless it is that file. A
// Tolva.exe that is running (an open Repair or Uninstall window) goes aside
// as "Tolva.exe.<process id>.old" and the copy takes its place.
std::expected<void, text::Failure> install_root_executable(const std::string& install_folder);

// Deletes the root executables set aside by earlier runs; one that still runs
// stays.
void remove_root_executables_aside(const std::string& install_folder);

}  // namespace tolva::install
