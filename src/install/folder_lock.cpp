#include "install/folder_lock.hpp"

#include <thread>

#include "download/sha256.hpp"
#include "os/filesystem.hpp"
#include "os/folder_access.hpp"
#include "os/path.hpp"
#include "os/text.hpp"

namespace tolva::install {
namespace {

constexpr std::string_view kLockFolderName = "tolva-setup-locks";

// The folder the locks live in: a private folder of this user's in the
// temporary folder, so that no other user can hold a lock of theirs or plant
// something at its name.
std::expected<std::string, std::string> lock_folder() {
  const auto temp = os::temp_folder();
  if (!temp) return std::unexpected("Couldn't find the temporary folder: " + temp.error().text());
  // The temporary folder must be there already: it is never made here.
  if (const auto there = os::folder_identity(*temp); !there) {
    return std::unexpected("Couldn't find the temporary folder " + *temp + ": " + there.error().text());
  }
  const std::string folder = os::join_path(*temp, kLockFolderName);
  const auto made = os::create_private_folder(folder);
  if (!made) return std::unexpected("Couldn't create " + folder + ": " + made.error().text());
  if (!*made) {
    if (os::path_kind(folder) != os::PathKind::Folder) {
      return std::unexpected("Couldn't use " + folder + ": it isn't a folder of Setup's.");
    }
    const auto others = os::other_writers(folder);
    if (others && !others->empty()) {
      return std::unexpected("Couldn't use " + folder + ": other users of this PC can change it.");
    }
  }
  return folder;
}

// What the lock is keyed on: the folder's identity when it exists, so that
// every spelling of one folder (another drive letter, a short name, a link on
// the way) meets the same lock; its name, as Windows compares names, before
// it exists.
struct LockKey {
  std::string text;
  bool identity;
};

LockKey lock_key(const std::string& install_folder) {
  if (const auto identity = os::folder_identity(install_folder)) return {"identity " + *identity, true};
  std::string key = os::unicode_lowercase(install_folder);
  while (key.size() > 1 && (key.back() == '\\' || key.back() == '/')) key.pop_back();
  return {"name " + key, false};
}

// The lock file of the folder, and whether it is keyed on its identity.
std::expected<std::pair<std::string, bool>, std::string> lock_file(const std::string& install_folder) {
  const auto folder = lock_folder();
  if (!folder) return std::unexpected(folder.error());
  const LockKey key = lock_key(install_folder);
  const std::string name = "tolva-setup-" + download::sha256_hex(key.text).substr(0, 32) + ".lock";
  return std::pair{os::join_path(*folder, name), key.identity};
}

}  // namespace

std::expected<FolderLock, std::string> lock_install_folder(const std::string& install_folder) {
  const auto lock = lock_file(install_folder);
  if (!lock) return std::unexpected(lock.error());
  const auto& [path, identity] = *lock;
  auto held = os::File::hold_lock(path);
  if (!held) return std::unexpected("Couldn't create " + path + ": " + held.error().text());
  if (!*held) return std::unexpected(std::string(kFolderBusy));
  return FolderLock(std::move(**held), identity);
}

std::optional<FolderLock> adopt_install_folder_lock(const std::string& install_folder, std::uint64_t handle) {
  const auto lock = lock_file(install_folder);
  if (!lock) return std::nullopt;
  auto file = os::File::adopt_lock(handle, lock->first);
  if (!file) return std::nullopt;
  return FolderLock(std::move(*file), lock->second);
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
