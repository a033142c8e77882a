// Making Tolva known to Windows for this user: shortcuts and the Apps &
// features entry, all pointing at the root executable.
#pragma once

#include <cstdint>
#include <expected>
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

// The highest release sequence this install has installed from, kept in its
// Apps & features entry beside the version (an install without an entry has
// no floor, as a fresh one has none).
list::SequenceFloor installed_release_sequence(const std::string& install_folder);
inline constexpr std::string_view kReleaseSequenceValue = "ReleaseSequence";

// The root executable's size plus the build's, in KiB, at most 0xFFFFFFFF.
std::uint32_t estimated_size_kib(const std::string& install_folder, std::uint64_t build_bytes);

std::expected<void, os::OsError> create_shortcut(const std::string& shortcut_path, const std::string& install_folder);

// The entry, with the release's sequence when its pointer carried one.
std::expected<void, os::OsError> write_uninstall_entry(const std::string& install_folder, const list::LiveBuild& live,
                                                       std::uint32_t size_kib);

// The Start-menu shortcut, the desktop one when asked for, then the entry.
// A desktop shortcut that can't be made is passed over only when the Start
// menu has one: never success with neither.
std::expected<void, std::string> register_with_windows(const std::string& install_folder, const list::LiveBuild& live,
                                                       std::uint32_t size_kib, bool desktop_shortcut);

}  // namespace tolva::install
