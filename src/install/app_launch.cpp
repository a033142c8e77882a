/*
 * Starts the folder's root executable with the install folder as its working folder, and turns a
 * failed start into a LaunchFailed message that carries the error's text.
 */
#include "install/app_launch.hpp"

#include "install/layout.hpp"
#include "os/process.hpp"

namespace tolva::install {

std::expected<void, text::Message> launch_installed_app(const std::string& install_folder) {
  const auto started = os::start_process(
      os::ChildProgram{.program = root_executable(install_folder), .working_folder = install_folder});
  if (!started) {
    return std::unexpected(text::Message(text::Text::LaunchFailed, {text::arg("reason", started.error().text())}));
  }
  return {};
}

}  // namespace tolva::install
