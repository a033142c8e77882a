#include "install/app_launch.hpp"

#include "install/layout.hpp"
#include "os/process.hpp"

namespace tolva::install {

std::expected<void, std::string> launch_installed_app(const std::string& install_folder) {
  const auto started = os::start_process(
      os::ChildProgram{.program = root_executable(install_folder), .working_folder = install_folder});
  if (!started) return std::unexpected("Tolva is installed but didn't start: " + started.error().text());
  return {};
}

}  // namespace tolva::install
