#include "os/file_view.hpp"

#include <windows.h>

#include <utility>

namespace tolva::os {

FileView::~FileView() { unmap(); }

FileView::FileView(FileView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}

FileView& FileView::operator=(FileView&& other) noexcept {
  if (this != &other) {
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

void FileView::unmap() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  data_ = nullptr;
  length_ = 0;
}

std::expected<FileView, OsError> FileView::for_reading(const File& file, std::uint64_t length) {
  return map(file, length, false);
}

std::expected<FileView, OsError> FileView::for_writing(const File& file, std::uint64_t length) {
  return map(file, length, true);
}

// The view keeps the mapping alive by itself: the mapping's handle goes at
// once. While mapped, the file can't be cut shorter by anyone.
std::expected<FileView, OsError> FileView::map(const File& file, std::uint64_t length, bool writable) {
  if (length == 0) return FileView();
  if (length > SIZE_MAX) return std::unexpected(error_from_code(ERROR_FILE_TOO_LARGE));
  HANDLE mapping = CreateFileMappingW(file.handle_, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                                      static_cast<DWORD>(length >> 32), static_cast<DWORD>(length), nullptr);
  if (mapping == nullptr) return std::unexpected(error_from_code(GetLastError()));
  void* data = MapViewOfFile(mapping, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(length));
  const DWORD error = GetLastError();
  CloseHandle(mapping);
  if (data == nullptr) return std::unexpected(error_from_code(error));
  return FileView(static_cast<char*>(data), static_cast<std::size_t>(length));
}

}  // namespace tolva::os
