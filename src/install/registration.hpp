// What ties Tolva to Windows for this user: the shortcuts and the Apps &
// features entry, all pointing at the root executable, written by an install
// and taken away by an uninstall, with what the app adds (its URL protocol
// and its start at login).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "text/failure.hpp"

#include "list/release_freshness.hpp"
#include "os/error.hpp"

namespace tolva::install {

inline constexpr std::string_view kShortcutName = "Tolva.lnk";
inline constexpr std::string_view kAppUserModelId = "io.tolva.desktop";
// When Windows can't name (or make) the Start menu's Programs folder and no
// desktop shortcut could stand in; the system's message follows.
// The words before the system's reason.
inline const std::string_view kNoStartMenuText =
    text::english(text::Text::NoStartMenu).substr(0, text::english(text::Text::NoStartMenu).find("{reason}"));
inline constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolva";
// The entry's value that says which folder it is.
inline constexpr std::string_view kInstallLocationValue = "InstallLocation";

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
std::expected<void, text::Message> register_with_windows(const std::string& install_folder, const list::LiveBuild& live,
                                                       const list::SequenceFloors& floors, std::uint32_t size_kib,
                                                       bool desktop_shortcut, std::uint32_t language_id);

// Whether the shortcut at this path points at this install's root executable
// (through any spelling of the folder).
bool is_own_shortcut(const std::string& shortcut_path, const std::string& install_folder);

inline constexpr std::string_view kProtocolKey = "Software\\Classes\\tolva";
inline constexpr std::string_view kProtocolCommandKey = "Software\\Classes\\tolva\\shell\\open\\command";
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValue = "io.tolva.desktop";

// Deletes the Start-menu and desktop shortcuts that point at this install's
// root executable; others stay.
std::expected<void, text::Message> remove_shortcuts(const std::string& install_folder);

// Deletes the URL protocol and the run-at-login value the app writes, then,
// last, the Apps & features entry, each only when it belongs to this install
// folder.
std::expected<void, text::Message> remove_registration(const std::string& install_folder);

}  // namespace tolva::install
