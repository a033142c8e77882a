#include "install/uninstall_run.hpp"

#include "install/install_location.hpp"
#include "install/install_run.hpp"
#include "install/layout.hpp"
#include "install/registration.hpp"
#include "os/filesystem.hpp"
#include "os/process.hpp"
#include "os/registry.hpp"
#include "os/shell.hpp"
#include "os/text.hpp"

namespace tolva::install {
namespace {

// The folder appears in the command as a whole path: followed by a separator,
// a quote or the end, so that "...\\Tolva" never claims "...\\Tolva Beta".
bool contains_folder(const std::string& command, const std::string& folder) {
  const std::string haystack = os::unicode_lowercase(command);
  const std::string needle = os::unicode_lowercase(folder);
  if (needle.empty()) return false;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
    const std::size_t end = at + needle.size();
    if (end == haystack.size() || haystack[end] == '\\' || haystack[end] == '/' || haystack[end] == '"') return true;
  }
  return false;
}

std::optional<std::string> read_string(std::string_view key, const std::string& name) {
  const auto opened = os::RegistryKey::open(std::string(key), /*writable=*/false);
  if (!opened) return std::nullopt;
  auto value = opened->get_string(name);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::unexpected<std::string> settings_failure(const os::OsError& error) {
  return std::unexpected("Couldn't remove Tolva's settings from Windows: " + os::registry_message(error));
}

}  // namespace

std::expected<void, std::string> remove_shortcuts(const std::string& install_folder) {
  const std::string root = root_executable(install_folder);
  for (const os::KnownFolder folder : {os::KnownFolder::Programs, os::KnownFolder::Desktop}) {
    const auto location = os::known_folder(folder);
    if (!location) continue;
    const std::string shortcut = os::join_path(*location, kShortcutName);
    const auto loaded = os::load_shortcut(shortcut);
    // A shortcut the user pointed elsewhere, or another install's, stays.
    if (!loaded || !os::equals_ascii_case_insensitive(loaded->target, root)) continue;
    if (auto removed = os::remove_file(shortcut); !removed) {
      return std::unexpected("Couldn't remove " + shortcut + ": " + removed.error().text());
    }
  }
  return {};
}

std::expected<void, std::string> remove_registration(const std::string& install_folder) {
  if (!is_full_path(install_folder)) return std::unexpected(std::string(kNotAFullPath));
  if (const auto location = read_string(kUninstallKey, "InstallLocation");
      location && os::equals_ascii_case_insensitive(*location, install_folder)) {
    if (auto deleted = os::delete_registry_tree(std::string(kUninstallKey)); !deleted) {
      return settings_failure(deleted.error());
    }
  }
  if (const auto command = read_string(kProtocolCommandKey, ""); command && contains_folder(*command, install_folder)) {
    if (auto deleted = os::delete_registry_tree(std::string(kProtocolKey)); !deleted) {
      return settings_failure(deleted.error());
    }
  }
  if (const auto command = read_string(kRunKey, std::string(kRunValue));
      command && contains_folder(*command, install_folder)) {
    auto key = os::RegistryKey::open(std::string(kRunKey), /*writable=*/true);
    if (!key) return settings_failure(key.error());
    if (auto deleted = key->delete_value(std::string(kRunValue)); !deleted) return settings_failure(deleted.error());
  }
  return {};
}

std::expected<void, std::string> prepare_removal(const std::string& install_folder, ui::SetupState& state) {
  const auto temp = os::temp_folder();
  if (!temp) return std::unexpected("Couldn't find the temporary folder: " + temp.error().text());
  const std::string copy =
      os::join_path(*temp, "tolva-uninstall-" + std::to_string(os::current_process_id()) + ".exe");
  const auto setup = os::own_executable_path();
  if (!setup) return std::unexpected("Couldn't prepare the removal in " + copy + ": " + setup.error().text());
  if (auto copied = os::copy_file(*setup, copy); !copied) {
    return std::unexpected("Couldn't prepare the removal in " + copy + ": " + copied.error().text());
  }
  state.leave_removal(ui::RemovalHandOver{copy, install_folder});
  return {};
}

std::expected<void, std::string> run_uninstall(const UninstallJob& job) {
  const std::string& folder = job.install_folder;
  if (!is_full_path(folder)) return std::unexpected(std::string(kNotAFullPath));
  if (!holds_install(folder)) return std::unexpected(folder + " doesn't hold a Tolva install.");
  if (is_running_from(folder)) return std::unexpected(std::string(kRunningFromFolder));
  os::initialize_com();
  if (auto removed = remove_shortcuts(folder); !removed) return removed;
  if (auto removed = remove_registration(folder); !removed) return removed;
  return prepare_removal(folder, *job.state);
}

}  // namespace tolva::install
