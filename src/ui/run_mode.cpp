#include "ui/run_mode.hpp"

#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "ui/cleanup_mode.hpp"
#include "os/text.hpp"
#include "ui/launcher.hpp"

namespace tolva::ui {
Behaviour choose_behaviour(std::span<const os::Argument> arguments, const std::string& own_path) {
  if (!arguments.empty() && arguments[0] == kRemoveDirOption) return CleanupExit{run_cleanup(arguments)};

  const std::size_t separator = own_path.find_last_of("\\/");
  std::string own_folder = separator == std::string::npos ? std::string() : own_path.substr(0, separator);
  // A program at the top of a drive lies in its root, spelled with the
  // separator ("E:\\", "/") as the install wrote it.
  if (separator != std::string::npos && (own_folder.empty() || own_folder.back() == ':')) {
    own_folder.push_back(own_path[separator]);
  }
  const std::string_view own_name =
      separator == std::string::npos ? std::string_view(own_path) : std::string_view(own_path).substr(separator + 1);

  if (!arguments.empty() && arguments[0] == kUninstallOption) return WindowStart{RunMode::Uninstall, own_folder};
  if (os::equals_ascii_case_insensitive(own_name, install::kRootExecutable)) {
    if (launch_current_build(own_folder, arguments)) return LauncherStarted{};
    // A download renamed Tolva.exe, far from any install, is the installer.
    if (install::holds_install(install::resolve_folder_link(own_folder))) {
      return WindowStart{RunMode::Repair, own_folder};
    }
  }
  return WindowStart{RunMode::Install, {}};
}

}  // namespace tolva::ui
