// The install folder and desktop-shortcut choice of the welcome screen, and
// how the folder text becomes the install folder.
#pragma once

#include <optional>
#include <string>

namespace tolva::ui {


struct InstallOptions {
  std::string folder_text;
  std::optional<std::string> fixed_folder;  // Repair and Uninstall: the folder of the running program
  bool desktop_shortcut = true;

  // The text last resolved and what it gave.
  std::string resolved_text;
  std::optional<std::string> resolved_folder;
  bool resolved = false;
};

// Options for a run mode: the fixed folder when there is one, else the
// default install folder.
InstallOptions initial_install_options(const std::optional<std::string>& fixed_folder);

// The install folder the text stands for, or none when it isn't a full path.
std::optional<std::string> resolve_install_folder(InstallOptions& options);

}  // namespace tolva::ui
