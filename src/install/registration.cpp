#include "install/registration.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <iterator>
#include <optional>
#include <variant>

#include "install/fault_point.hpp"
#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "install/release_floor.hpp"
#include "os/filesystem.hpp"
#include "os/locked_retry.hpp"
#include "os/path.hpp"
#include "os/registry.hpp"
#include "os/shell.hpp"
#include "os/text.hpp"

namespace tolva::install {

namespace {

// What an install knows when it writes the entry.
struct EntryContent {
  const std::string& install_folder;
  std::string root;
  const list::LiveBuild& live;
  const list::SequenceFloors& floors;
  std::uint32_t size_kib;
  std::uint32_t language_id;
};

// A value as written: text, a DWORD, or none at all for this install.
using EntryData = std::variant<std::monostate, std::string, std::uint32_t>;

struct EntryRow {
  std::string_view name;
  EntryData (*value)(const EntryContent&);
};

// Every value of the Apps & features entry, in the order an install writes
// them. An uninstall takes them away in the opposite order and
// InstallLocation only with the key itself: neither a power cut nor a kill
// on the way (deleting a key's values is no single step) leaves an entry that
// no longer says which folder it is, which no uninstall would then take for
// its own.
constexpr EntryRow kEntryValues[] = {
    {"DisplayName", [](const EntryContent&) -> EntryData { return std::string("Tolva"); }},
    {"DisplayVersion", [](const EntryContent& c) -> EntryData { return c.live.version; }},
    {"Publisher", [](const EntryContent&) -> EntryData { return std::string("Tolva"); }},
    {"DisplayIcon", [](const EntryContent& c) -> EntryData { return c.root; }},
    {kInstallLocationValue, [](const EntryContent& c) -> EntryData { return c.install_folder; }},
    {"UninstallString", [](const EntryContent& c) -> EntryData { return "\"" + c.root + "\" --uninstall"; }},
    // What deployment tools run to remove Tolva without a window.
    {"QuietUninstallString",
     [](const EntryContent& c) -> EntryData { return "\"" + c.root + "\" --uninstall --silent"; }},
    {"NoModify", [](const EntryContent&) -> EntryData { return std::uint32_t{1}; }},
    {"NoRepair", [](const EntryContent&) -> EntryData { return std::uint32_t{1}; }},
    {"EstimatedSize", [](const EntryContent& c) -> EntryData { return c.size_kib; }},
    {kLanguageValue,
     [](const EntryContent& c) -> EntryData {
       if (c.language_id == 0) return {};
       return c.language_id;
     }},
    {kReleaseFloorsValue,
     [](const EntryContent& c) -> EntryData {
       if (c.floors.empty()) return {};
       return floors_text(c.floors);
     }},
    // In decimal text: a sequence taken from the clock may outgrow a DWORD.
    {kReleaseSequenceValue,
     [](const EntryContent& c) -> EntryData {
       if (c.floors.empty()) return {};
       std::uint64_t highest = 0;
       for (const list::KeyFloor& floor : c.floors) highest = std::max(highest, floor.sequence);
       return std::to_string(highest);
     }},
};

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

std::unexpected<text::Message> settings_failure(const os::OsError& error) {
  return std::unexpected(
      text::Message(text::Text::CouldntRemoveSettings, {text::arg("reason", os::registry_message(error))}));
}

}  // namespace

std::uint32_t estimated_size_kib(const std::string& install_folder, std::uint64_t build_bytes) {
  // A root executable whose size can't be read counts as 0 bytes: the estimate comes out low
  // instead of failing.
  const std::uint64_t root = os::file_size(root_executable(install_folder)).value_or(0);
  // Added before dividing, so that only one remainder is lost: 1000 + 1100 bytes give 2 KiB, while
  // dividing each first would give 0 + 1.
  const std::uint64_t kib = (root + build_bytes) / 1024;
  // Without the cap the cast would wrap, and 4294967296 KiB would be stored as 0.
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
  const EntryContent content{.install_folder = install_folder,
                             .root = root_executable(install_folder),
                             .live = live,
                             .floors = floors,
                             .size_kib = size_kib,
                             .language_id = language_id};
  for (const EntryRow& row : kEntryValues) {
    const EntryData data = row.value(content);
    std::expected<void, os::OsError> set;
    if (const auto* text = std::get_if<std::string>(&data)) set = key->set_string(std::string(row.name), *text);
    if (const auto* number = std::get_if<std::uint32_t>(&data)) set = key->set_dword(std::string(row.name), *number);
    if (!set) return std::unexpected(set.error());
  }
  return {};
}

std::expected<void, text::Message> register_with_windows(const std::string& install_folder, const list::LiveBuild& live,
                                                       const list::SequenceFloors& floors, std::uint32_t size_kib,
                                                       bool desktop_shortcut, std::uint32_t language_id) {
  os::initialize_com();
  // A Start menu without its Programs folder (a new profile, a clean-up tool)
  // gets it: Windows names only folders that exist.
  std::optional<text::Message> no_start_menu;
  if (const auto programs = os::known_folder(os::KnownFolder::Programs, /*create=*/true)) {
    const std::string shortcut = os::join_path(*programs, kShortcutName);
    if (auto made = os::retry_while_locked([&] { return create_shortcut(shortcut, install_folder); }); !made) {
      return std::unexpected(text::Message(text::Text::CouldntCreate,
                                           {text::arg("path", shortcut), text::arg("reason", made.error().message)}));
    }
  } else {
    no_start_menu = text::Message(text::Text::NoStartMenu, {text::arg("reason", programs.error().message)});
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
    return std::unexpected(
        text::Message(text::Text::CouldntAddEntry, {text::arg("reason", os::registry_message(written.error()))}));
  }
  return {};
}

bool is_registered_at(const std::string& install_folder) {
  const auto key = os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/false);
  if (!key) return false;
  const auto location = key->get_string(std::string(kInstallLocationValue));
  return location && same_folder(*location, install_folder);
}

