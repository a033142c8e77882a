/*
 * Takes a snapshot of the shortcuts and the uninstall entry that belong to one install folder,
 * carries it as a single colon-separated line, and writes the same things again from it. The
 * snapshot reads the live shortcuts and registry, so it has to be taken before they are removed.
 * Floors travel inside the line in their one-word form, which contains no colon, and the restore
 * goes through the same shortcut and entry writers that an install uses.
 */
#include "install/registration_record.hpp"

#include <charconv>

#include "install/release_floor.hpp"
#include "os/path.hpp"
#include "os/locked_retry.hpp"
#include "os/registry.hpp"
#include "os/shell.hpp"

namespace tolva::install {

RegistrationRecord read_registration(const std::string& install_folder) {
  RegistrationRecord record;
  os::initialize_com();
  // Each folder is paired with a pointer to the field it fills. A folder Windows can't name leaves
  // its field false, as does a shortcut that points at another install.
  for (const auto& [folder, present] : {std::pair{os::KnownFolder::Programs, &record.start_menu_shortcut},
                                        std::pair{os::KnownFolder::Desktop, &record.desktop_shortcut}}) {
    if (const auto location = os::known_folder(folder)) {
      *present = is_own_shortcut(os::join_path(*location, kShortcutName), install_folder);
    }
  }
  // The shortcuts found so far are still returned when the entry is absent or names another
  // folder; the other fields then keep their defaults.
  if (!is_registered_at(install_folder)) return record;
  const auto key = os::RegistryKey::open(std::string(kUninstallKey), /*writable=*/false);
  if (!key) return record;
  record.entry = true;
  // A missing value doesn't drop the entry. A language of 0 makes the later write leave Language
  // out.
  record.version = key->get_string("DisplayVersion").value_or("");
  record.size_kib = key->get_dword("EstimatedSize").value_or(0);
  record.language_id = key->get_dword(std::string(kLanguageValue)).value_or(0);
  record.floors = registered_floors(install_folder);
  return record;
}

// "<flags>:<size>:<floors>:<language>:<version>", the version last since it
// is text.
std::string encode_registration(const RegistrationRecord& record) {
  // An entry and a desktop shortcut without a Start-menu one give 1 | 4 = 5.
  const unsigned flags = (record.entry ? 1u : 0u) | (record.start_menu_shortcut ? 2u : 0u) |
                         (record.desktop_shortcut ? 4u : 0u);
  return std::to_string(flags) + ":" + std::to_string(record.size_kib) + ":" +
         floors_token(record.floors) + ":" + std::to_string(record.language_id) + ":" + record.version;
}

std::optional<RegistrationRecord> decode_registration(std::string_view text) {
  // Only the first four colons split the text; what remains is the version, which may hold colons
  // itself.
  std::string_view parts[4];
  for (std::string_view& part : parts) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    part = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  // The whole part must be one number that fits its field: an empty part, "12x" or an overflow
  // fails.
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
  // Holds the first failure only. Later steps still run, so a shortcut that can't be made doesn't
  // keep the entry from coming back.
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
    // The entry's values take nothing but the version from the build, so the build itself can stay
    // empty.
    const list::LiveBuild live{.build = {}, .version = record.version};
    if (auto written = write_uninstall_entry(install_folder, live, record.floors, record.size_kib, record.language_id);
        !written && result) {
      result = std::unexpected("Couldn't add Tolva to Apps & features: " + os::registry_message(written.error()));
    }
  }
  return result;
}

}  // namespace tolva::install
