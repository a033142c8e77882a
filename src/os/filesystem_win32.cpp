/*
 * Carries out path operations with Win32 calls, turning UTF-8 paths into wide text on the way in
 * and wide results into UTF-8 on the way out. Text results of unknown length are fetched in a loop
 * that grows the buffer until it fits. Errors keep their Windows code until error_kind sorts it;
 * removal relies on that sorting itself, to count an entry whose parent folder is missing as
 * already removed.
 */
#include <windows.h>

#include <cstdio>

#include "os/filesystem.hpp"
#include "os/folder_handle_win32.hpp"
#include "os/handle_win32.hpp"
#include "os/path.hpp"
#include "os/text.hpp"
#include "os/wide_text_win32.hpp"
#include "os/win32_path.hpp"

namespace tolva::os {
namespace {

// wchar_t is 16 bits wide on Windows, so the units are the same. Nothing is copied: the view is
// good only while the buffer is, and in a listing the next FindNextFileW overwrites it.
std::u16string_view as_u16(const wchar_t* text) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(text));
}

// The terminator checks let names such as ".git" and "..." through as real entries, and each test
// reads a character only if the one before it wasn't the end.
bool is_dot_name(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool is_not_found(DWORD code) { return error_kind(OsError{code, {}}) == ErrorKind::NotFound; }

// Calls visit with every name in the folder except "." and "..". An empty
// drive root answers "file not found" to FindFirstFileW, which is no error.
template <class Visit>
std::expected<void, OsError> for_each_name(const std::wstring& folder, Visit&& visit) {
  std::wstring pattern = folder;
  // "C:\dir" becomes "C:\dir\*", while "C:\" becomes "C:\*" without a doubled separator.
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern.push_back(L'\\');
  pattern.push_back(L'*');
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) {
      // The code alone doesn't prove an empty folder, so only a path that really is a folder turns
      // it into an empty listing.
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
  // Read before FindClose, which may change the last error. If visit stopped the loop, the last
  // error says nothing about the listing; the end-of-list code stands in for it, so that visit's
  // own error is returned.
  const DWORD code = result ? GetLastError() : ERROR_NO_MORE_FILES;
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) return std::unexpected(error_from_code(code));
  return result;
}

}  // namespace

// Only a name-surrogate reparse point (a symbolic link, a junction) is a
// link; others (cloud-file placeholders, deduplicated files) are the files
// and folders they look like, as deletion treats them.
PathKind path_kind(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return PathKind::Missing;
  // Backup semantics are what lets CreateFileW open a folder, and the reparse flag opens a link
  // itself. With attribute access only, a file that others hold without sharing can still be
  // looked at.
  const Handle entry(CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  // Any failed open, denied access included, reads as Missing, as PathKind has no value for an
  // error.
  if (!entry) return PathKind::Missing;
  const auto info = entry_info(entry.get());
  if (!info) return PathKind::Missing;
  // Tested before the attributes, because a link to a folder carries the directory attribute too
  // and would pass for a folder.
  if (info->link) return PathKind::Other;
  return (info->attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

std::expected<std::string, OsError> folder_identity(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  // Without the reparse flag a link is followed, so a folder and a junction to it give the same
  // text.
  const Handle folder(CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) return std::unexpected(last_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(folder.get(), &info)) return std::unexpected(last_error());
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(error_from_code(ERROR_DIRECTORY));
  char text[64];
  // The low half is padded to eight digits so that the halves can't run together: high 1 with low
  // 0x23 gives 100000023, but unpadded it would be 123, the same as high 0x12 with low 3.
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
      // An unpaired surrogate has no UTF-8 form. The entry is still listed, but flagged, because
      // its replaced text may not lead back to it.
      entries.push_back(FolderEntry{utf16_to_utf8_lossy(name), false});
    }
    return {};
  });
  if (!listed) return std::unexpected(listed.error());
  return entries;
}

std::expected<void, OsError> remove_path(const std::string& path) {
  const std::string parent(parent_folder(path));
  // A bare name is refused here, as it gives no parent folder to open.
  if (parent.empty()) return std::unexpected(invalid_name_error());
  const auto name = plain_name(last_component(path));
  if (!name) return std::unexpected(name.error());
  const auto wide_parent = win32_path(parent);
  if (!wide_parent) return std::unexpected(invalid_name_error());
  // Following links applies to the parent alone; the entry is then named within this handle, so
  // its path isn't resolved a second time.
  const auto folder = open_folder_handle(*wide_parent, /*follow_link=*/true);
  if (!folder) {
    // With the parent missing, or a file in its place, the entry can't exist. ERROR_DIRECTORY has
    // a test of its own because error_kind doesn't count it as NotFound.
    if (is_not_found(folder.error().code) || folder.error().code == ERROR_DIRECTORY) return {};
    return std::unexpected(folder.error());
  }
  return remove_entry(folder->get(), *name);
}

