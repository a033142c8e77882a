#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "os/environment.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/folder.hpp"
#include "os/folder_access.hpp"
#include "os/path.hpp"
#include "os/text.hpp"

namespace tolva::os {
namespace {

// Names are bytes here; what is not UTF-8 is shown with U+FFFD in its place.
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

bool is_dot_name(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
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

// The folder part and the last component of a path ("." for a bare name).
std::pair<std::string, std::string> split_last(const std::string& path) {
  const std::string_view parent = parent_folder(path);
  return {parent.empty() ? std::string(".") : std::string(parent), std::string(last_component(path))};
}

}  // namespace

PathKind path_kind(const std::string& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISREG(info.st_mode)) return PathKind::File;
  if (S_ISDIR(info.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

std::expected<std::vector<FolderEntry>, OsError> list_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  const File guard = File::from_descriptor(fd);
  auto names = raw_names_at(fd);
  if (!names) return std::unexpected(names.error());
  std::vector<FolderEntry> entries;
  entries.reserve(names->size());
  for (const std::string& name : *names) entries.push_back(entry_from_bytes(name));
  return entries;
}

std::expected<void, OsError> remove_path(const std::string& path) {
  const auto [parent_path, name] = split_last(path);
  if (name.empty() || name == "/" || name == "." || name == "..") return std::unexpected(invalid_name_error());
  const int parent = ::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    if (is_gone(errno)) return {};
    return std::unexpected(last_error());
  }
  const File guard = File::from_descriptor(parent);
  return remove_tree_at(parent, name);
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}
Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::expected<Folder, OsError> Folder::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  return Folder(fd);
}

namespace {

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// A file of the folder, as File's own opens take it.
std::expected<File, OsError> open_file_at(int folder, std::string_view name, int flags) {
  if (!is_plain_name(name)) return std::unexpected(invalid_name_error());
  return File::open_at(folder, std::string(name).c_str(), flags);
}

}  // namespace

std::expected<Folder, OsError> Folder::open_folder(std::string_view name, bool create) const {
  if (!is_plain_name(name)) return std::unexpected(invalid_name_error());
  const std::string entry(name);
  if (create && ::mkdirat(fd_, entry.c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(last_error());
  const int fd = ::openat(fd_, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  return Folder(fd);
}

std::expected<File, OsError> Folder::create_new_file(std::string_view name) const {
  return open_file_at(fd_, name, O_WRONLY | O_CREAT | O_EXCL);
}

std::expected<File, OsError> Folder::open_file(std::string_view name, bool for_writing) const {
  // Read as well as written: a file made from a patch is written through a
  // view, which needs both.
  return open_file_at(fd_, name, for_writing ? O_RDWR : O_RDONLY);
}

std::expected<std::vector<FolderEntry>, OsError> Folder::list() const {
  auto names = raw_names_at(fd_);
  if (!names) return std::unexpected(names.error());
  std::vector<FolderEntry> entries;
  entries.reserve(names->size());
  for (const std::string& name : *names) entries.push_back(entry_from_bytes(name));
  return entries;
}

PathKind Folder::kind(std::string_view name) const {
  struct stat info{};
  if (::fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return PathKind::Missing;
  if (S_ISREG(info.st_mode)) return PathKind::File;
  if (S_ISDIR(info.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

std::expected<void, OsError> Folder::rename(std::string_view from, std::string_view to) const {
  if (::renameat2(fd_, std::string(from).c_str(), fd_, std::string(to).c_str(), RENAME_NOREPLACE) != 0) {
    return std::unexpected(last_error());
  }
  return {};
}

std::expected<void, OsError> Folder::remove(std::string_view name) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return std::unexpected(invalid_name_error());
  }
  return remove_tree_at(fd_, std::string(name));
}

std::expected<void, OsError> Folder::remove_empty(std::string_view name) const {
  if (::unlinkat(fd_, std::string(name).c_str(), AT_REMOVEDIR) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> Folder::flush() const {
  if (::fsync(fd_) != 0) return std::unexpected(last_error());
  return {};
}

bool is_deletable_now(const std::string&) { return true; }

std::expected<void, OsError> remove_empty_folder(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> rename_path(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
  // The rename is a change of the folder: it survives a power cut only once
  // the folder itself is on disk.
  const int folder = ::open(split_last(to).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

namespace {

std::expected<void, OsError> copy_contents(const std::string& from, const std::string& to, int create_flags) {
  const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return std::unexpected(last_error());
  File source_file = File::from_descriptor(source);
  struct stat info{};
  if (::fstat(source, &info) != 0) return std::unexpected(last_error());
  const mode_t mode = info.st_mode & 07777;
  const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | create_flags | O_CLOEXEC, mode);
  if (target < 0) return std::unexpected(last_error());
  const File target_file = File::from_descriptor(target);

  std::uint64_t offset = 0;
  std::expected<void, OsError> written;
  auto copied = source_file.read_all(1 << 16, [&](std::span<const char> block) {
    if (written) written = target_file.write_all_at(block, offset);
    offset += block.size();
  });
  if (!copied) return std::unexpected(copied.error());
  if (!written) return written;
  // An existing target keeps its old mode through O_CREAT; the copy takes the source's.
  if (::fchmod(target, mode) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace

std::expected<void, OsError> copy_file(const std::string& from, const std::string& to) {
  return copy_contents(from, to, O_TRUNC);
}

std::expected<void, OsError> copy_to_new_file(const std::string& from, const std::string& to) {
  return copy_contents(from, to, O_EXCL);
}

std::expected<void, OsError> create_new_folder(const std::string& path) {
  if (::mkdir(path.c_str(), S_IRWXU) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<std::uint64_t, OsError> file_size(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(info.st_size);
}

std::expected<std::uint64_t, OsError> free_space(const std::string& folder) {
  struct statvfs volume{};
  if (::statvfs(folder.c_str(), &volume) != 0) return std::unexpected(last_error());
  return std::uint64_t{volume.f_bavail} * volume.f_frsize;
}

std::expected<std::string, OsError> folder_identity(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISDIR(info.st_mode)) return std::unexpected(error_from_code(ENOTDIR));
  char text[64];
  std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return std::string(text);
}

std::optional<std::string> final_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

std::expected<bool, OsError> create_private_folder(const std::string& path) {
  // Each missing parent is made as privately as the folder: one that others
  // could change would let them swap the folder below it.
  if (const std::string parent(parent_folder(path)); !parent.empty() && path_kind(parent) == PathKind::Missing) {
    if (auto made = create_private_folder(parent); !made) return std::unexpected(made.error());
  }
  if (::mkdir(path.c_str(), S_IRWXU) == 0) return true;
  if (errno != EEXIST) return std::unexpected(last_error());
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISDIR(info.st_mode)) return std::unexpected(error_from_code(ENOTDIR));
  return false;
}

std::expected<std::vector<std::string>, OsError> other_writers(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  std::vector<std::string> writers;
  if (info.st_uid != ::geteuid()) writers.emplace_back("owner");
  if (info.st_mode & S_IWGRP) writers.emplace_back("group");
  if (info.st_mode & S_IWOTH) writers.emplace_back("others");
  return writers;
}

namespace {

// Another user may rename or replace what the folder holds.
bool others_can_change(const std::string& folder) {
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0) return false;
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return true;
  // The sticky bit keeps others' hands off entries they don't own (/tmp).
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
}

std::optional<std::string> first_changeable_parent(const std::string& path) {
  for (std::string folder(parent_folder(path)); !folder.empty(); folder = std::string(parent_folder(folder))) {
    if (others_can_change(folder)) return folder;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parent_others_can_change(const std::string& path) {
  if (!path.starts_with('/')) return std::nullopt;
  if (auto spelled = first_changeable_parent(path)) return spelled;
  // The folders the links on the way lead to, for a folder that exists (or
  // the nearest parent that does).
  std::string existing = path;
  while (path_kind(existing) == PathKind::Missing && !parent_folder(existing).empty()) {
    existing = std::string(parent_folder(existing));
  }
  const auto resolved = final_path(existing);
  if (!resolved) return std::nullopt;
  if (existing != path && others_can_change(*resolved)) return *resolved;
  return first_changeable_parent(*resolved);
}

std::expected<std::string, OsError> full_path_name(const std::string& path) {
  if (!path.starts_with('/')) return std::unexpected(error_from_code(EINVAL));
  std::vector<std::string_view> parts;
  const std::string_view text = path;
  std::size_t start = 1;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // above the root is the root
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string full;
  for (const std::string_view part : parts) full.append("/").append(part);
  return full.empty() ? std::string("/") : full;
}

std::expected<std::string, OsError> temp_folder() {
  auto folder = environment_variable("TMPDIR");
  if (!folder || folder->empty()) return std::string("/tmp");
  return *folder;
}

ErrorKind error_kind(const OsError& error) {
  switch (error.code) {
    case ENOENT:
    case ENOTDIR:
      return ErrorKind::NotFound;
    case EACCES:
    case EPERM:
      return ErrorKind::AccessDenied;
    case EROFS:
      return ErrorKind::ReadOnlyVolume;
    case ENOTEMPTY:
    case EEXIST:  // what rmdir may report for a folder that is not empty
      return ErrorKind::FolderNotEmpty;
    case ETXTBSY:
      return ErrorKind::SharingViolation;
    case ELOOP:
      return ErrorKind::Link;
    default:
      return ErrorKind::Other;
  }
}

std::expected<void, OsError> create_folder_link(const std::string& link, const std::string& target) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace tolva::os
