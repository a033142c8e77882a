/*
 * Carries out path operations with POSIX calls on the path's bytes. Listing and removal open a
 * folder first and then work through its descriptor, so a rename of that folder meanwhile doesn't
 * lead them elsewhere. The two copies share one routine and differ in a single open flag. Errors
 * carry the errno of the call that failed, which error_kind sorts into kinds shared with Windows.
 */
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
#include "os/folder_handle_posix.hpp"
#include "os/path.hpp"
#include "os/text.hpp"

namespace tolva::os {
namespace {

// The folder part and the last component of a path ("." for a bare name).
std::pair<std::string, std::string> split_last(const std::string& path) {
  const std::string_view parent = parent_folder(path);
  // open would fail with ENOENT on an empty parent; "." is the folder in which a bare name is
  // looked up.
  return {parent.empty() ? std::string(".") : std::string(parent), std::string(last_component(path))};
}

}  // namespace

PathKind path_kind(const std::string& path) {
  struct stat info{};
  // lstat sees a link itself, so a dangling link is Other and not Missing. Any failure, such as a
  // folder that may not be searched, reads as Missing too.
  if (::lstat(path.c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISREG(info.st_mode)) return PathKind::File;
  if (S_ISDIR(info.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

std::expected<std::vector<FolderEntry>, OsError> list_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  // The guard owns the descriptor, so the early return below doesn't leak it.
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
  // These names aren't an entry that can be removed from a parent: "/" has none, and "." and ".."
  // mean the parent itself or the folder above it.
  if (name.empty() || name == "/" || name == "." || name == "..") return std::unexpected(invalid_name_error());
  const int parent = ::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    // Without the parent folder there is no entry in it either, which counts as removed.
    if (is_gone(errno)) return {};
    return std::unexpected(last_error());
  }
  const File guard = File::from_descriptor(parent);
  return remove_tree_at(parent, name);
}

// The path isn't looked at, so a missing file gives true as well.
bool is_deletable_now(const std::string&) { return true; }

std::expected<void, OsError> remove_empty_folder(const std::string& path) {
  if (::rmdir(path.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> remove_file(const std::string& path) {
  // unlink takes away the name only: the contents stay until the last name and the last open
  // descriptor are gone.
  if (::unlink(path.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> rename_path(const std::string& from, const std::string& to) {
  // The target's name switches in one step, so a reader finds the old file or the new one; between
  // two volumes the call fails with EXDEV.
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

// Copies block by block, then sets the mode. create_flags decides what happens to an existing
// target: O_TRUNC empties and reuses it, O_EXCL fails with EEXIST. A copy that fails midway leaves
// the target as far as it was written.
std::expected<void, OsError> copy_contents(const std::string& from, const std::string& to, int create_flags) {
  const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return std::unexpected(last_error());
  File source_file = File::from_descriptor(source);
  struct stat info{};
  if (::fstat(source, &info) != 0) return std::unexpected(last_error());
  // Drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes 0644.
  const mode_t mode = info.st_mode & 07777;
  const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | create_flags | O_CLOEXEC, mode);
  if (target < 0) return std::unexpected(last_error());
  const File target_file = File::from_descriptor(target);

  std::uint64_t offset = 0;
  std::expected<void, OsError> written;
  auto copied = source_file.read_all(1 << 16, [&](std::span<const char> block) {
    // Once a write has failed, later blocks are skipped, so the first write error is the one
    // returned.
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
  // The umask can only take bits away from S_IRWXU, so group and others get no access.
  if (::mkdir(path.c_str(), S_IRWXU) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<std::uint64_t, OsError> file_size(const std::string& path) {
  struct stat info{};
  // stat follows a link, so this is the target's size, though path_kind calls the same path Other.
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(info.st_size);
}

std::expected<std::uint64_t, OsError> free_space(const std::string& folder) {
  struct statvfs volume{};
  if (::statvfs(folder.c_str(), &volume) != 0) return std::unexpected(last_error());
  // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize: 1000 blocks
  // of 4096 bytes are 4096000. Starting from 64 bits keeps the product from wrapping where the
  // fields are narrower.
  return std::uint64_t{volume.f_bavail} * volume.f_frsize;
}

std::expected<std::string, OsError> folder_identity(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISDIR(info.st_mode)) return std::unexpected(error_from_code(ENOTDIR));
  char text[64];
  // Device 0x801 and inode 0x2a give "801-2a"; the dash keeps 1-23 and 12-3 apart. Two numbers of
  // up to 16 digits, the dash and the terminator need 34 bytes.
  std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return std::string(text);
}

std::optional<std::string> final_path(const std::string& path) {
  // Given no buffer, realpath allocates one with malloc, hence the free after the text is copied.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// Uses parts as a stack: "/a/./b//../c" pushes a and b, pops b at ".." and pushes c, giving
// "/a/c". A ".." after a link drops the link's name, as links aren't looked up.
std::expected<std::string, OsError> full_path_name(const std::string& path) {
  if (!path.starts_with('/')) return std::unexpected(error_from_code(EINVAL));
  std::vector<std::string_view> parts;
  const std::string_view text = path;
  std::size_t start = 1;
  // After the last slash find gives npos, which min turns into the text's end; start then passes
  // the end and the loop stops. For "/" the one part is empty and skipped.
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
  // Any other value is passed on as it stands, without a check that the folder exists.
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
  // The target is stored as text and not checked: a relative one counts from the link's folder,
  // and a missing one makes a dangling link.
  if (::symlink(target.c_str(), link.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace tolva::os
