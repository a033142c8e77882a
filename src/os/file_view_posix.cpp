/*
 * Maps the first length bytes of an open file as a shared view, so writes reach the file, and
 * unmaps them again.
 */
#include "os/file_view.hpp"

#include <sys/mman.h>

#include <cerrno>

namespace tolva::os {

void FileView::unmap() {
  if (data_ != nullptr) ::munmap(data_, length_);
  data_ = nullptr;
  length_ = 0;
}

std::expected<FileView, OsError> FileView::map(const File& file, std::uint64_t length, bool writable) {
  // mmap refuses a length of zero with EINVAL, so an empty file gets an empty view.
  if (length == 0) return FileView();
  if (length > SIZE_MAX) return std::unexpected(error_from_code(EFBIG));
  void* data = ::mmap(nullptr, static_cast<std::size_t>(length), writable ? PROT_READ | PROT_WRITE : PROT_READ,
                      MAP_SHARED, file.fd_, 0);
  if (data == MAP_FAILED) return std::unexpected(error_from_code(errno));
  return FileView(static_cast<char*>(data), static_cast<std::size_t>(length));
}

}  // namespace tolva::os
