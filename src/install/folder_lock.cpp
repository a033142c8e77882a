/*
 * Takes the lock file inside an install folder and hands it out as a FolderLock, which lets go
 * when destroyed. A single try tells a busy folder, a missing one and any other error apart, and
 * the waiting form repeats that try only while the folder is busy. A child process builds its lock
 * from an inherited handle instead.
 */
#include "install/folder_lock.hpp"

#include <thread>

#include "install/layout.hpp"
#include "os/filesystem.hpp"
#include "os/path.hpp"

namespace tolva::install {

std::string folder_lock_path(const std::string& install_folder) {
  return os::join_path(install_folder, kFolderLockName);
}

std::string FolderLockError::text() const {
  switch (problem) {
    case FolderLockProblem::Busy: return std::string(kFolderBusy);
    case FolderLockProblem::FolderMissing:
    case FolderLockProblem::Failed: break;
  }
  return lock_failure(*this).english();
}

std::expected<FolderLock, FolderLockError> lock_install_folder(const std::string& install_folder) {
  const std::string path = folder_lock_path(install_folder);
  auto held = os::File::hold_lock(path);
  if (!held) {
    // The folder is gone (or was never there): nothing to lock, and nothing
    // of it is made here.
    if (os::error_kind(held.error()) == os::ErrorKind::NotFound) {
      return std::unexpected(FolderLockError{FolderLockProblem::FolderMissing, install_folder, held.error()});
    }
    return std::unexpected(FolderLockError{FolderLockProblem::Failed, path, held.error()});
  }
  // An error was dealt with above; an empty value here means another run holds the lock, so there
  // is no path or cause to pass on.
  if (!*held) return std::unexpected(FolderLockError{.problem = FolderLockProblem::Busy});
  return FolderLock(std::move(**held), path);
}

std::optional<FolderLock> adopt_install_folder_lock(const std::string& install_folder, std::uint64_t handle) {
  const std::string path = folder_lock_path(install_folder);
  auto file = os::File::adopt_lock(handle, path);
  if (!file) return std::nullopt;
  return FolderLock(std::move(*file), path);
}

std::expected<FolderLock, FolderLockError> wait_for_install_folder(const std::string& install_folder,
                                                                   std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto lock = lock_install_folder(install_folder);
    // The deadline is checked after the try, so a limit of zero still tries once. The last pause
    // may overrun: with 250 ms, tries come at about 0, 100, 200 and 300 ms.
    if (lock || lock.error().problem != FolderLockProblem::Busy || std::chrono::steady_clock::now() >= deadline) {
      return lock;
    }
    std::this_thread::sleep_for(kFolderLockPoll);
  }
}

}  // namespace tolva::install
