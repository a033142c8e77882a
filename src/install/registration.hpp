// Making Tolva known to Windows for this user: shortcuts and the Apps &
// features entry, all pointing at the root executable.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "list/release_freshness.hpp"
#include "os/error.hpp"

namespace tolva::install {

inline constexpr std::string_view kShortcutName = "Tolva.lnk";
inline constexpr std::string_view kAppUserModelId = "io.tolva.desktop";
// When Windows can't name (or make) the Start menu's Programs folder and no
// desktop shortcut could stand in; the system's message follows.
inline constexpr std::string_view kNoStartMenuText = "Couldn't find the Start menu's Programs folder: ";
inline constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolva";

// Whether the Apps & features entry names this folder as Tolva's install.
bool is_registered_at(const std::string& install_folder);

// The folder the Apps & features entry names as Tolva's install, if any.
std::optional<std::string> registered_install_folder();

// The rollback floors kept in the Apps & features entry, when it names this
// folder (an install without an entry has none there, as a fresh one has
// none). `ReleaseFloors` holds them per key, as the folder's copy does;
// `ReleaseSequence` their highest, in decimal text, which is all that a
// Setup from before per-key floors reads, and all this one reads when
// `ReleaseFloors` holds none. One rule for every form of `ReleaseSequence`:
// decimal text, a DWORD or a QWORD is the number; anything else is no floor.
list::SequenceFloors registered_floors(const std::string& install_folder);
inline constexpr std::string_view kReleaseSequenceValue = "ReleaseSequence";
// The entry's Language value is a Windows locale id, as package managers
// read it; English (United States) unless Setup spoke another language.
inline constexpr std::string_view kLanguageValue = "Language";
inline constexpr std::uint32_t kEnglishLanguageId = 1033;
inline constexpr std::string_view kReleaseFloorsValue = "ReleaseFloors";

// The root executable's size plus the build's, in KiB, at most 0xFFFFFFFF.
std::uint32_t estimated_size_kib(const std::string& install_folder, std::uint64_t build_bytes);

std::expected<void, os::OsError> create_shortcut(const std::string& shortcut_path, const std::string& install_folder);

// The entry, with the install's rollback floors.
std::expected<void, os::OsError> write_uninstall_entry(const std::string& install_folder, const list::LiveBuild& live,
                                                       const list::SequenceFloors& floors, std::uint32_t size_kib,
                                                       std::uint32_t language_id);

// The Start-menu shortcut, the desktop one when asked for, then the entry.
// A desktop shortcut that can't be made is passed over only when the Start
// menu has one: never success with neither.
std::expected<void, std::string> register_with_windows(const std::string& install_folder, const list::LiveBuild& live,
                                                       const list::SequenceFloors& floors, std::uint32_t size_kib,
                                                       bool desktop_shortcut, std::uint32_t language_id);

// What an uninstall takes from Windows for one install folder, kept so that
// it can be put back when the removal of the files gives up: an install left
// whole must stay one the user can find and uninstall again.
struct RegistrationRecord {
  bool entry = false;  // the Apps & features entry was this folder's
  std::string version;
  list::SequenceFloors floors;
  std::uint32_t size_kib = 0;
  std::uint32_t language_id = 0;  // 0: the entry had none
  bool start_menu_shortcut = false;  // the shortcuts that pointed at this install
  bool desktop_shortcut = false;
  bool operator==(const RegistrationRecord&) const = default;
};

// Whether the shortcut at this path points at this install's root executable
// (through any spelling of the folder).
bool is_own_shortcut(const std::string& shortcut_path, const std::string& install_folder);

// What is registered for this folder now.
RegistrationRecord read_registration(const std::string& install_folder);

// One line of text for a command line, and back; nullopt for a text that
// isn't one.
std::string encode_registration(const RegistrationRecord& record);
std::optional<RegistrationRecord> decode_registration(std::string_view text);

// Writes the shortcuts and the entry of the record again, as the install
// made them.
std::expected<void, std::string> put_registration_back(const std::string& install_folder,
                                                       const RegistrationRecord& record);

}  // namespace tolva::install
