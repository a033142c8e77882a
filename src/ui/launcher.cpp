#include "ui/launcher.hpp"

#include "install/layout.hpp"
#include "os/process.hpp"

namespace tolva::ui {

bool launch_current_build(const std::string& install_folder, std::span<const os::Argument> arguments) {
  const auto build = read_current_build_id(install_folder);
  if (!build) return false;
  const std::string folder = install::build_folder(install_folder, *build);
  const os::ChildProgram child{.program = os::join_path(folder, install::kRootExecutable),
                               .arguments = {arguments.begin(), arguments.end()},
                               .working_folder = folder};
  return os::start_process(child).has_value();
}

}  // namespace tolva::ui
