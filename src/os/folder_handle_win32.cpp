#include "os/folder_handle_win32.hpp"

#include <algorithm>
#include <utility>

#include "os/filesystem.hpp"
#include "os/text.hpp"
#include "os/thread_storage.hpp"

namespace tolva::os {
namespace {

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

constexpr ULONG kFileRenameInformation = 10;
constexpr NTSTATUS kNotADirectory = static_cast<NTSTATUS>(0xC0000103L);

bool is_not_found(DWORD code) { return error_kind(OsError{code, {}}) == ErrorKind::NotFound; }

// One name, no separators: a name must never lead out of its folder.
bool is_plain_name(std::wstring_view name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

// Opens the entry of the open folder for deletion: a folder (not a link) to
// list as well, anything else as itself.
std::expected<Handle, NTSTATUS> open_for_removal(HANDLE parent, std::wstring_view name) {
  auto entry = open_entry(parent, name, kRemoveAccess | FILE_LIST_DIRECTORY, FILE_DIRECTORY_FILE);
  if (!entry && entry.error() == kNotADirectory) entry = open_entry(parent, name, kRemoveAccess, FILE_NON_DIRECTORY_FILE);
  return entry;
}

}  // namespace

OsError status_error(NTSTATUS status) {
  const NativeApi& api = native_api();
  return error_from_code(api.status_to_error ? api.status_to_error(status) : ERROR_GEN_FAILURE);
}

std::expected<std::wstring, OsError> plain_name(std::string_view name) {
  const auto wide = utf8_to_utf16(name);
  if (!wide) return std::unexpected(invalid_name_error());
  std::wstring result(wide->begin(), wide->end());
  if (!is_plain_name(result)) return std::unexpected(invalid_name_error());
  return result;
}

// Opens the entry itself (a link as the link) relative to the open folder.
std::expected<Handle, NTSTATUS> open_entry(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG options,
                                           ULONG disposition) {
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

std::expected<void, OsError> rename_entry(HANDLE folder, std::wstring_view from, std::wstring_view to) {
  const auto entry = open_entry(folder, from, DELETE, 0);
  if (!entry) return std::unexpected(status_error(entry.error()));
  // The new name is given relative to the folder's handle, never as a path.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  std::copy(to.begin(), to.end(), rename->FileName);
  const NativeApi& api = native_api();
  if (api.set_information == nullptr) return std::unexpected(error_from_code(ERROR_CALL_NOT_IMPLEMENTED));
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = api.set_information(entry->get(), &io, buffer.data(), static_cast<ULONG>(buffer.size()),
                                              kFileRenameInformation);
  if (status < 0) return std::unexpected(status_error(status));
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

}  // namespace tolva::os
