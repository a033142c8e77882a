/*
 * Gives each mapping a single owner: a move empties its source, so unmap runs once for it, and
 * both factories share map, differing only in the writable flag.
 */
#include "os/file_view.hpp"

#include <utility>

namespace tolva::os {

FileView::~FileView() { unmap(); }

FileView::FileView(FileView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}

FileView& FileView::operator=(FileView&& other) noexcept {
  if (this != &other) {
    // Must precede the assignments, which overwrite the only record of the old mapping.
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

std::expected<FileView, OsError> FileView::for_reading(const File& file, std::uint64_t length) {
  return map(file, length, false);
}

std::expected<FileView, OsError> FileView::for_writing(const File& file, std::uint64_t length) {
  return map(file, length, true);
}

}  // namespace tolva::os
