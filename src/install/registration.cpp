#include "install/registration.hpp"

#include <charconv>
#include <limits>
#include <optional>

#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "os/filesystem.hpp"
#include "os/locked_retry.hpp"
#include "os/registry.hpp"
#include "os/shell.hpp"
#include "os/text.hpp"

namespace tolva::install {

std::uint32_t estimated_size_kib(const std::string& install_folder, std::uint64_t build_bytes) {
  const std::uint64_t root = os::file_size(root_executable(install_folder)).value_or(0);
  const std::uint64_t kib = (root + build_bytes) / 1024;
  return kib > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                          : static_cast<std::uint32_t>(kib);
}

std::expected<void, os::OsError> create_shortcut(const std::string& shortcut_path, const std::string& install_folder) {
  const std::string target = root_executable(install_folder);
  return os::save_shortcut(shortcut_path, os::Shortcut{.target = target,
                                                       .working_folder = install_folder,
                                                       .icon_path = target,
                                                       .icon_index = 0,
                                                       .description = "Tolva",
                                                       .app_user_model_id = std::string(kAppUserModelId)});
}

std::expected<void, os::OsError> write_uninstall_entry(const std::string& install_folder, const list::LiveBuild& live,
                                                       std::uint32_t size_kib) {
  auto key = os::RegistryKey::create(std::string(kUninstallKey));
  if (!key) return std::unexpected(key.error());
  const std::string root = root_executable(install_folder);
  const std::pair<const char*, std::string> strings[] = {
      {"DisplayName", "Tolva"},
      {"DisplayVersion", live.version},
      {"Publisher", "Tolva"},
      {"DisplayIcon", root},
      {"InstallLocation", install_folder},
      {"UninstallString", "\"" + root + "\" --uninstall"},
      // What deployment tools run to remove Tolva without a window.
      {"QuietUninstallString", "\"" + root + "\" --uninstall --silent"},
  };
  for (const auto& [name, value] : strings) {
    if (auto set = key->set_string(name, value); !set) return std::unexpected(set.error());
  }
  const std::pair<const char*, std::uint32_t> numbers[] = {{"NoModify", 1}, {"NoRepair", 1}, {"EstimatedSize", size_kib}};
  for (const auto& [name, value] : numbers) {
    if (auto set = key->set_dword(name, value); !set) return std::unexpected(set.error());
  }
  // In decimal text: a sequence taken from the clock may outgrow a DWORD.
  if (live.sequence) {
    if (auto set = key->set_string(std::string(kReleaseSequenceValue), std::to_string(*live.sequence)); !set) {
      return std::unexpected(set.error());
    }
  }
  return {};
}

std::expected<void, std::string> register_with_windows(const std::string& install_folder, const list::LiveBuild& live,
                                                       std::uint32_t size_kib, bool desktop_shortcut) {
  os::initialize_com();
  // A Start menu without its Programs folder (a new profile, a clean-up tool)
  // gets it: Windows names only folders that exist.
  std::optional<std::string> no_start_menu;
  if (const auto programs = os::known_folder(os::KnownFolder::Programs, /*create=*/true)) {
    const std::string shortcut = os::join_path(*programs, kShortcutName);
    if (auto made = os::retry_while_locked([&] { return create_shortcut(shortcut, install_folder); }); !made) {
      return std::unexpected("Couldn't create " + shortcut + ": " + made.error().message);
    }
  } else {
    no_start_menu = std::string(kNoStartMenuText) + programs.error().message;
  }
  bool desktop_made = false;
  if (desktop_shortcut) {
    // The desktop is where this is most often refused (a desktop on a share
    // that is offline, a folder guarded against new files), and Tolva is
    // whole without that shortcut while the Start menu has one.
    if (const auto desktop = os::known_folder(os::KnownFolder::Desktop)) {
      const std::string shortcut = os::join_path(*desktop, kShortcutName);
      desktop_made = os::retry_while_locked([&] { return create_shortcut(shortcut, install_folder); }).has_value();
    }
  }
  // Without either shortcut the user would have nothing to start Tolva from.
  if (no_start_menu && !desktop_made) return std::unexpected(*no_start_menu);
  if (auto written = write_uninstall_entry(install_folder, live, size_kib); !written) {
    return std::unexpected("Couldn't add Tolva to Apps & features: " + os::registry_message(written.error()));
  }
  return {};
}

bool is_registered_at(const std::string& install_folder) {
  const auto key = os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/false);
  if (!key) return false;
  const auto location = key->get_string("InstallLocation");
  return location && same_folder(*location, install_folder);
}

list::SequenceFloor installed_release_sequence(const std::string& install_folder) {
  if (!is_registered_at(install_folder)) return std::nullopt;
  const auto key = os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/false);
  if (!key) return std::nullopt;
  const auto text = key->get_string(std::string(kReleaseSequenceValue));
  if (!text) return std::nullopt;
  std::uint64_t sequence = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), sequence);
  // A value that isn't a plain number was never written by Setup: the
  // highest sequence there is keeps anything but a republished pointer out,
  // rather than letting any in.
  if (error != std::errc() || end != text->data() + text->size() || text->empty()) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return sequence;
}

}  // namespace tolva::install
