/*
 * Sets the starting folder text and turns it into an install folder on request. The last text and
 * its answer are kept in the options, so asking again with unchanged text does no new lookup.
 */
#include "ui/core/install_options.hpp"

#include "install/install_location.hpp"
#include "os/normalize_path.hpp"

namespace tolva::ui {

InstallOptions initial_install_options(const std::optional<std::string>& fixed_folder) {
  InstallOptions options;
  options.fixed_folder = fixed_folder;
  options.folder_text = fixed_folder ? *fixed_folder : install::default_install_folder();
  return options;
}

std::optional<std::string> resolve_install_folder(InstallOptions& options) {
  if (options.resolved && options.resolved_text == options.folder_text) return options.resolved_folder;
  std::optional<std::string> result;
  if (options.fixed_folder) {
    result = options.fixed_folder;
  } else if (const auto full = os::canonical_full_path(options.folder_text)) {
    result = install::choose_install_folder(*full);
  }
  // A text that gave no folder is remembered too, so it isn't looked up again until it changes.
  options.resolved = true;
  options.resolved_text = options.folder_text;
  options.resolved_folder = result;
  return result;
}

}  // namespace tolva::ui
