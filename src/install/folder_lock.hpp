// One run at a time per install folder: install, repair, uninstall and
// clean-up each hold the folder's lock from start to end, so that two of
// them never work on the same staging folder, builds or current file.
//
// The lock is a file inside the install folder, open without sharing: every
// process of the user that opens the folder (through any spelling of it, a
// link on the way, another drive letter, a share) meets the same file, and no
// temporary folder, session or other user takes part in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "os/error.hpp"
#include "os/file.hpp"
#include "text/failure.hpp"

namespace tolva::install {

inline const std::string_view kFolderBusy = text::english(text::Text::FolderBusy);
inline constexpr std::chrono::milliseconds kFolderLockPoll{100};

// Why the lock wasn't had: another run holds it, the folder isn't there, or
// the lock couldn't be made at all.
enum class FolderLockProblem : std::uint8_t { Busy, FolderMissing, Failed };

// The problem, with what its line names: callers decide by the problem, and
// only the user reads the line.
struct FolderLockError {
  FolderLockProblem problem = FolderLockProblem::Failed;
  std::string path;     // FolderMissing: the folder; Failed: the lock file
  os::OsError cause;    // FolderMissing and Failed: the system's error

  // The finished line for the user: kFolderBusy for Busy.
  std::string text() const;
};

// What a run that couldn't have the lock ends with.
inline text::Failure lock_failure(const FolderLockError& error) {
  if (error.problem == FolderLockProblem::Busy) return text::failure(text::Row::FolderBusy, text::Text::FolderBusy);
  const text::Text step =
      error.problem == FolderLockProblem::FolderMissing ? text::Text::CouldntFind : text::Text::CouldntCreate;
  return text::failure(os::is_no_room(error.cause) ? text::Row::NoRoom : text::Row::Failed, step,
                       {text::arg("path", error.path), text::arg("reason", error.cause.text())});
}

class FolderLock {
 public:
  FolderLock(os::File file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
  ~FolderLock() { release(); }
  FolderLock(FolderLock&& other) noexcept = default;
  FolderLock& operator=(FolderLock&& other) noexcept {
    if (this != &other) {
      release();
      file_ = std::move(other.file_);
      path_ = std::move(other.path_);
      handed_down_ = other.handed_down_;
    }
    return *this;
  }

  // The lock's handle, for a child process to inherit and take over with
  // adopt_install_folder_lock: the uninstall hands its lock to the clean-up
  // copy, so that no other run can take the folder between the two.
  std::expected<std::uint64_t, os::OsError> handle_for_child() const { return file_.inheritable_handle(); }
  // A child holds the lock now: this process only closes its handle, and the
  // lock, with its file, stays the child's.
  void handed_down() { handed_down_ = true; }

  // Lets go; with the last holder the lock file goes too.
  void release() {
    if (!file_.is_open()) return;
    if (handed_down_) {
      file_.close();
    } else {
      file_.release_lock(path_);
    }
  }

 private:
  os::File file_;
  std::string path_;
  bool handed_down_ = false;
};

// The lock file's path inside the install folder.
std::string folder_lock_path(const std::string& install_folder);

// The lock of this existing folder, or why not.
std::expected<FolderLock, FolderLockError> lock_install_folder(const std::string& install_folder);

// The lock this folder's previous holder handed down as `handle`; nullopt
// when the handle is not that lock.
std::optional<FolderLock> adopt_install_folder_lock(const std::string& install_folder, std::uint64_t handle);

// Waits up to `limit` while another run holds the lock; any other problem
// ends the wait at once.
std::expected<FolderLock, FolderLockError> wait_for_install_folder(const std::string& install_folder,
                                                                   std::chrono::milliseconds limit);

}  // namespace tolva::install
