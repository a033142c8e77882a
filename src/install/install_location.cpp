#include "install/install_location.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "download/file_step_failure.hpp"
#include "install/current_file.hpp"
#include "install/fault_point.hpp"
#include "install/layout.hpp"
#include "list/hex.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/folder.hpp"
#include "os/folder_access.hpp"
#include "os/locked_retry.hpp"
#include "os/normalize_path.hpp"
#include "os/path.hpp"
#include "os/process.hpp"
#include "os/shell.hpp"
#include "os/text.hpp"

namespace tolva::install {
namespace {

bool is_file(const std::string& path) { return os::path_kind(path) == os::PathKind::File; }

text::Failure folder_failure(const std::string& folder, const os::OsError& error) {
  const os::ErrorKind kind = os::error_kind(error);
  if (kind == os::ErrorKind::AccessDenied || kind == os::ErrorKind::ReadOnlyVolume) {
    return text::failure(text::Row::Failed, text::Text::CantWriteFolder);
  }
  return download::file_step_failure(text::Text::CouldntUse, folder, error);
}

// Probes of a Setup that was stopped during its check: a file, or a link
// planted at the name (removed as the link), never a folder.
void remove_probes_left_behind(const std::string& folder_path) {
  const auto folder = os::Folder::open(folder_path);
  if (!folder) return;
  const auto entries = folder->list();
  if (!entries) return;
  for (const os::FolderEntry& entry : *entries) {
    const os::PathKind kind = entry.valid_unicode ? folder->kind(entry.name) : os::PathKind::Missing;
    if (is_probe_name(entry.name) && (kind == os::PathKind::File || kind == os::PathKind::Other)) {
      (void)folder->remove(entry.name);
    }
  }
}

std::size_t utf16_units(const std::string& text) {
  const auto wide = os::utf8_to_utf16(text);
  return wide ? wide->size() : text.size();
}

// What the launcher starts below the folder: app\<build id>\Tolva.exe, with
// the build's folder as its working folder. In short form the build id is a
// name of at most eight characters; "app" and "Tolva.exe" are short already.
constexpr std::size_t kBuildProgramTail = 1 + kAppFolder.size() + 1 + list::kBuildIdLength + 1 + kRootExecutable.size();
constexpr std::size_t kShortBuildProgramTail = 1 + kAppFolder.size() + 1 + 8 + 1 + kRootExecutable.size();

// Whether Windows can start the builds' programs from the folder: as their
// paths stand, or in the short form Windows hands over for a longer one,
// which only a volume that keeps short names has. The probe, whose name is
// no short name, tells: without short names it keeps its own.
bool builds_can_start(const std::string& folder, const std::string& probe) {
  const std::size_t longest = os::longest_startable_path();
  if (utf16_units(folder) + kBuildProgramTail <= longest) return true;
  const auto short_probe = os::short_path_name(probe);
  const auto short_folder = os::short_path_name(folder);
  if (!short_probe || !short_folder || os::last_component(*short_probe) == os::last_component(probe)) return false;
  return utf16_units(*short_folder) + kShortBuildProgramTail <= longest;
}

}  // namespace

text::Failure others_can_change(const std::string& folder) {
  return text::failure(text::Row::Failed, text::Text::OthersCanChange, {text::arg("folder", folder)});
}

std::string others_can_change_text(const std::string& folder) { return others_can_change(folder).english(); }

bool is_full_path(const std::string& folder) { return os::normalize_path(folder).absolute; }

std::string default_install_folder() {
  if (const auto programs = os::known_folder(os::KnownFolder::UserProgramFiles)) {
    return os::join_path(*programs, kFolderName);
  }
  // Where Windows puts the per-user programs folder when it has one; some
  // systems (Wine among them) don't name it. The bare name, which the install
  // button refuses, is the last resort.
  if (const auto local = os::known_folder(os::KnownFolder::LocalAppData)) {
    return os::join_path(os::join_path(*local, kLocalProgramsName), kFolderName);
  }
  return std::string(kFolderName);
}

std::string choose_install_folder(const std::string& picked) {
  if (os::equals_ascii_case_insensitive(os::last_component(picked), "tolva")) return picked;
  const os::PathKind kind = os::path_kind(picked);
  if (kind == os::PathKind::Missing) return picked;
  if (kind == os::PathKind::Folder) {
    const auto entries = os::list_folder(picked);
    if (entries && entries->empty()) return picked;
  }
  if (is_file(os::join_path(picked, kCurrentFile)) || is_file(os::join_path(picked, kLegacyUninstaller))) {
    return picked;
  }
  return os::join_path(picked, kFolderName);
}

bool holds_install(const std::string& folder) {
  // A relative path would be looked up in whatever the working folder is, and
  // a link would lead anywhere.
  if (!is_full_path(folder) || os::path_kind(folder) != os::PathKind::Folder) return false;
  if (read_current_build_id(folder)) return true;
  const auto app = os::Folder::open(app_folder(folder));
  if (!app) return false;
  const auto entries = app->list();
  if (!entries) return false;
  for (const os::FolderEntry& entry : *entries) {
    // Only the names Tolva gives builds: "<id>-backup" or "<id>.zip" is the user's.
    if (entry.valid_unicode && is_build_entry_name(entry.name)) return true;
  }
  return false;
}

bool is_in_use(const std::string& file) {
  // A scanner or an indexer that reads the file for a moment keeps others
  // from writing it just as a running program does; only the program holds
  // on. Where the system names the holders, a running program is told at
  // once; a hold by anything else is waited out as every file step waits.
  const auto deadline = std::chrono::steady_clock::now() + os::locked_retry_time();
  std::chrono::milliseconds pause = os::kLockedFirstPause;
  while (true) {
    const auto opened = os::File::open_for_writing(file);
    if (opened || os::error_kind(opened.error()) != os::ErrorKind::SharingViolation) return false;
    if (os::program_runs_from(file).value_or(false)) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, os::kLockedLongestPause);
  }
}

