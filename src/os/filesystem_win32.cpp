#include <windows.h>

#include "os/filesystem.hpp"
#include "os/text.hpp"
#include "os/win32_path.hpp"

namespace tolva::os {
namespace {

std::u16string_view as_u16(const wchar_t* text) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(text));
}

std::string from_wide(std::wstring_view text) {
  return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

OsError invalid_name() { return error_from_code(ERROR_INVALID_NAME); }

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

// A link's own attributes, set through a handle to the link itself:
// SetFileAttributesW might reach the link's target instead.
bool set_own_attributes(const std::wstring& path, DWORD attributes) {
  HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FILE_BASIC_INFO info{};  // zero times are left unchanged
  info.FileAttributes = attributes;
  const bool ok = SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info);
  CloseHandle(handle);
  return ok;
}

std::expected<void, OsError> remove_tree(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (is_not_found(code)) return {};
    return std::unexpected(error_from_code(code));
  }
  const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    DWORD writable = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (writable == 0) writable = FILE_ATTRIBUTE_NORMAL;
    // A failure here shows up as the deletion's own error below.
    if (link) {
      set_own_attributes(path, writable);
    } else {
      SetFileAttributesW(path.c_str(), writable);
    }
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A junction or folder link is removed as the link: never listed.
    if (!link) {
      // Names are gathered first: deleting while the search is open may skip some.
      std::vector<std::wstring> names;
      auto listed = for_each_name(path, [&](const WIN32_FIND_DATAW& entry) -> std::expected<void, OsError> {
        names.emplace_back(entry.cFileName);
        return {};
      });
      if (!listed && !is_not_found(listed.error().code)) return listed;
      const bool separated = path.ends_with(L'\\') || path.ends_with(L'/');
      for (const std::wstring& name : names) {
        auto removed = remove_tree(separated ? path + name : path + L"\\" + name);
        if (!removed) return removed;
      }
    }
    if (!RemoveDirectoryW(path.c_str())) {
      const DWORD code = GetLastError();
      if (!is_not_found(code)) return std::unexpected(error_from_code(code));
    }
    return {};
  }
  if (!DeleteFileW(path.c_str())) {
    const DWORD code = GetLastError();
    if (!is_not_found(code)) return std::unexpected(error_from_code(code));
  }
  return {};
}

}  // namespace

PathKind path_kind(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return PathKind::Missing;
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  return PathKind::File;
}

std::expected<std::vector<FolderEntry>, OsError> list_folder(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name());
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
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name());
  return remove_tree(*wide);
}

std::expected<void, OsError> remove_empty_folder(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name());
  if (!RemoveDirectoryW(wide->c_str())) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> remove_file(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name());
  if (!DeleteFileW(wide->c_str())) return std::unexpected(last_error());
  return {};
}

std::expected<void, OsError> rename_path(const std::string& from, const std::string& to) {
  const auto wide_from = win32_path(from);
  const auto wide_to = win32_path(to);
  if (!wide_from || !wide_to) return std::unexpected(invalid_name());
  if (!MoveFileExW(wide_from->c_str(), wide_to->c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return std::unexpected(last_error());
  }
  return {};
}

std::expected<void, OsError> copy_file(const std::string& from, const std::string& to) {
  const auto wide_from = win32_path(from);
  const auto wide_to = win32_path(to);
  if (!wide_from || !wide_to) return std::unexpected(invalid_name());
  if (!CopyFileW(wide_from->c_str(), wide_to->c_str(), FALSE)) return std::unexpected(last_error());
  return {};
}

std::expected<std::uint64_t, OsError> file_size(const std::string& path) {
  const auto wide = win32_path(path);
  if (!wide) return std::unexpected(invalid_name());
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) return std::unexpected(last_error());
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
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
  if (!text) return std::unexpected(invalid_name());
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
    default:
      return ErrorKind::Other;
  }
}

std::expected<void, OsError> create_folder_link(const std::string& link, const std::string& target) {
  const auto wide_link = win32_path(link);
  const auto wide_target = utf8_to_utf16(target);
  if (!wide_link || !wide_target) return std::unexpected(invalid_name());
  const std::wstring target_text(wide_target->begin(), wide_target->end());
  if (!CreateSymbolicLinkW(wide_link->c_str(), target_text.c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    return std::unexpected(last_error());
  }
  return {};
}

}  // namespace tolva::os
