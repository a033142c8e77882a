#include "ui/run_mode.hpp"

#include "install/layout.hpp"
#include "ui/cleanup_mode.hpp"
#include "os/text.hpp"
#include "ui/launcher.hpp"

namespace tolva::ui {
Behaviour choose_behaviour(std::span<const os::Argument> arguments, const std::string& own_path) {
  if (!arguments.empty() && arguments[0] == kRemoveDirOption) return CleanupExit{run_cleanup(arguments)};

  const std::size_t separator = own_path.find_last_of("\\/");
  const std::string own_folder = separator == std::string::npos ? std::string() : own_path.substr(0, separator);
  const std::string_view own_name =
      separator == std::string::npos ? std::string_view(own_path) : std::string_view(own_path).substr(separator + 1);

  if (!arguments.empty() && arguments[0] == kUninstallOption) return WindowStart{RunMode::Uninstall, own_folder};
  if (os::equals_ascii_case_insensitive(own_name, install::kRootExecutable)) {
    if (launch_current_build(own_folder, arguments)) return LauncherStarted{};
    return WindowStart{RunMode::Repair, own_folder};
  }
  return WindowStart{RunMode::Install, {}};
}

}  // namespace tolva::ui
