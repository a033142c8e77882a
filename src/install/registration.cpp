#include "install/registration.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "install/release_floor.hpp"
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
                                                       const list::SequenceFloors& floors, std::uint32_t size_kib,
                                                       std::uint32_t language_id) {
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
  if (language_id != 0) {
    if (auto set = key->set_dword(std::string(kLanguageValue), language_id); !set) return std::unexpected(set.error());
  }
  // In decimal text: a sequence taken from the clock may outgrow a DWORD.
  if (!floors.empty()) {
    std::uint64_t highest = 0;
    for (const list::KeyFloor& floor : floors) highest = std::max(highest, floor.sequence);
    if (auto set = key->set_string(std::string(kReleaseFloorsValue), floors_text(floors)); !set) {
      return std::unexpected(set.error());
    }
    if (auto set = key->set_string(std::string(kReleaseSequenceValue), std::to_string(highest)); !set) {
      return std::unexpected(set.error());
    }
  }
  return {};
}

std::expected<void, std::string> register_with_windows(const std::string& install_folder, const list::LiveBuild& live,
                                                       const list::SequenceFloors& floors, std::uint32_t size_kib,
                                                       bool desktop_shortcut, std::uint32_t language_id) {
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
  if (auto written = write_uninstall_entry(install_folder, live, floors, size_kib, language_id); !written) {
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

std::optional<std::string> registered_install_folder() {
  const auto key = os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/false);
  if (!key) return std::nullopt;
  auto location = key->get_string("InstallLocation");
  if (!location || location->empty()) return std::nullopt;
  return std::move(*location);
}

list::SequenceFloors registered_floors(const std::string& install_folder) {
  if (!is_registered_at(install_folder)) return {};
  const auto key = os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/false);
  if (!key) return {};
  if (const auto text = key->get_string(std::string(kReleaseFloorsValue))) {
    list::SequenceFloors floors = read_floors_text(*text);
    if (!floors.empty()) return floors;
  }
  const std::string name(kReleaseSequenceValue);
  std::optional<std::uint64_t> sequence;
  if (const auto text = key->get_string(name)) {
    sequence = read_sequence_number(*text);
  } else if (const auto dword = key->get_dword(name)) {
    sequence = *dword;
  } else if (const auto qword = key->get_qword(name)) {
    sequence = *qword;
  }
  // Kept before floors were per key: it counts whoever signed.
  if (!sequence) return {};
  return {list::KeyFloor{"", *sequence}};
}

bool is_own_shortcut(const std::string& shortcut_path, const std::string& install_folder) {
  const auto loaded = os::load_shortcut(shortcut_path);
  if (!loaded) return false;
  if (os::equals_ascii_case_insensitive(loaded->target, root_executable(install_folder))) return true;
  // One written through another spelling of this folder is ours too.
  const std::size_t separator = loaded->target.find_last_of("\\/");
  if (separator == std::string::npos) return false;
  return os::equals_ascii_case_insensitive(std::string_view(loaded->target).substr(separator + 1), kRootExecutable) &&
         same_folder(loaded->target.substr(0, separator), install_folder);
}

RegistrationRecord read_registration(const std::string& install_folder) {
  RegistrationRecord record;
  os::initialize_com();
  for (const auto& [folder, present] : {std::pair{os::KnownFolder::Programs, &record.start_menu_shortcut},
                                        std::pair{os::KnownFolder::Desktop, &record.desktop_shortcut}}) {
    if (const auto location = os::known_folder(folder)) {
      *present = is_own_shortcut(os::join_path(*location, kShortcutName), install_folder);
    }
  }
  if (!is_registered_at(install_folder)) return record;
  const auto key = os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/false);
  if (!key) return record;
  record.entry = true;
  record.version = key->get_string("DisplayVersion").value_or("");
  record.size_kib = key->get_dword("EstimatedSize").value_or(0);
  record.language_id = key->get_dword(std::string(kLanguageValue)).value_or(0);
  record.floors = registered_floors(install_folder);
  return record;
}

// "<flags>:<size>:<floors>:<language>:<version>", the version last since it
// is text.
std::string encode_registration(const RegistrationRecord& record) {
  const unsigned flags = (record.entry ? 1u : 0u) | (record.start_menu_shortcut ? 2u : 0u) |
                         (record.desktop_shortcut ? 4u : 0u);
  return std::to_string(flags) + ":" + std::to_string(record.size_kib) + ":" +
         floors_token(record.floors) + ":" + std::to_string(record.language_id) + ":" + record.version;
}

std::optional<RegistrationRecord> decode_registration(std::string_view text) {
  std::string_view parts[4];
  for (std::string_view& part : parts) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    part = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  const auto number = [](std::string_view digits, auto& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
  };
  unsigned flags = 0;
  RegistrationRecord record;
  if (!number(parts[0], flags) || flags > 7 || !number(parts[1], record.size_kib) ||
      !number(parts[3], record.language_id)) {
    return std::nullopt;
  }
  auto floors = read_floors_token(parts[2]);
  if (!floors) return std::nullopt;
  record.floors = std::move(*floors);
  record.entry = (flags & 1u) != 0;
  record.start_menu_shortcut = (flags & 2u) != 0;
  record.desktop_shortcut = (flags & 4u) != 0;
  record.version = std::string(text);
  return record;
}

std::expected<void, std::string> put_registration_back(const std::string& install_folder,
                                                       const RegistrationRecord& record) {
  os::initialize_com();
  std::expected<void, std::string> result;
  for (const auto& [folder, wanted] : {std::pair{os::KnownFolder::Programs, record.start_menu_shortcut},
                                       std::pair{os::KnownFolder::Desktop, record.desktop_shortcut}}) {
    if (!wanted) continue;
    const auto location = os::known_folder(folder);
    if (!location) continue;
    const std::string shortcut = os::join_path(*location, kShortcutName);
    if (auto made = os::retry_while_locked([&] { return create_shortcut(shortcut, install_folder); });
        !made && result) {
      result = std::unexpected("Couldn't create " + shortcut + ": " + made.error().message);
    }
  }
  // The entry last, as the install writes it: it is what the user starts
  // the uninstall from again.
  if (record.entry) {
    const list::LiveBuild live{.build = {}, .version = record.version};
    if (auto written = write_uninstall_entry(install_folder, live, record.floors, record.size_kib, record.language_id);
        !written && result) {
      result = std::unexpected("Couldn't add Tolva to Apps & features: " + os::registry_message(written.error()));
    }
  }
  return result;
}

}  // namespace tolva::install
