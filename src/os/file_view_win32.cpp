#include "os/file_view.hpp"

#include <windows.h>

namespace tolva::os {

void FileView::unmap() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  data_ = nullptr;
  length_ = 0;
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
