#include "ui/core/launcher.hpp"

#include <algorithm>

#include "install/folder_lock.hpp"
#include "install/run_outcome.hpp"
#include "install/layout.hpp"
#include "install/root_executable.hpp"
#include "install/staging.hpp"
#include "os/filesystem.hpp"
#include "os/process.hpp"
#include "ui/core/run_mode.hpp"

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

int start_when_done(const StartWhenDone& start) {
  // "No limit", in a number the clocks' arithmetic holds.
  constexpr auto kUntilItEnds = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::years(1));
  if (!start.wait_handle || !os::wait_for_process_handle(*start.wait_handle, start.process_id, kUntilItEnds)) {
    os::wait_for_process_exit(start.process_id, kUntilItEnds);
  }
  // An update still writing would have the old build start: its end first.
  (void)install::wait_for_install_folder(start.install_folder, kUpdateWaitBeforeStart);
  return launch_current_build(start.install_folder, start.arguments) ? install::kExitDone : install::kExitFailed;
}

}  // namespace tolva::ui