std::optional<std::string> registered_install_folder() {
  const auto key = os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/false);
  if (!key) return std::nullopt;
  auto location = key->get_string(std::string(kInstallLocationValue));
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
  const std::string_view folder = os::parent_folder(loaded->target);
  if (folder.empty()) return false;
  return os::equals_ascii_case_insensitive(os::last_component(loaded->target), kRootExecutable) &&
         same_folder(std::string(folder), install_folder);
}

std::expected<void, text::Message> remove_shortcuts(const std::string& install_folder) {
  for (const os::KnownFolder folder : {os::KnownFolder::Programs, os::KnownFolder::Desktop}) {
    const auto location = os::known_folder(folder);
    if (!location) continue;
    const std::string shortcut = os::join_path(*location, kShortcutName);
    // A shortcut the user pointed elsewhere, or another install's, stays.
    if (!is_own_shortcut(shortcut, install_folder)) continue;
    if (auto removed = os::retry_while_locked([&] { return os::remove_file(shortcut); }); !removed) {
      return std::unexpected(
          text::Message(text::Text::CouldntRemove, {text::arg("path", shortcut), text::arg("reason", removed.error().text())}));
    }
  }
  return {};
}

std::expected<void, text::Message> remove_registration(const std::string& install_folder) {
  if (!is_full_path(install_folder)) return std::unexpected(text::Message(text::Text::NotAFullPath));
  fault_point("uninstall: settings");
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
  // The entry is what lets the user start the uninstall again: it goes last,
  // after everything else that can fail.
  fault_point("uninstall: entry");
  const auto location = read_string(kUninstallKey, std::string(kInstallLocationValue));
  // An entry left with none of its values by a removal cut short says
  // nothing and is nobody else's: it goes.
  if (!location && !read_string(kUninstallKey, "UninstallString") && !read_string(kUninstallKey, "DisplayName") &&
      os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/false)) {
    if (auto deleted = os::delete_registry_tree(std::string(kUninstallKey)); !deleted) {
      return settings_failure(deleted.error());
    }
  }
  if (location && same_folder(*location, install_folder)) {
    auto key = os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/true);
    if (!key) return settings_failure(key.error());
    for (auto row = std::rbegin(kEntryValues); row != std::rend(kEntryValues); ++row) {
      if (row->name == kInstallLocationValue) continue;
      if (auto deleted = key->delete_value(std::string(row->name));
          !deleted && os::error_kind(deleted.error()) != os::ErrorKind::NotFound) {
        return settings_failure(deleted.error());
      }
    }
    fault_point("uninstall: entry values");
    if (auto deleted = os::delete_registry_tree(std::string(kUninstallKey)); !deleted) {
      return settings_failure(deleted.error());
    }
  }
  return {};
}

}  // namespace tolva::install
