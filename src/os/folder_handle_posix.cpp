#include "os/folder_handle_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/file.hpp"
#include "os/text.hpp"

namespace tolva::os {
namespace {

bool is_dot_name(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens a folder that is the entry itself, never a link's target.
int open_folder_at(int parent, const char* name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder's identity, to know it again when climbing back through "..".
struct FolderIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderIdentity&) const = default;
};

// Gives the owner full rights on the folder at parent/name if it lacks them
// (the counterpart of a read-only attribute on Windows), through a handle on
// the entry itself: a link swapped in after the look can't redirect it.
void grant_owner_rights(int parent, const char* name) {
  constexpr mode_t kOwnerAll = S_IRWXU;
  const int path_fd = ::openat(parent, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (path_fd < 0) return;
  const File guard = File::from_descriptor(path_fd);
  struct stat info{};
  if (::fstat(path_fd, &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & kOwnerAll) == kOwnerAll) return;
  // fchmod refuses an O_PATH descriptor; its /proc name reaches that very folder.
  const std::string self = "/proc/self/fd/" + std::to_string(path_fd);
  ::chmod(self.c_str(), (info.st_mode & 07777) | kOwnerAll);
}

// A folder opened for removal: entries still to go, and its identity.
struct OpenLevel {
  std::string name;  // in the level above
  FolderIdentity identity;
  std::vector<std::string> pending;
};

std::expected<OpenLevel, OsError> open_level(int parent, const std::string& name, int& fd) {
  grant_owner_rights(parent, name.c_str());
  fd = open_folder_at(parent, name.c_str());
  if (fd < 0) return std::unexpected(last_error());
  struct stat info{};
  if (::fstat(fd, &info) != 0) return std::unexpected(last_error());
  auto names = raw_names_at(fd);
  if (!names) return std::unexpected(names.error());
  return OpenLevel{name, {info.st_dev, info.st_ino}, std::move(*names)};
}

}  // namespace

FolderEntry entry_from_bytes(std::string_view name) {
  FolderEntry entry{std::string(), true};
  entry.name.reserve(name.size());
  while (!name.empty()) {
    if (const auto decoded = decode_utf8(name)) {
      entry.name.append(name.substr(0, decoded->length));
      name.remove_prefix(decoded->length);
    } else {
      append_utf8(entry.name, 0xFFFD);
      entry.valid_unicode = false;
      name.remove_prefix(1);
    }
  }
  return entry;
}

// The raw names of an open folder; removal needs them unchanged, not made
// readable. The descriptor stays open.
std::expected<std::vector<std::string>, OsError> raw_names_at(int fd) {
  const int own = ::dup(fd);
  if (own < 0) return std::unexpected(last_error());
  DIR* folder = ::fdopendir(own);
  if (folder == nullptr) {
    const OsError error = last_error();
    ::close(own);
    return std::unexpected(error);
  }
  ::rewinddir(folder);
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) break;
    if (!is_dot_name(entry->d_name)) names.emplace_back(entry->d_name);
  }
  const int error = errno;
  ::closedir(folder);
  if (error != 0) return std::unexpected(error_from_code(static_cast<std::uint32_t>(error)));
  return names;
}

bool is_gone(int error) { return error == ENOENT || error == ENOTDIR; }

// Deletes parent/name: a link as the link, a folder after its contents,
// however deep. Depth-first without recursion, holding two descriptors at
// most besides the caller's: the way back up is "..", checked against the
// identity each folder had on the way down, so a folder moved meanwhile
// stops the removal instead of sending it elsewhere.
std::expected<void, OsError> remove_tree_at(int parent, const std::string& name) {
  struct stat info{};
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (is_gone(errno)) return {};
    return std::unexpected(last_error());
  }
  // Links and every other kind go as themselves.
  const auto unlink_entry = [](int folder, const std::string& entry) -> std::expected<void, OsError> {
    if (::unlinkat(folder, entry.c_str(), 0) != 0 && !is_gone(errno)) return std::unexpected(last_error());
    return {};
  };
  if (!S_ISDIR(info.st_mode)) return unlink_entry(parent, name);

  int fd = -1;
  auto first = open_level(parent, name, fd);
  if (!first) {
    if (fd >= 0) ::close(fd);
    if (is_gone(static_cast<int>(first.error().code))) return {};
    // Swapped for a link since the look above: remove the link only.
    if (first.error().code == ELOOP) return unlink_entry(parent, name);
    return std::unexpected(first.error());
  }
  File current = File::from_descriptor(fd);
  std::vector<OpenLevel> levels;
  levels.push_back(std::move(*first));
  while (true) {
    OpenLevel& level = levels.back();
    if (!level.pending.empty()) {
      const std::string child = std::move(level.pending.back());
      level.pending.pop_back();
      if (::fstatat(fd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (is_gone(errno)) continue;
        return std::unexpected(last_error());
      }
      if (!S_ISDIR(info.st_mode)) {
        if (auto removed = unlink_entry(fd, child); !removed) return removed;
        continue;
      }
      int child_fd = -1;
      auto opened = open_level(fd, child, child_fd);
      if (!opened) {
        if (child_fd >= 0) ::close(child_fd);
        if (is_gone(static_cast<int>(opened.error().code))) continue;
        if (opened.error().code == ELOOP) {
          if (auto removed = unlink_entry(fd, child); !removed) return removed;
          continue;
        }
        return std::unexpected(opened.error());
      }
      current = File::from_descriptor(child_fd);
      fd = child_fd;
      levels.push_back(std::move(*opened));
      continue;
    }
    // This folder is empty now: climb to its parent and remove it there.
    const std::string done = std::move(level.name);
    levels.pop_back();
    if (levels.empty()) {
      current.close();
      if (::unlinkat(parent, done.c_str(), AT_REMOVEDIR) != 0 && !is_gone(errno)) return std::unexpected(last_error());
      return {};
    }
    const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) return std::unexpected(last_error());
    File above = File::from_descriptor(up);
    struct stat up_info{};
    if (::fstat(up, &up_info) != 0) return std::unexpected(last_error());
    if (!(FolderIdentity{up_info.st_dev, up_info.st_ino} == levels.back().identity)) {
      return std::unexpected(error_from_code(ESTALE));  // moved while it was being emptied
    }
    current = std::move(above);
    fd = up;
    if (::unlinkat(fd, done.c_str(), AT_REMOVEDIR) != 0 && !is_gone(errno)) return std::unexpected(last_error());
  }
}

}  // namespace tolva::os
