#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "os/file.hpp"

namespace tolva::os {
namespace {

// Non-blocking, so that a pipe without a writer can't hold the open up.
std::expected<File, OsError> open_with(const std::string& path, int flags, mode_t mode = 0644) {
  return File::open_at(AT_FDCWD, path.c_str(), flags, mode);
}

}  // namespace

std::expected<File, OsError> File::open_at(int folder, const char* name, int flags, unsigned mode) {
  const int fd = ::openat(folder, name, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, static_cast<mode_t>(mode));
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(not_a_file_error());  // the name is a link
    return std::unexpected(last_error());
  }
  File file = File::from_descriptor(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::unexpected(last_error());
  if (!S_ISREG(status.st_mode)) return std::unexpected(not_a_file_error());
  // O_NONBLOCK is left on: it means nothing for a plain file's reads and
  // writes, and clearing it cost two calls on each of a build's many opens.
  return file;
}

File File::from_descriptor(int fd) { return File(fd); }

std::expected<std::optional<File>, OsError> File::hold_lock(const std::string& path) {
  // A holder lets go by removing the file and then closing it: a lock taken
  // on a file that has left its name meanwhile is no lock, and is taken
  // again on the file now there.
  constexpr int kAttempts = 8;
  bool cleared = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
      const int code = errno;
      // A link planted at the name, or another user's file: never ours, and
      // no lock of theirs may keep this user out of their own folder.
      if ((code == ELOOP || code == EACCES || code == EPERM) && !cleared) {
        cleared = true;
        if (::unlink(path.c_str()) == 0) continue;
      }
      return std::unexpected(error_from_code(static_cast<std::uint32_t>(code)));
    }
    File file(fd);
    struct stat held {};
    if (::fstat(fd, &held) != 0) return std::unexpected(last_error());
    if (!S_ISREG(held.st_mode)) return std::unexpected(not_a_file_error());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return std::optional<File>();
      return std::unexpected(last_error());
    }
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      return std::optional<File>(std::move(file));
    }
  }
  // The name kept changing under the lock: someone else is at work on it.
  return std::optional<File>();
}

void File::release_lock(const std::string& path) {
  if (fd_ < 0) return;
  struct stat held {};
  struct stat named {};
  if (::fstat(fd_, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino) {
    (void)::unlink(path.c_str());
  }
  close();
}

// Until the final return no File owns the descriptor, so when this gives nullopt it is left open
// and still belongs to the caller.
std::optional<File> File::adopt_lock(std::uint64_t handle, const std::string& path) {
  // Descriptors are ints; a larger number would turn into a different one in the cast below.
  if (handle > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
  const int fd = static_cast<int>(handle);
  struct stat held {};
  struct stat named {};
  // Device and inode together identify a file, so equal pairs show that the descriptor and the
  // path mean the same one. As lstat doesn't follow links, a link placed at the path has its own
  // inode and doesn't match.
  if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || ::lstat(path.c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    return std::nullopt;
  }
  // Succeeds on the handed-down descriptor, which shares the parent's lock;
  // fails on another opening of the same file while the lock is held.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return File(fd);
}

std::expected<std::uint64_t, OsError> File::inheritable_handle() const {
  if (fd_ < 0) return std::unexpected(error_from_code(EBADF));
  return static_cast<std::uint64_t>(fd_);
}

File::~File() { close(); }

// With -1 left in the source, its destructor closes nothing.
File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  // Without this test, assigning a File to itself would close the descriptor it is meant to keep.
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::expected<File, OsError> File::create(const std::string& path) {
  return open_with(path, O_WRONLY | O_CREAT | O_TRUNC);
}

std::expected<File, OsError> File::create_new(const std::string& path) {
  // With O_EXCL an existing name fails with EEXIST, even if it is a link that leads nowhere.
  return open_with(path, O_WRONLY | O_CREAT | O_EXCL);
}

std::expected<File, OsError> File::create_new_private(const std::string& path) {
  return open_with(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
}

std::expected<File, OsError> File::open_for_writing(const std::string& path) { return open_with(path, O_WRONLY); }

std::expected<std::uint32_t, OsError> File::link_count() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return std::unexpected(last_error());
  return static_cast<std::uint32_t>(status.st_nlink);
}

std::expected<std::uint64_t, OsError> File::length() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(status.st_size);
}

std::expected<File, OsError> File::open_for_reading(const std::string& path) { return open_with(path, O_RDONLY); }

std::expected<void, OsError> File::set_length(std::uint64_t length) {
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return std::unexpected(last_error());
  // A sparse file would only run out of room while pieces arrive; reserving
  // the blocks makes a full disk fail here, before anything is downloaded.
  if (length > 0) {
    // posix_fallocate returns its error instead of setting errno, so last_error would be wrong
    // here. EOPNOTSUPP and EINVAL are let through for file systems that can't reserve space; the
    // length set above stays. A length of 0 would itself be EINVAL, hence the test before.
    const int error = ::posix_fallocate(fd_, 0, static_cast<off_t>(length));
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL) return std::unexpected(error_from_code(error));
  }
  return {};
}

// May take fewer bytes than given; write_all_at sends the rest. EINTR means a signal arrived
// before any byte was written, so the same call is simply repeated.
std::expected<std::size_t, OsError> File::write_at(std::span<const char> data, std::uint64_t offset) const {
  while (true) {
    const ssize_t written = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
    if (written >= 0) return static_cast<std::size_t>(written);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

// Each call continues where the last one stopped. The 0 at the end of the file is what ends
// read_all.
std::expected<std::size_t, OsError> File::read(std::span<char> buffer) {
  while (true) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

std::expected<std::size_t, OsError> File::read_at(std::span<char> buffer, std::uint64_t offset) const {
  while (true) {
    const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

std::expected<void, OsError> File::flush() {
  if (::fsync(fd_) != 0) return std::unexpected(last_error());
  return {};
}

// Resetting to -1 makes a second close harmless, including the one the destructor makes after an
// explicit close.
void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool File::is_open() const { return fd_ >= 0; }

std::expected<void, OsError> create_directories(const std::string& path) {
  if (path.empty()) return {};
  struct stat info{};
  // Mostly the folder is there already: one look instead of one call a level.
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  std::size_t slash = 0;
  while (true) {
    slash = path.find('/', slash + 1);
    const std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(last_error());
    if (slash == std::string::npos) break;
  }
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISDIR(info.st_mode)) return std::unexpected(error_from_code(ENOTDIR));
  return {};
}

}  // namespace tolva::os