bool anything_held_in(const std::string& folder) {
  if (os::program_runs_from(os::join_path(folder, kRootExecutable)).value_or(false)) return true;
  const auto entries = os::list_folder(folder);
  if (!entries) return true;
  for (const os::FolderEntry& entry : *entries) {
    const std::string inside = os::join_path(folder, entry.name);
    if (os::path_kind(inside) == os::PathKind::Folder ? anything_held_in(inside) : !os::is_deletable_now(inside)) {
      return true;
    }
  }
  return false;
}

bool is_running_from(const std::string& folder) {
  bool build_running = false;
  if (const auto entries = os::list_folder(app_folder(folder))) {
    for (const os::FolderEntry& entry : *entries) {
      if (is_in_use(os::join_path(os::join_path(app_folder(folder), entry.name), kRootExecutable))) {
        build_running = true;
        break;
      }
    }
  }
  // The old uninstaller leaves resources behind when it hands the folder
  // over: once a current file names a build, resources alone is no sign.
  const bool legacy = is_file(os::join_path(folder, kLegacyUninstaller)) ||
                      (os::path_kind(os::join_path(folder, kLegacyResources)) == os::PathKind::Folder &&
                       !read_current_build_id(folder));
  // In a new install the root Tolva.exe is Setup's own copy, which may well be
  // running the repair that asks; in a legacy install it is the old app.
  if (legacy) return build_running || is_in_use(root_executable(folder));
  return build_running;
}

bool same_folder(const std::string& a, const std::string& b) {
  if (os::equals_ascii_case_insensitive(a, b)) return true;
  const auto identity_a = os::folder_identity(a);
  const auto identity_b = os::folder_identity(b);
  return identity_a && identity_b && *identity_a == *identity_b;
}

std::string resolve_folder_link(const std::string& folder) {
  if (os::path_kind(folder) != os::PathKind::Other) return folder;
  const auto target = os::final_path(folder);
  if (!target || os::path_kind(*target) != os::PathKind::Folder) return folder;
  return *target;
}

std::expected<void, text::Failure> check_folder_writable(const std::string& folder) {
  // A folder above that others may change lets them swap this one, with
  // whatever they like in it, for the folder this user's shortcuts start from.
  if (const auto parent = os::parent_others_can_change(folder)) return std::unexpected(others_can_change(*parent));
  const auto made = os::create_private_folder(folder);
  if (!made) return std::unexpected(folder_failure(folder, made.error()));
  // A folder that was there before keeps its access list: another user who
  // may change it could replace what this user's shortcuts start.
  if (!*made) {
    if (const auto others = os::other_writers(folder); others && !others->empty()) {
      return std::unexpected(others_can_change(folder));
    }
  }
  remove_probes_left_behind(folder);
  const std::string probe = os::join_path(folder, std::string(kProbePrefix) + std::to_string(os::current_process_id()));
  auto file = os::File::create_new(probe);
  if (!file) return std::unexpected(folder_failure(folder, file.error()));
  file->close();
  fault_point("probe");
  const bool startable = builds_can_start(folder, probe);
  (void)os::remove_file(probe);
  if (!startable) return std::unexpected(text::failure(text::Row::Failed, text::Text::FolderTooDeep));
  return {};
}

}  // namespace tolva::install
