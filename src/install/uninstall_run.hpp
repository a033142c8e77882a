// Removing what ties Tolva to Windows for this user, and handing the deletion
// of the files to a copy of Setup that runs once this process has ended.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "ui/setup_state.hpp"

namespace tolva::install {

struct UninstallJob {
  std::string install_folder;
  std::shared_ptr<ui::SetupState> state;
};

inline constexpr std::string_view kProtocolKey = "Software\\Classes\\tolva";
inline constexpr std::string_view kProtocolCommandKey = "Software\\Classes\\tolva\\shell\\open\\command";
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValue = "io.tolva.desktop";

// Deletes the Start-menu and desktop shortcuts that point at this install's
// root executable; others stay.
std::expected<void, std::string> remove_shortcuts(const std::string& install_folder);

// Deletes the Apps & features entry, the URL protocol and the run-at-login
// value, each only when it belongs to this install folder.
std::expected<void, std::string> remove_registration(const std::string& install_folder);

// Copies Setup to the temporary folder and leaves the removal hand-over.
std::expected<void, std::string> prepare_removal(const std::string& install_folder, ui::SetupState& state);

std::expected<void, std::string> run_uninstall(const UninstallJob& job);

}  // namespace tolva::install
