// One run at a time per install folder: install, repair, uninstall and
// clean-up each hold the folder's lock from start to end, so that two of
// them never work on the same staging folder, builds or current file.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "os/file.hpp"

namespace tolva::install {

inline constexpr std::string_view kFolderBusy =
    "Setup is already working on this folder. Close the other Setup window, then try again.";
inline constexpr std::chrono::milliseconds kFolderLockPoll{100};

class FolderLock {
 public:
  FolderLock(os::File file, bool keyed_on_identity) : file_(std::move(file)), keyed_on_identity_(keyed_on_identity) {}

  // False for a folder locked before it existed, by its name: once it
  // exists, its holder takes the lock by identity too, which every other run
  // takes.
  bool keyed_on_identity() const { return keyed_on_identity_; }

  // The lock's handle, for a child process to inherit and take over with
  // adopt_install_folder_lock: the uninstall hands its lock to the clean-up
  // copy, so that no other run can take the folder between the two.
  std::expected<std::uint64_t, os::OsError> handle_for_child() const { return file_.inheritable_handle(); }

 private:
  os::File file_;
  bool keyed_on_identity_;
};

// The lock of this folder, or kFolderBusy when another run holds it, or the
// failure to make the lock at all (in a private folder of this user's in the
// temporary folder), in words of its own.
std::expected<FolderLock, std::string> lock_install_folder(const std::string& install_folder);

// The lock this folder's previous holder handed down as `handle`; nullopt
// when the handle is not that lock.
std::optional<FolderLock> adopt_install_folder_lock(const std::string& install_folder, std::uint64_t handle);

// Waits up to `limit` for the lock; nullopt when it stayed taken (or can't
// be had at all).
std::optional<FolderLock> wait_for_install_folder(const std::string& install_folder, std::chrono::milliseconds limit);

}  // namespace tolva::install