bool is_deletable_now(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return false;
  const Handle handle(CreateFileW(wide->c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // A missing file counts as deletable, but a missing folder on the way, ERROR_PATH_NOT_FOUND,
  // doesn't. The answer holds for this moment only, since the handle closes on return.
  return handle || GetLastError() == ERROR_FILE_NOT_FOUND;
}

std::expected<void, OsError> remove_empty_folder(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  // A junction is removed as the link; the contents of its target stay.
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
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy and a
  // delete. MOVEFILE_WRITE_THROUGH delays the return until the move is on disk.
  if (!MoveFileExW(wide_from->c_str(), wide_to->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return std::unexpected(last_error());
  }
  return {};
}

std::expected<void, OsError> copy_file(const std::string& from, const std::string& to) {
  const auto wide_from = win32_path(from);
  const auto wide_to = win32_path(to);
  if (!wide_from || !wide_to) return std::unexpected(invalid_name_error());
  // FALSE allows an existing target to be overwritten, though a hidden or read-only one still
  // fails with ERROR_ACCESS_DENIED.
  if (!CopyFileW(wide_from->c_str(), wide_to->c_str(), FALSE)) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> copy_to_new_file(const std::string& from, const std::string& to) {
  const auto wide_from = win32_path(from);
  const auto wide_to = win32_path(to);
  if (!wide_from || !wide_to) return std::unexpected(invalid_name_error());
  // With TRUE the system itself refuses an existing target, which leaves no gap between a check
  // and the copy.
  if (!CopyFileW(wide_from->c_str(), wide_to->c_str(), TRUE)) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> create_new_folder(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  // Without security attributes the folder inherits its access list from the parent.
  if (!CreateDirectoryW(wide->c_str(), nullptr)) return std::unexpected(last_error());
  return {};
}

std::expected<std::uint64_t, OsError> file_size(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name_error());
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) return std::unexpected(last_error());
  // High 1 and low 5 make 4294967301. The high half is widened first, as shifting a 32-bit value
  // by 32 is undefined.
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

std::expected<std::uint64_t, OsError> free_space(const std::string& folder) {
  const auto wide = win32_path(folder);
  if (!wide) return std::unexpected(invalid_name_error());
  ULARGE_INTEGER available{};
  // The figure asked for is what this caller may use; the last null skips the volume's total of
  // free bytes, which can be larger under quotas.
  if (!GetDiskFreeSpaceExW(wide->c_str(), &available, nullptr, nullptr)) return std::unexpected(last_error());
  return available.QuadPart;
}

std::optional<std::string> final_path(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::nullopt;
  // No access is asked for: resolving the name needs none, and a file that
  // others hold open without sharing still resolves.
  const Handle handle(CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::nullopt;
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = 0;
  while (true) {
    length = GetFinalPathNameByHandleW(handle.get(), resolved.data(), static_cast<DWORD>(resolved.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // A failure gives 0, which passes this test as well and is dealt with after the loop.
    if (length < resolved.size()) break;
    resolved.resize(length);  // too small: length is the size needed, zero included
  }
  if (length == 0) return std::nullopt;
  resolved.resize(length);
  std::wstring_view view = resolved;
  // "\\?\UNC\server\share" loses 8 characters and gets two backslashes back, giving
  // "\\server\share"; "\\?\C:\dir" loses 4 and becomes "C:\dir". The longer prefix is tested first
  // because the shorter one matches both.
  if (view.starts_with(L"\\\\?\\UNC\\")) {
    return "\\\\" + wide_to_utf8_lossy(view.substr(8));
  }
  if (view.starts_with(L"\\\\?\\")) view.remove_prefix(4);
  return wide_to_utf8_lossy(view);
}

std::expected<std::string, OsError> full_path_name(const std::string& path) {
  // The plain form, not the long-path one: "\\?\" would switch the
  // resolution of "." and ".." off.
  const auto wide = utf8_to_utf16(path);
  if (!wide) return std::unexpected(invalid_name_error());
  const std::wstring input(wide->begin(), wide->end());
  std::wstring full(MAX_PATH, L'\0');
  // A relative path depends on the current folder, which may change between two calls, so the size
  // is checked anew in each round.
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
  // A result with an unpaired surrogate is an error here, where final_path replaces what it can't
  // convert.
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
    // The length already counts the terminator here; the extra character is only spare room.
    folder.resize(length + 1);
  }
  const auto text = utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(folder.data()), folder.size()));
  if (!text) return std::unexpected(invalid_name_error());
  return *text;
}

// Looks at the code alone, and codes not listed fall to Other. Through is_not_found, a code added
// to the NotFound group also makes remove_path report success when opening the parent fails with
// it.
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
  // Converted as it stands and not through win32_path, so a relative target is stored as relative
  // and counts from the link's folder.
  const auto wide_target = utf8_to_utf16(target);
  if (!wide_link || !wide_target) return std::unexpected(invalid_name_error());
  const std::wstring target_text(wide_target->begin(), wide_target->end());
  // The system doesn't check what the target is, so the directory flag has to say it; a link made
  // as a file link couldn't be entered as a folder. The other flag lets a user without the
  // privilege create links where developer mode is on.
  if (!CreateSymbolicLinkW(wide_link->c_str(), target_text.c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    return std::unexpected(last_error());
  }
  return {};
}

}  // namespace tolva::os
