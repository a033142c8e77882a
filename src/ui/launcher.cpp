#include "ui/launcher.hpp"

#include "install/folder_lock.hpp"
#include "install/layout.hpp"
#include "install/staging.hpp"
#include "os/filesystem.hpp"
#include "os/process.hpp"

namespace tolva::ui {

bool launch_current_build(const std::string& install_folder, std::span<const os::Argument> arguments) {
  const auto build = read_current_build_id(install_folder);
  if (!build) return false;
  const std::string folder = install::build_folder(install_folder, *build);
  // A swap killed halfway left the build aside: put it back first, unless a
  // Setup is at work on the folder (its swap may be under way).
  if (os::path_kind(folder) == os::PathKind::Missing) {
    if (const auto lock = install::lock_install_folder(install_folder)) (void)install::restore_current_build(install_folder);
  }
  const os::ChildProgram child{.program = os::join_path(folder, install::kRootExecutable),
                               .arguments = {arguments.begin(), arguments.end()},
                               .working_folder = folder};
  return os::start_process(child).has_value();
}

}  // namespace tolva::ui
