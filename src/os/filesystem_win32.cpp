#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "os/filesystem.hpp"
#include "os/file.hpp"
#include "os/folder.hpp"
#include "os/folder_access.hpp"
#include "os/normalize_path.hpp"
#include "os/path.hpp"
#include "os/text.hpp"
#include "os/thread_storage.hpp"
#include "os/win32_path.hpp"

namespace tolva::os {
namespace {

std::u16string_view as_u16(const wchar_t* text) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(text));
}

std::string from_wide(std::wstring_view text) {
  return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// ERROR_STOPPED_ON_SYMLINK, which the toolchain's headers lack.
constexpr DWORD kStoppedOnLink = 681;

bool is_dot_name(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool is_not_found(DWORD code) { return error_kind(OsError{code, {}}) == ErrorKind::NotFound; }

// Calls visit with every name in the folder except "." and "..". An empty
// drive root answers "file not found" to FindFirstFileW, which is no error.
template <class Visit>
std::expected<void, OsError> for_each_name(const std::wstring& folder, Visit&& visit) {
  std::wstring pattern = folder;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern.push_back(L'\\');
  pattern.push_back(L'*');
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) {
      const DWORD attributes = GetFileAttributesW(folder.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    }
    return std::unexpected(error_from_code(code));
  }
  std::expected<void, OsError> result;
  do {
    if (!is_dot_name(data.cFileName)) {
      result = visit(data);
      if (!result) break;
    }
  } while (FindNextFileW(find, &data));
  const DWORD code = result ? GetLastError() : ERROR_NO_MORE_FILES;
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) return std::unexpected(error_from_code(code));
  return result;
}

// Opening an entry relative to an open folder exists only in the native
// API; ntdll is in every process, so it is looked up rather than linked.
using NtCreateFileFunction = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                              PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtSetInformationFileFunction = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
using RtlNtStatusToDosErrorFunction = ULONG(NTAPI*)(NTSTATUS);

struct NativeApi {
  NtCreateFileFunction create_file = nullptr;
  NtSetInformationFileFunction set_information = nullptr;
  RtlNtStatusToDosErrorFunction status_to_error = nullptr;
};

const NativeApi& native_api() {
  static const NativeApi api = [] {
    NativeApi found;
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
      found.create_file = reinterpret_cast<NtCreateFileFunction>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
      found.set_information = reinterpret_cast<NtSetInformationFileFunction>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetInformationFile")));
      found.status_to_error = reinterpret_cast<RtlNtStatusToDosErrorFunction>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    }
    return found;
  }();
  return api;
}

OsError status_error(NTSTATUS status) {
  const NativeApi& api = native_api();
  return error_from_code(api.status_to_error ? api.status_to_error(status) : ERROR_GEN_FAILURE);
}

constexpr ULONG kFileRenameInformation = 10;
constexpr NTSTATUS kNotADirectory = static_cast<NTSTATUS>(0xC0000103L);

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, nullptr); }

 private:
  HANDLE handle_ = nullptr;
};

// One name, no separators: a name must never lead out of its folder.
bool is_plain_name(std::wstring_view name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

// Opens the entry itself (a link as the link) relative to the open folder.
std::expected<Handle, NTSTATUS> open_entry(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG options,
                                           ULONG disposition = FILE_OPEN) {
  const NativeApi& api = native_api();
  if (api.create_file == nullptr) return std::unexpected(static_cast<NTSTATUS>(0xC0000002L));  // not implemented
  UNICODE_STRING text;
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status = api.create_file(
      &handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr,
      0);
  if (status < 0) return std::unexpected(status);
  return Handle(handle);
}

struct EntryInfo {
  DWORD attributes = 0;
  bool link = false;  // a symbolic link or junction: a name that stands for another
};

std::expected<EntryInfo, OsError> entry_info(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    return std::unexpected(last_error());
  }
  const bool reparse = tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
  return EntryInfo{tag.FileAttributes, reparse && IsReparseTagNameSurrogate(tag.ReparseTag)};
}

std::expected<void, OsError> delete_by_handle(HANDLE handle, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};  // zero times are left unchanged
    basic.FileAttributes = (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) ?: FILE_ATTRIBUTE_NORMAL;
    // A failure shows up as the deletion's own error below.
    SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
    return std::unexpected(last_error());
  }
  return {};
}

