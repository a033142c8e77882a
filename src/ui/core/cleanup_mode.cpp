#include "ui/core/cleanup_mode.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "install/current_file.hpp"
#include "install/folder_lock.hpp"
#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "install/registration.hpp"
#include "install/registration_record.hpp"
#include "list/hex.hpp"
#include "os/filesystem.hpp"
#include "os/folder.hpp"
#include "os/normalize_path.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "ui/core/process_id.hpp"

namespace tolva::ui {
namespace {

std::atomic<std::chrono::milliseconds::rep> pause_between_rounds{kCleanupPause.count()};

}  // namespace

std::chrono::milliseconds cleanup_pause() { return std::chrono::milliseconds(pause_between_rounds.load()); }

#ifdef TOLVA_FAULT_POINTS
std::chrono::milliseconds set_cleanup_pause(std::chrono::milliseconds pause) {
  return std::chrono::milliseconds(pause_between_rounds.exchange(pause.count()));
}
#endif

namespace {

constexpr int kDeletionFailed = 1;
constexpr int kBadArguments = 2;

// A build entry other than the current build: renamed aside first, as
// retiring does, so that one whose files are in use (a helper program still
// running, a scanner reading it) stays whole where it is.
bool put_aside_and_remove(const os::Folder& app, const std::string& app_path, const std::string& name) {
  if (name.ends_with(install::kTrashSuffix)) return app.remove(name).has_value();
  const std::string trash = name.substr(0, list::kBuildIdLength) + std::string(install::kTrashSuffix);
  if (app.kind(trash) != os::PathKind::Missing && !app.remove(trash)) return false;
  if (app.kind(name) == os::PathKind::Folder && install::anything_held_in(os::join_path(app_path, name))) return false;
  if (!app.rename(name, trash)) return false;
  return app.remove(trash).has_value();
}

// The names an install creates, in the order they go. Inside app only build
// names are Tolva's, and app itself goes only once they have left it empty;
// a link in app's place goes as the link. Until the current build has been
// renamed aside the install is whole: any failure before it leaves it so.
bool remove_install_names(const std::string& folder_path) {
  const auto folder = os::Folder::open(folder_path);
  if (!folder) return os::error_kind(folder.error()) == os::ErrorKind::NotFound;
  const std::string app_name(install::kAppFolder);
  std::optional<os::Folder> app;
  std::optional<std::string> current_trash;
  if (folder->kind(app_name) == os::PathKind::Folder) {
    const std::string app_path = os::join_path(folder_path, app_name);
    auto opened = os::Folder::open(app_path);
    if (!opened) return false;
    app.emplace(std::move(*opened));
    const auto entries = app->list();
    if (!entries) return false;
    const auto current = install::read_current_build_id(folder_path);
    for (const os::FolderEntry& entry : *entries) {
      if (entry.valid_unicode && install::is_build_entry_name(entry.name) && entry.name != current &&
          !put_aside_and_remove(*app, app_path, entry.name)) {
        return false;
      }
    }
    // A root executable an update set aside while it ran may run still (an
    // open Repair window): like a build in use, it keeps the install whole.
    if (const auto names = folder->list()) {
      for (const os::FolderEntry& entry : *names) {
        if (entry.valid_unicode && install::is_root_executable_aside_name(entry.name) && !folder->remove(entry.name)) {
          return false;
        }
      }
    }
    if (current && app->kind(*current) != os::PathKind::Missing) {
      current_trash = *current + std::string(install::kTrashSuffix);
      if (install::anything_held_in(os::join_path(app_path, *current)) || !app->rename(*current, *current_trash)) return false;
      // The install can't run from here on: the current file goes, for good,
      // before any of the build's files, so that nothing takes a build
      // deleted in part for the current one and puts it back in place.
      if (!app->flush() || !folder->remove(install::kCurrentFile) || !folder->flush()) return false;
    } else if (current && app->kind(*current + std::string(install::kTrashSuffix)) == os::PathKind::Folder) {
      current_trash = *current + std::string(install::kTrashSuffix);
    }
  } else if (!folder->remove(app_name)) {
    return false;
  }
  std::vector<std::string> names = {
      std::string(install::kCurrentFile) + std::string(install::kTemporarySuffix),
      std::string(install::kFloorFile),
      std::string(install::kFloorFile) + std::string(install::kTemporarySuffix),
      std::string(install::kRootExecutable),
      std::string(install::kRootExecutable) + std::string(install::kTemporarySuffix),
  };
  // Write probes left by a Setup that was stopped during its check, and
  // root executables an update set aside while they ran.
  if (const auto entries = folder->list()) {
    for (const os::FolderEntry& entry : *entries) {
      if (entry.valid_unicode && (install::is_probe_name(entry.name) || install::is_root_executable_aside_name(entry.name))) {
        names.push_back(entry.name);
      }
    }
  }
  for (const std::string& name : names) {
    if (!folder->remove(name)) return false;
  }
  // The current build's trash goes after the other names, for good: until it
  // has gone the folder still shows an install, so a clean-up stopped on the
  // way, or cut short by a power cut, can be run again.
  if (!folder->flush()) return false;
  if (app) {
    if (current_trash && !app->remove(*current_trash)) return false;
    if (const auto removed = folder->remove_empty(app_name);
        !removed && os::error_kind(removed.error()) != os::ErrorKind::FolderNotEmpty) {
      return false;
    }
  }
  // The current file of an install without its build goes last, for the
  // same reason.
  if (!folder->flush() || !folder->remove(install::kCurrentFile)) return false;
  return true;
}

// A real folder with nothing in it but, maybe, a lock file or an empty app
// folder: what a clean-up stopped after its last names leaves.
bool holds_nothing(const std::string& folder) {
  if (os::path_kind(folder) != os::PathKind::Folder) return false;
  const auto entries = os::list_folder(folder);
  return entries && std::ranges::all_of(*entries, [&](const os::FolderEntry& entry) {
           if (entry.name == install::kFolderLockName) return true;
           // The app folder emptied by a clean-up stopped just before it went.
           if (entry.name != install::kAppFolder) return false;
           const auto app = os::list_folder(os::join_path(folder, install::kAppFolder));
           return app && app->empty();
         });
}

// The current build in place with the root executable that starts it: an
// install that runs as it did.
bool is_whole_install(const std::string& folder) {
  const auto current = install::read_current_build_id(folder);
  return current && os::path_kind(install::build_folder(folder, *current)) == os::PathKind::Folder &&
         os::path_kind(install::root_executable(folder)) == os::PathKind::File;
}

// The folder, once its lock has gone: nothing else of Tolva's is left in it.
int remove_folder_itself(const std::string& folder, std::optional<install::FolderLock>& lock) {
  if (const std::string app = install::app_folder(folder); os::path_kind(app) == os::PathKind::Folder) {
    (void)os::remove_empty_folder(app);
  }
  lock.reset();
  const auto removed = os::remove_empty_folder(folder);
  if (removed) return 0;
  const os::ErrorKind kind = os::error_kind(removed.error());
  // Already gone, or left holding the user's own things (or another Setup's
  // lock, which has the folder now): done either way.
  return kind == os::ErrorKind::NotFound || kind == os::ErrorKind::FolderNotEmpty ? 0 : kDeletionFailed;
}

}  // namespace

int run_cleanup(std::span<const os::Argument> arguments) {
  if (arguments.size() < 4 || arguments.size() % 2 != 0 || arguments[2] != kWaitPidOption) return kBadArguments;
  const auto process_id = parse_process_id(arguments[3]);
  const auto text = os::utf16_to_utf8(arguments[1]);
  if (!process_id || !text) return kBadArguments;
  // Inherited handles are small numbers (Windows keeps them within 32 bits),
  // written as a process id is; each option at most once.
  std::optional<std::uint32_t> wait_handle;
  std::optional<std::uint32_t> lock_handle;
  std::optional<install::RegistrationRecord> put_back;
  for (std::size_t i = 4; i < arguments.size(); i += 2) {
    if (arguments[i] == kPutBackOption) {
      if (put_back) return kBadArguments;
      const auto record = os::utf16_to_utf8(arguments[i + 1]);
      if (record) put_back = install::decode_registration(*record);
      if (!put_back) return kBadArguments;
      continue;
    }
    std::optional<std::uint32_t>* slot = nullptr;
    if (arguments[i] == kWaitHandleOption) slot = &wait_handle;
    if (arguments[i] == kLockHandleOption) slot = &lock_handle;
    if (slot == nullptr || slot->has_value()) return kBadArguments;
    *slot = parse_process_id(arguments[i + 1]);
    if (!*slot) return kBadArguments;
  }
  // The spelling every other run locks and registers the folder under.
  const auto folder = os::canonical_full_path(*text);
  // Never delete a folder that isn't a Tolva install (a relative path, a
  // link, a folder without a build). The uninstall hands over the folder a
  // link at its name leads to, never the link.
  if (!folder || (!install::holds_install(*folder) && !holds_nothing(*folder))) return kBadArguments;

  // Taken over first: held from here, the folder can't be claimed by another
  // Setup while this one waits for the uninstaller to end.
  std::optional<install::FolderLock> lock;
  if (lock_handle) lock = install::adopt_install_folder_lock(*folder, *lock_handle);
  // A handle that doesn't name that process (mistyped, or never inherited)
  // leaves the id to wait on.
  if (!wait_handle || !os::wait_for_process_handle(*wait_handle, *process_id, kCleanupWait)) {
    os::wait_for_process_exit(*process_id, kCleanupWait);
  }
  // Nor one that another Setup is working on: wait for it as for the process.
  if (!lock) {
    auto waited = install::wait_for_install_folder(*folder, kCleanupWait);
    if (!waited) return waited.error().problem == install::FolderLockProblem::FolderMissing ? 0 : kDeletionFailed;
    lock.emplace(std::move(*waited));
  }
  // Without a handed-over lock another Setup may have had the folder
  // meanwhile (and with one, looking costs little): look again, and leave an
  // install it registered there, or a folder it emptied.
  if (os::path_kind(*folder) == os::PathKind::Missing) return 0;
  if (holds_nothing(*folder)) return remove_folder_itself(*folder, lock);
  if (!install::holds_install(*folder)) return kBadArguments;
  if (install::is_registered_at(*folder)) return 0;
  for (int round = 0; round < kCleanupRounds; ++round) {
    if (remove_install_names(*folder)) return remove_folder_itself(*folder, lock);
    std::this_thread::sleep_for(cleanup_pause());
  }
  // Given up. An install still whole (its current build in use all along)
  // is left as one the user can find and uninstall again, never as files
  // that nothing points at.
  if (put_back && is_whole_install(*folder)) (void)install::put_registration_back(*folder, *put_back);
  return kDeletionFailed;
}

}  // namespace tolva::ui
