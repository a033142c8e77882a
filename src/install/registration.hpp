// Making Tolva known to Windows for this user: shortcuts and the Apps &
// features entry, all pointing at the root executable.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "os/error.hpp"

namespace tolva::install {

inline constexpr std::string_view kShortcutName = "Tolva.lnk";
inline constexpr std::string_view kAppUserModelId = "io.tolva.desktop";
inline constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolva";

// The root executable's size plus the build's, in KiB, at most 0xFFFFFFFF.
std::uint32_t estimated_size_kib(const std::string& install_folder, std::uint64_t build_bytes);

std::expected<void, os::OsError> create_shortcut(const std::string& shortcut_path, const std::string& install_folder);

std::expected<void, os::OsError> write_uninstall_entry(const std::string& install_folder, const std::string& version,
                                                       std::uint32_t size_kib);

// The Start-menu shortcut, the desktop one when asked for, then the entry.
std::expected<void, std::string> register_with_windows(const std::string& install_folder, const std::string& version,
                                                       std::uint32_t size_kib, bool desktop_shortcut);

}  // namespace tolva::install