// Every name in an open folder, through its handle.
std::expected<std::vector<std::wstring>, OsError> names_in(HANDLE folder) {
  std::vector<std::wstring> names;
  using Buffer = unsigned char[64 * 1024];
  alignas(8) static TOLVA_THREAD_LOCAL(Buffer, buffer);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (true) {
    if (!GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
      const DWORD code = GetLastError();
      if (code == ERROR_NO_MORE_FILES) return names;
      return std::unexpected(error_from_code(code));
    }
    kind = FileIdBothDirectoryInfo;
    for (std::size_t offset = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + offset);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.emplace_back(name);
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
  }
}

constexpr ACCESS_MASK kRemoveAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// Opens the entry of the open folder for deletion: a folder (not a link) to
// list as well, anything else as itself.
std::expected<Handle, NTSTATUS> open_for_removal(HANDLE parent, std::wstring_view name) {
  auto entry = open_entry(parent, name, kRemoveAccess | FILE_LIST_DIRECTORY, FILE_DIRECTORY_FILE);
  if (!entry && entry.error() == kNotADirectory) entry = open_entry(parent, name, kRemoveAccess, FILE_NON_DIRECTORY_FILE);
  return entry;
}

// Deletes the entry of the open folder: a link as the link, a folder after
// its contents. Each level is opened relative to the one above, by handle,
// so a folder swapped for a junction meanwhile can't send the deletion
// anywhere else. Depth-first without recursion, so that no depth of folders
// can exhaust the stack; the handles of the folders on the way down stay open
// (Windows allows millions).
std::expected<void, OsError> remove_entry(HANDLE parent, std::wstring_view name) {
  struct Level {
    Handle handle;
    DWORD attributes;
    std::vector<std::wstring> pending;  // entries still to go, for a folder
  };
  // Opens one entry onto the stack; false when it is already gone.
  std::vector<Level> levels;
  const auto push = [&](HANDLE folder, std::wstring_view entry_name) -> std::expected<bool, OsError> {
    auto entry = open_for_removal(folder, entry_name);
    if (!entry) {
      const OsError error = status_error(entry.error());
      if (is_not_found(error.code)) return false;
      return std::unexpected(error);
    }
    const auto info = entry_info(entry->get());
    if (!info) return std::unexpected(info.error());
    std::vector<std::wstring> names;
    if ((info->attributes & FILE_ATTRIBUTE_DIRECTORY) && !info->link) {
      auto listed = names_in(entry->get());
      if (!listed) return std::unexpected(listed.error());
      names = std::move(*listed);
    }
    levels.push_back(Level{std::move(*entry), info->attributes, std::move(names)});
    return true;
  };
  auto pushed = push(parent, name);
  if (!pushed) return std::unexpected(pushed.error());
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.pending.empty()) {
      // Empty now (or never a folder): its deletion completes when its
      // handle closes, before the folder above is deleted in turn.
      auto deleted = delete_by_handle(level.handle.get(), level.attributes);
      levels.pop_back();
      if (!deleted) return deleted;
      continue;
    }
    const std::wstring child = std::move(level.pending.back());
    level.pending.pop_back();
    if (auto opened = push(level.handle.get(), child); !opened) return std::unexpected(opened.error());
  }
  return {};
}

// An open folder handle, following links only when asked (for the folder a
// path lies in, which is the caller's business).
std::expected<Handle, OsError> open_folder_handle(const std::wstring& path, bool follow_link) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  Handle folder(handle);
  const auto info = entry_info(handle);
  if (!info) return std::unexpected(info.error());
  if (info->link) return std::unexpected(error_from_code(kStoppedOnLink));
  if (!(info->attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(error_from_code(ERROR_DIRECTORY));
  return folder;
}

std::expected<std::wstring, OsError> plain_name(std::string_view name) {
  const auto wide = utf8_to_utf16(name);
  if (!wide) return std::unexpected(invalid_name_error());
  std::wstring result(wide->begin(), wide->end());
  if (!is_plain_name(result)) return std::unexpected(invalid_name_error());
  return result;
}

}  // namespace

