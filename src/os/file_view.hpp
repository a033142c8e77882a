// A file's bytes mapped into memory, so that a large file is read or written
// in place in the page cache rather than copied into the process's own
// memory. The file must keep its length while the view lasts: a file this
// program made at its final length, or one it only reads.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "os/error.hpp"
#include "os/file.hpp"

namespace tolva::os {

class FileView {
 public:
  FileView() = default;
  ~FileView();
  FileView(FileView&& other) noexcept;
  FileView& operator=(FileView&& other) noexcept;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // The first `length` bytes of the file, which has at least that many; the
  // file was opened for reading, or for reading and writing. What is written
  // through a view reaches the file as it is written; the file's own flush
  // makes it durable once the view is gone.
  static std::expected<FileView, OsError> for_reading(const File& file, std::uint64_t length);
  static std::expected<FileView, OsError> for_writing(const File& file, std::uint64_t length);

  std::span<const char> bytes() const { return {data_, length_}; }
  std::span<char> writable_bytes() { return {data_, length_}; }

 private:
  FileView(char* data, std::size_t length) : data_(data), length_(length) {}
  static std::expected<FileView, OsError> map(const File& file, std::uint64_t length, bool writable);
  void unmap();

  char* data_ = nullptr;
  std::size_t length_ = 0;
};

}  // namespace tolva::os
