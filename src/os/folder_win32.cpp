#include <windows.h>
#include <winternl.h>

#include <utility>

#include "os/folder.hpp"
#include "os/folder_handle_win32.hpp"
#include "os/text.hpp"
#include "os/win32_path.hpp"

namespace tolva::os {

Folder::~Folder() {
  if (handle_ != nullptr) CloseHandle(handle_);
}
Folder::Folder(Folder&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

std::expected<Folder, OsError> Folder::open(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  auto folder = open_folder_handle(*wide, /*follow_link=*/false);
  if (!folder) return std::unexpected(folder.error());
  return Folder(folder->release());
}

namespace {

// A file of the open folder, as File's own opens take it: the entry itself
// (a link fails), only a regular file.
std::expected<File, OsError> open_file_in(HANDLE folder, std::string_view name, ACCESS_MASK access, ULONG disposition) {
  const auto wide = plain_name(name);
  if (!wide) return std::unexpected(wide.error());
  auto entry = open_entry(folder, *wide, access | FILE_READ_ATTRIBUTES, FILE_NON_DIRECTORY_FILE, disposition);
  if (!entry) {
    if (entry.error() == static_cast<NTSTATUS>(0xC00000BAL)) return std::unexpected(not_a_file_error());  // a folder
    return std::unexpected(status_error(entry.error()));
  }
  const auto info = entry_info(entry->get());
  if (!info) return std::unexpected(info.error());
  if (info->link || GetFileType(entry->get()) != FILE_TYPE_DISK) return std::unexpected(not_a_file_error());
  return File::from_handle(entry->release());
}

}  // namespace

std::expected<Folder, OsError> Folder::open_folder(std::string_view name, bool create) const {
  const auto wide = plain_name(name);
  if (!wide) return std::unexpected(wide.error());
  auto entry = open_entry(handle_, *wide, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE,
                          FILE_DIRECTORY_FILE, create ? FILE_OPEN_IF : FILE_OPEN);
  if (!entry) return std::unexpected(status_error(entry.error()));
  const auto info = entry_info(entry->get());
  if (!info) return std::unexpected(info.error());
  if (info->link) return std::unexpected(error_from_code(kStoppedOnLink));
  if (!(info->attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(error_from_code(ERROR_DIRECTORY));
  return Folder(entry->release());
}

std::expected<File, OsError> Folder::create_new_file(std::string_view name) const {
  return open_file_in(handle_, name, FILE_GENERIC_WRITE, FILE_CREATE);
}

std::expected<File, OsError> Folder::open_file(std::string_view name, bool for_writing) const {
  // Read as well as written: a file made from a patch is written through a
  // view, which needs both.
  return open_file_in(handle_, name, for_writing ? FILE_GENERIC_READ | FILE_GENERIC_WRITE : FILE_GENERIC_READ,
                      FILE_OPEN);
}

std::expected<std::vector<FolderEntry>, OsError> Folder::list() const {
  auto names = names_in(handle_);
  if (!names) return std::unexpected(names.error());
  std::vector<FolderEntry> entries;
  entries.reserve(names->size());
  for (const std::wstring& wide : *names) {
    const std::u16string_view name(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
    if (auto valid = utf16_to_utf8(name)) {
      entries.push_back(FolderEntry{std::move(*valid), true});
    } else {
      entries.push_back(FolderEntry{utf16_to_utf8_lossy(name), false});
    }
  }
  return entries;
}

PathKind Folder::kind(std::string_view name) const {
  const auto wide = plain_name(name);
  if (!wide) return PathKind::Missing;
  const auto entry = open_entry(handle_, *wide, FILE_READ_ATTRIBUTES, 0);
  if (!entry) return PathKind::Missing;
  const auto info = entry_info(entry->get());
  if (!info || info->link) return info ? PathKind::Other : PathKind::Missing;
  return (info->attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

std::expected<void, OsError> Folder::rename(std::string_view from, std::string_view to) const {
  const auto wide_from = plain_name(from);
  const auto wide_to = plain_name(to);
  if (!wide_from || !wide_to) return std::unexpected(invalid_name_error());
  return rename_entry(handle_, *wide_from, *wide_to);
}

std::expected<void, OsError> Folder::remove(std::string_view name) const {
  const auto wide = plain_name(name);
  if (!wide) return std::unexpected(wide.error());
  return remove_entry(handle_, *wide);
}

std::expected<void, OsError> Folder::remove_empty(std::string_view name) const {
  const auto wide = plain_name(name);
  if (!wide) return std::unexpected(wide.error());
  const auto entry = open_entry(handle_, *wide, kRemoveAccess, FILE_DIRECTORY_FILE);
  if (!entry) return std::unexpected(status_error(entry.error()));
  const auto info = entry_info(entry->get());
  if (!info) return std::unexpected(info.error());
  if (info->link) return std::unexpected(error_from_code(kStoppedOnLink));
  return delete_by_handle(entry->get(), info->attributes);
}

std::expected<void, OsError> Folder::flush() const { return {}; }

}  // namespace tolva::os
