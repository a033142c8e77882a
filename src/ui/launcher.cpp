#include "ui/launcher.hpp"

#include <algorithm>

#include "install/folder_lock.hpp"
#include "install/layout.hpp"
#include "install/staging.hpp"
#include "os/filesystem.hpp"
#include "os/process.hpp"

namespace tolva::ui {
namespace {

bool has_root_executable_aside(const std::string& install_folder) {
  const auto entries = os::list_folder(install_folder);
  return entries && std::ranges::any_of(*entries, [](const os::FolderEntry& entry) {
           return entry.valid_unicode && install::is_root_executable_aside_name(entry.name);
         });
}

}  // namespace

bool launch_current_build(const std::string& install_folder, std::span<const os::Argument> arguments) {
  const auto build = read_current_build_id(install_folder);
  if (!build) return false;
  const std::string folder = install::build_folder(install_folder, *build);
  // A swap killed halfway left the build aside: put it back first, unless a
  // Setup is at work on the folder (its swap may be under way).
  if (os::path_kind(folder) == os::PathKind::Missing) {
    if (const auto lock = install::lock_install_folder(install_folder)) {
      (void)install::restore_current_build(install_folder);
    }
  }
  // What an update set aside while it ran (the program of an open Repair
  // window) goes once nothing runs it, unless a Setup is at work on the
  // folder (it may be about to put it back).
  if (os::path_kind(install_folder) == os::PathKind::Folder && has_root_executable_aside(install_folder)) {
    if (const auto lock = install::lock_install_folder(install_folder)) install::remove_root_executables_aside(install_folder);
  }
  const os::ChildProgram child{.program = os::join_path(folder, install::kRootExecutable),
                               .arguments = {arguments.begin(), arguments.end()},
                               .working_folder = folder};
  return os::start_process(child).has_value();
}

}  // namespace tolva::ui
