// The names inside an install folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "list/hex.hpp"
#include "os/path.hpp"

namespace tolva::install {

inline constexpr std::string_view kAppFolder = "app";                       // one entry per build
inline constexpr std::string_view kCurrentFile = "current";                 // names the build that runs
inline constexpr std::string_view kFloorFile = "sequence";                  // the folder's rollback floors
inline constexpr std::string_view kRootExecutable = "Tolva.exe";            // Setup's copy: launcher and uninstaller
inline constexpr std::string_view kLegacyUninstaller = "Uninstall Tolva.exe";
inline constexpr std::string_view kLegacyResources = "resources";
inline constexpr std::string_view kStagingSuffix = ".partial";
inline constexpr std::string_view kTrashSuffix = ".trash";
inline constexpr std::string_view kTemporarySuffix = ".tmp";
inline constexpr std::string_view kProbePrefix = ".tolva-setup-";
inline constexpr std::string_view kFolderName = "Tolva";
// A root executable that was running when a newer one took its name:
// "Tolva.exe.", the process id of the Setup that moved it, ".old".
inline constexpr std::string_view kRootAsideSuffix = ".old";
// Held by whichever Setup works on the folder; gone when none does.
inline constexpr std::string_view kFolderLockName = ".tolva-setup.lock";

inline std::string app_folder(std::string_view install_folder) { return os::join_path(install_folder, kAppFolder); }

inline std::string build_folder(std::string_view install_folder, std::string_view build_id) {
  return os::join_path(app_folder(install_folder), build_id);
}

inline std::string root_executable(std::string_view install_folder) {
  return os::join_path(install_folder, kRootExecutable);
}

// The names Tolva itself gives entries of app: a build id, alone or followed
// by ".partial" or ".trash". Anything else there is someone else's.
inline bool is_build_entry_name(std::string_view name) {
  if (name.size() < list::kBuildIdLength || !list::is_build_id(name.substr(0, list::kBuildIdLength))) return false;
  const std::string_view suffix = name.substr(list::kBuildIdLength);
  return suffix.empty() || suffix == kStagingSuffix || suffix == kTrashSuffix;
}

// A write probe: ".tolva-setup-" and a process id in decimal.
inline bool is_probe_name(std::string_view name) {
  if (!name.starts_with(kProbePrefix) || name.size() == kProbePrefix.size()) return false;
  for (const char c : name.substr(kProbePrefix.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

inline std::string root_executable_aside_name(std::uint32_t process_id) {
  return std::string(kRootExecutable) + "." + std::to_string(process_id) + std::string(kRootAsideSuffix);
}

inline bool is_root_executable_aside_name(std::string_view name) {
  const std::size_t prefix = kRootExecutable.size() + 1;
  if (name.size() <= prefix + kRootAsideSuffix.size() || !name.starts_with(kRootExecutable) ||
      name[kRootExecutable.size()] != '.' || !name.ends_with(kRootAsideSuffix)) {
    return false;
  }
  for (const char c : name.substr(prefix, name.size() - prefix - kRootAsideSuffix.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

inline std::string with_suffix(std::string path, std::string_view suffix) { return path.append(suffix); }

}  // namespace tolva::install
