// Entries of a folder held open by handle, opened, renamed and deleted
// relative to it through the native API: what Folder and remove_path share.
// Windows builds only.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "os/error.hpp"
#include "os/handle_win32.hpp"

namespace tolva::os {

// ERROR_STOPPED_ON_SYMLINK, which the toolchain's headers lack.
inline constexpr DWORD kStoppedOnLink = 681;

inline constexpr ACCESS_MASK kRemoveAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// The Win32 error a native status stands for.
OsError status_error(NTSTATUS status);

// The name in UTF-16 when it is one name with no separators, which can never
// lead out of its folder.
std::expected<std::wstring, OsError> plain_name(std::string_view name);

// Opens the entry itself (a link as the link) relative to the open folder.
std::expected<Handle, NTSTATUS> open_entry(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG options,
                                           ULONG disposition = FILE_OPEN);

struct EntryInfo {
  DWORD attributes = 0;
  bool link = false;  // a symbolic link or junction: a name that stands for another
};
std::expected<EntryInfo, OsError> entry_info(HANDLE handle);

// Deletes the open entry (read-only or not) once its handle closes.
std::expected<void, OsError> delete_by_handle(HANDLE handle, DWORD attributes);

// Every name in an open folder, through its handle, without "." and "..".
std::expected<std::vector<std::wstring>, OsError> names_in(HANDLE folder);

// Deletes the entry of the open folder: a link as the link, a folder with
// everything in it, never following a link. A missing entry counts as removed.
std::expected<void, OsError> remove_entry(HANDLE parent, std::wstring_view name);

// Renames the entry within the open folder; an existing target is never replaced.
std::expected<void, OsError> rename_entry(HANDLE folder, std::wstring_view from, std::wstring_view to);

// An open folder handle, following links only when asked (for the folder a
// path lies in, which is the caller's business).
std::expected<Handle, OsError> open_folder_handle(const std::wstring& path, bool follow_link);

}  // namespace tolva::os
