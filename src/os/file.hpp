// Files as the download and install need them: created at their final length,
// written at positions from several threads, flushed, read back.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "os/error.hpp"

namespace tolva::os {

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Every open takes the name itself, never what a link there points to, and
  // only a regular file: a link, a folder, a pipe or a device fails with
  // not_a_file_error, without waiting for a pipe's other end.
  //
  // Creates or replaces the file, for writing; others may read, write and delete it meanwhile.
  static std::expected<File, OsError> create(const std::string& path);
  // Creates the file, for writing, only if nothing at all has the name.
  static std::expected<File, OsError> create_new(const std::string& path);
  // The same, readable and writable by its owner alone from the first
  // moment: for a private key, which no one else may open even while it is
  // being written.
  static std::expected<File, OsError> create_new_private(const std::string& path);
  // Opens an existing file for writing without truncating it.
  static std::expected<File, OsError> open_for_writing(const std::string& path);
  static std::expected<File, OsError> open_for_reading(const std::string& path);
  // How many names the file has: more than one, and writing to it writes to
  // a file somewhere else too.
  std::expected<std::uint32_t, OsError> link_count() const;
  std::expected<std::uint64_t, OsError> length() const;
  // Opens, creating it if need be, a lock file that only one holder at a time
  // may have open: nullopt while someone else holds it. The lock goes when
  // the file is closed or its process ends, however it ends. A link at the
  // name, or a file this user can't open that nobody holds (left by another
  // user), is removed and the lock made afresh; a folder at the name fails.
  static std::expected<std::optional<File>, OsError> hold_lock(const std::string& path);
  // Lets go of a lock held with hold_lock or adopt_lock and takes its file
  // away with it: on Windows the file goes as the last handle closes; on
  // Linux it is removed first, while still held, unless it is no longer the
  // file at path.
  void release_lock(const std::string& path);
  // Takes over a lock that a parent process handed down (inheritable_handle):
  // nullopt unless the handle is an open lock of the file at path. The lock
  // then lasts until this process closes it or ends.
  static std::optional<File> adopt_lock(std::uint64_t handle, const std::string& path);
  // This file's handle, made inheritable, for a child started with it as its
  // inherited_lock_handle; this File keeps it and closes it as ever.
  std::expected<std::uint64_t, OsError> inheritable_handle() const;

  // Sets the length. Natively the space is reserved too, so that a full disk
  // shows up here; Windows may leave the file sparse (Wine does), so the
  // download counts the room it needs itself.
  std::expected<void, OsError> set_length(std::uint64_t length);
  // Writes at an offset without using the file position; safe from several
  // threads at once. Returns how many bytes were taken (0 means none).
  std::expected<std::size_t, OsError> write_at(std::span<const char> data, std::uint64_t offset) const;
  // All of data at offset, continuing after partial writes.
  std::expected<void, OsError> write_all_at(std::span<const char> data, std::uint64_t offset) const;

  // Reads to the end, from the current position, in blocks of block_size,
  // handing each block to the consumer.
  template <class Consumer>
  std::expected<std::uint64_t, OsError> read_all(std::size_t block_size, Consumer&& consume);
  // The same through the caller's buffer, which a caller reading many files
  // keeps from one to the next.
  template <class Consumer>
  std::expected<std::uint64_t, OsError> read_all(std::span<char> block, Consumer&& consume);
  // Reads from the current position; 0 at the end of the file.
  std::expected<std::size_t, OsError> read(std::span<char> buffer);
  // Reads at an offset; 0 at or past the end of the file. May return fewer
  // bytes than asked for before the end.
  std::expected<std::size_t, OsError> read_at(std::span<char> buffer, std::uint64_t offset) const;
  std::expected<void, OsError> flush();
  void close();
  bool is_open() const;

#ifdef _WIN32
  static File from_handle(void* handle);
#else
  static File from_descriptor(int fd);
  // The plain file `name` of the open folder (AT_FDCWD: the working folder,
  // or a full path), opened as every open above takes it.
  static std::expected<File, OsError> open_at(int folder, const char* name, int flags, unsigned mode = 0644);
#endif

 private:
  friend class FileView;
#ifdef _WIN32
  explicit File(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
#else
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
#endif
};

inline std::expected<void, OsError> File::write_all_at(std::span<const char> data, std::uint64_t offset) const {
  while (!data.empty()) {
    auto written = write_at(data, offset);
    if (!written) return std::unexpected(written.error());
    if (*written == 0) return std::unexpected(write_zero_error());
    data = data.subspan(*written);
    offset += *written;
  }
  return {};
}

template <class Consumer>
std::expected<std::uint64_t, OsError> File::read_all(std::size_t block_size, Consumer&& consume) {
  std::string block(block_size, '\0');
  return read_all(std::span<char>(block), std::forward<Consumer>(consume));
}

template <class Consumer>
std::expected<std::uint64_t, OsError> File::read_all(std::span<char> block, Consumer&& consume) {
  std::uint64_t total = 0;
  while (true) {
    auto got = read(block);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return total;
    total += *got;
    consume(std::span<const char>(block.data(), *got));
  }
}

// Creates the folder and every missing folder above it.
std::expected<void, OsError> create_directories(const std::string& path);

}  // namespace tolva::os
