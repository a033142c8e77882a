#include "install/folder_lock.hpp"

#include <thread>

#include "download/sha256.hpp"
#include "os/filesystem.hpp"
#include "os/path.hpp"
#include "os/text.hpp"

namespace tolva::install {
namespace {

// A lock file in the temporary folder, named after the folder's path as
// Windows compares it (letter case aside), so that every spelling Setup
// uses for one folder meets the same lock.
std::expected<std::string, os::OsError> lock_path(const std::string& install_folder) {
  const auto temp = os::temp_folder();
  if (!temp) return std::unexpected(temp.error());
  std::string key = os::unicode_lowercase(install_folder);
  while (key.size() > 1 && (key.back() == '\\' || key.back() == '/')) key.pop_back();
  const std::string digest = download::sha256_hex(key);
  return os::join_path(*temp, "tolva-setup-" + digest.substr(0, 32) + ".lock");
}

}  // namespace

std::expected<FolderLock, std::string> lock_install_folder(const std::string& install_folder) {
  const auto path = lock_path(install_folder);
  if (!path) return std::unexpected("Couldn't find the temporary folder: " + path.error().text());
  auto held = os::File::hold_lock(*path);
  if (!held) return std::unexpected("Couldn't use " + *path + ": " + held.error().text());
  if (!*held) return std::unexpected(std::string(kFolderBusy));
  return FolderLock(std::move(**held));
}

std::optional<FolderLock> adopt_install_folder_lock(const std::string& install_folder, std::uint64_t handle) {
  const auto path = lock_path(install_folder);
  if (!path) return std::nullopt;
  auto file = os::File::adopt_lock(handle, *path);
  if (!file) return std::nullopt;
  return FolderLock(std::move(*file));
}

std::optional<FolderLock> wait_for_install_folder(const std::string& install_folder, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto lock = lock_install_folder(install_folder);
    if (lock) return std::move(*lock);
    if (lock.error() != kFolderBusy || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kFolderLockPoll);
  }
}

}  // namespace tolva::install