// Only a name-surrogate reparse point (a symbolic link, a junction) is a
// link; others (cloud-file placeholders, deduplicated files) are the files
// and folders they look like, as deletion treats them.
PathKind path_kind(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return PathKind::Missing;
  const Handle entry(CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (entry.get() == INVALID_HANDLE_VALUE) return PathKind::Missing;
  const auto info = entry_info(entry.get());
  if (!info) return PathKind::Missing;
  if (info->link) return PathKind::Other;
  return (info->attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

std::expected<std::string, OsError> folder_identity(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  const Handle folder(CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (folder.get() == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder.get(), &info)) return std::unexpected(last_error());
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(error_from_code(ERROR_DIRECTORY));
  char text[64];
  std::snprintf(text, sizeof text, "%lx-%lx%08lx", static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
  return std::string(text);
}

std::expected<std::vector<FolderEntry>, OsError> list_folder(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  std::vector<FolderEntry> entries;
  auto listed = for_each_name(*wide, [&](const WIN32_FIND_DATAW& entry) -> std::expected<void, OsError> {
    const std::u16string_view name = as_u16(entry.cFileName);
    if (auto valid = utf16_to_utf8(name)) {
      entries.push_back(FolderEntry{std::move(*valid), true});
    } else {
      entries.push_back(FolderEntry{utf16_to_utf8_lossy(name), false});
    }
    return {};
  });
  if (!listed) return std::unexpected(listed.error());
  return entries;
}

std::expected<void, OsError> remove_path(const std::string& path) {
  const std::string parent(parent_folder(path));
  if (parent.empty()) return std::unexpected(invalid_name_error());
  const auto name = plain_name(last_component(path));
  if (!name) return std::unexpected(name.error());
  const auto wide_parent = win32_path(parent);
  if (!wide_parent) return std::unexpected(invalid_name_error());
  const auto folder = open_folder_handle(*wide_parent, /*follow_link=*/true);
  if (!folder) {
    if (is_not_found(folder.error().code) || folder.error().code == ERROR_DIRECTORY) return {};
    return std::unexpected(folder.error());
  }
  return remove_entry(folder->get(), *name);
}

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
  const auto entry = open_entry(handle_, *wide_from, DELETE, 0);
  if (!entry) return std::unexpected(status_error(entry.error()));
  // The new name is given relative to this folder's handle, never as a path.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + wide_to->size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = handle_;
  rename->FileNameLength = static_cast<DWORD>(wide_to->size() * sizeof(wchar_t));
  std::copy(wide_to->begin(), wide_to->end(), rename->FileName);
  const NativeApi& api = native_api();
  if (api.set_information == nullptr) return std::unexpected(error_from_code(ERROR_CALL_NOT_IMPLEMENTED));
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = api.set_information(entry->get(), &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                              kFileRenameInformation);
  if (status < 0) return std::unexpected(status_error(status));
  return {};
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

bool is_deletable_now(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return false;
  HANDLE handle = CreateFileW(wide->c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  CloseHandle(handle);
  return true;
}

std::expected<void, OsError> remove_empty_folder(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  if (!RemoveDirectoryW(wide->c_str())) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> remove_file(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  if (!DeleteFileW(wide->c_str())) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> rename_path(const std::string& from, const std::string& to) {
  const auto wide_from = win32_path(from);
  const auto wide_to = win32_path(to);
  if (!wide_from || !wide_to) return std::unexpected(invalid_name_error());
  if (!MoveFileExW(wide_from->c_str(), wide_to->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return std::unexpected(last_error());
  }
  return {};
}

std::expected<void, OsError> copy_file(const std::string& from, const std::string& to) {
  const auto wide_from = win32_path(from);
  const auto wide_to = win32_path(to);
  if (!wide_from || !wide_to) return std::unexpected(invalid_name_error());
  if (!CopyFileW(wide_from->c_str(), wide_to->c_str(), FALSE)) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> copy_to_new_file(const std::string& from, const std::string& to) {
  const auto wide_from = win32_path(from);
  const auto wide_to = win32_path(to);
  if (!wide_from || !wide_to) return std::unexpected(invalid_name_error());
  if (!CopyFileW(wide_from->c_str(), wide_to->c_str(), TRUE)) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> create_new_folder(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  if (!CreateDirectoryW(wide->c_str(), nullptr)) return std::unexpected(last_error());
  return {};
}

std::expected<std::uint64_t, OsError> file_size(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) return std::unexpected(last_error());
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

std::expected<std::uint64_t, OsError> free_space(const std::string& folder) {
  const auto wide = win32_path(folder);
  if (!wide) return std::unexpected(invalid_name_error());
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(wide->c_str(), &available, nullptr, nullptr)) return std::unexpected(last_error());
  return available.QuadPart;
}

std::optional<std::string> final_path(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::nullopt;
  // No access is asked for: resolving the name needs none, and a file that
  // others hold open without sharing still resolves.
  HANDLE handle = CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = 0;
  while (true) {
    length = GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length < resolved.size()) break;
    resolved.resize(length);  // too small: length is the size needed, zero included
  }
  CloseHandle(handle);
  if (length == 0) return std::nullopt;
  resolved.resize(length);
  std::wstring_view view = resolved;
  if (view.starts_with(L"\\\\?\\UNC\\")) {
    return "\\\\" + from_wide(view.substr(8));
  }
  if (view.starts_with(L"\\\\?\\")) view.remove_prefix(4);
  return from_wide(view);
}

namespace {

// This process's user as a security identifier in text form ("S-1-5-21-…").
std::expected<std::wstring, OsError> own_user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::unexpected(last_error());
  Handle held(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    return std::unexpected(last_error());
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return std::unexpected(last_error());
  }
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

constexpr std::wstring_view kSystemSid = L"S-1-5-18";
constexpr std::wstring_view kAdministratorsSid = L"S-1-5-32-544";
// Whoever creates a file inside: that is this user.
constexpr std::wstring_view kCreatorOwnerSid = L"S-1-3-0";

// Any right that lets its holder put, change or remove something there.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                      FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

}  // namespace

std::expected<bool, OsError> create_private_folder(const std::string& path) {
  // Each missing parent is made as privately as the folder: one that inherits
  // a second drive's "every signed-in user may modify" would let others swap
  // the folder below it.
  if (const std::string parent(parent_folder(path));
      parent.size() > root_length(parent) && path_kind(parent) == PathKind::Missing) {
    if (auto made = create_private_folder(parent); !made) return std::unexpected(made.error());
  }
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  const auto user = own_user_sid();
  if (!user) return std::unexpected(user.error());
  // Protected: nothing is inherited from the folder above, which on a second
  // drive or at C:\ lets every signed-in user change what is created in it.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + *user + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return std::unexpected(last_error());
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const bool made = CreateDirectoryW(wide->c_str(), &attributes);
  const DWORD code = made ? ERROR_SUCCESS : GetLastError();
  LocalFree(descriptor);
  if (made) return true;
  if (code != ERROR_ALREADY_EXISTS) return std::unexpected(error_from_code(code));
  const DWORD kind = GetFileAttributesW(wide->c_str());
  if (kind == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_error());
  if (!(kind & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(error_from_code(ERROR_DIRECTORY));
  return false;
}

std::expected<std::vector<std::string>, OsError> other_writers(const std::string& path) {
  const auto wide = utf8_to_utf16(path);
  if (!wide) return std::unexpected(invalid_name_error());
  const std::wstring name(wide->begin(), wide->end());
  const auto user = own_user_sid();
  if (!user) return std::unexpected(user.error());
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                           &dacl, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return std::unexpected(error_from_code(code));
  std::vector<std::string> writers;
  if (dacl == nullptr) {
    writers.emplace_back("S-1-1-0");  // no access list at all: everyone may do anything
  } else {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace)) continue;
      const auto* header = static_cast<const ACE_HEADER*>(ace);
      if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      if (!(allowed->Mask & kChangeRights)) continue;
      wchar_t* text = nullptr;
      if (!ConvertSidToStringSidW(const_cast<DWORD*>(&allowed->SidStart), &text)) continue;
      const std::wstring sid(text);
      LocalFree(text);
      if (sid == *user || sid == kSystemSid || sid == kAdministratorsSid || sid == kCreatorOwnerSid) continue;
      writers.push_back(from_wide(sid));
    }
  }
  LocalFree(descriptor);
  return writers;
}

namespace {

constexpr std::wstring_view kTrustedInstallerSid = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::wstring sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  std::wstring result(text);
  LocalFree(text);
  return result;
}

// Another user may rename or remove what the folder holds, rename the folder
// itself (not a root, which can't be), or change who may.
bool others_can_change(const std::string& folder, const std::wstring& user, bool is_root) {
  const auto wide = utf8_to_utf16(folder);
  if (!wide) return false;
  const std::wstring name(wide->begin(), wide->end());
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const auto trusted = [&](const std::wstring& sid) {
    return sid == user || sid == kSystemSid || sid == kAdministratorsSid || sid == kTrustedInstallerSid ||
           sid == kCreatorOwnerSid;
  };
  ACCESS_MASK swap_rights = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
  if (!is_root) swap_rights |= DELETE;
  // An owner may always rewrite the access list.
  bool changeable = owner != nullptr && !trusted(sid_text(owner));
  if (dacl == nullptr) changeable = true;
  for (DWORD i = 0; dacl != nullptr && !changeable && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // Inherit-only entries are for what is created inside, not the folder.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if (!(allowed->Mask & swap_rights)) continue;
    if (!trusted(sid_text(const_cast<DWORD*>(&allowed->SidStart)))) changeable = true;
  }
  LocalFree(descriptor);
  return changeable;
}

std::optional<std::string> first_changeable_parent(const std::string& path, const std::wstring& user) {
  if (!normalize_path(path).absolute) return std::nullopt;
  for (std::string folder(parent_folder(path)); !folder.empty(); folder = std::string(parent_folder(folder))) {
    if (others_can_change(folder, user, folder.size() == root_length(folder))) return folder;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parent_others_can_change(const std::string& path) {
  if (!normalize_path(path).absolute) return std::nullopt;
  const auto user = own_user_sid();
  if (!user) return std::nullopt;
  if (auto spelled = first_changeable_parent(path, *user)) return spelled;
  // The folders that junctions and links on the way lead to, from the folder
  // (or the nearest parent of it that exists).
  std::string existing = path;
  while (path_kind(existing) == PathKind::Missing && !parent_folder(existing).empty()) {
    existing = std::string(parent_folder(existing));
  }
  const auto resolved = final_path(existing);
  if (!resolved) return std::nullopt;
  if (existing != path && others_can_change(*resolved, *user, resolved->size() == root_length(*resolved))) {
    return *resolved;
  }
  return first_changeable_parent(*resolved, *user);
}

std::expected<std::string, OsError> full_path_name(const std::string& path) {
  // The plain form, not the long-path one: "\\?\" would switch the
  // resolution of "." and ".." off.
  const auto wide = utf8_to_utf16(path);
  if (!wide) return std::unexpected(invalid_name_error());
  const std::wstring input(wide->begin(), wide->end());
  std::wstring full(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetFullPathNameW(input.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::unexpected(last_error());
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // too small: length is the size needed, zero included
  }
  const auto text = utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(full.data()), full.size()));
  if (!text) return std::unexpected(invalid_name_error());
  return *text;
}

std::expected<std::string, OsError> temp_folder() {
  std::wstring folder(MAX_PATH + 1, L'\0');
  while (true) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0) return std::unexpected(last_error());
    if (length < folder.size()) {
      folder.resize(length);
      break;
    }
    folder.resize(length + 1);
  }
  const auto text = utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(folder.data()), folder.size()));
  if (!text) return std::unexpected(invalid_name_error());
  return *text;
}

ErrorKind error_kind(const OsError& error) {
  switch (error.code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ErrorKind::NotFound;
    case ERROR_ACCESS_DENIED:
      return ErrorKind::AccessDenied;
    case ERROR_WRITE_PROTECT:
      return ErrorKind::ReadOnlyVolume;
    case ERROR_DIR_NOT_EMPTY:
      return ErrorKind::FolderNotEmpty;
    case ERROR_SHARING_VIOLATION:
      return ErrorKind::SharingViolation;
    case ERROR_LOCK_VIOLATION:
      return ErrorKind::LockViolation;
    case kStoppedOnLink:
      return ErrorKind::Link;
    default:
      return ErrorKind::Other;
  }
}

std::expected<void, OsError> create_folder_link(const std::string& link, const std::string& target) {
  const auto wide_link = win32_path(link);
  const auto wide_target = utf8_to_utf16(target);
  if (!wide_link || !wide_target) return std::unexpected(invalid_name_error());
  const std::wstring target_text(wide_target->begin(), wide_target->end());
  if (!CreateSymbolicLinkW(wide_link->c_str(), target_text.c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    return std::unexpected(last_error());
  }
  return {};
}

}  // namespace tolva::os
