#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/file.hpp"
#include "os/folder.hpp"
#include "os/folder_handle_posix.hpp"

namespace tolva::os {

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

}  // namespace tolva::os
