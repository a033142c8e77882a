// Files and folders beyond reading and writing one file: what is at a path,
// listing, removing, renaming, copying.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "os/error.hpp"

namespace tolva::os {

enum class PathKind : std::uint8_t { Missing, File, Folder, Other };

// What the path itself is; a link (symbolic link, junction) is not followed
// and counts as Other.
PathKind path_kind(const std::string& path);

struct FolderEntry {
  std::string name;    // UTF-8; U+FFFD in place of what was not valid Unicode
  bool valid_unicode;  // false when the system's name was not valid Unicode
};

// The entries of a folder, without "." and "..", in the system's order.
std::expected<std::vector<FolderEntry>, OsError> list_folder(const std::string& path);

// Deletes a file, or a folder with everything in it. A link, at the path or
// anywhere inside, is removed as the link and never followed; read-only files
// are removed too; a path that is already gone counts as removed.
std::expected<void, OsError> remove_path(const std::string& path);

// Whether the file could be deleted right now: on Windows nobody holds it
// open (a running program, a scanner reading it), tried with an open for
// deletion that shares nothing, closed at once; elsewhere an open file
// never keeps it. A link is looked at as the link.
bool is_deletable_now(const std::string& path);
// Removes an empty folder only (RemoveDirectoryW / rmdir).
std::expected<void, OsError> remove_empty_folder(const std::string& path);

// Deletes one file.
std::expected<void, OsError> remove_file(const std::string& path);

// Renames within one volume, replacing an existing file at the target; the
// change is on disk when this returns.
std::expected<void, OsError> rename_path(const std::string& from, const std::string& to);

// Copies contents and attributes, replacing an existing file at the target.
std::expected<void, OsError> copy_file(const std::string& from, const std::string& to);

// Copies contents and attributes to a file that must not exist yet.
std::expected<void, OsError> copy_to_new_file(const std::string& from, const std::string& to);

// Creates one folder that must not exist yet, in a folder that must; on
// Linux readable by its owner only.
std::expected<void, OsError> create_new_folder(const std::string& path);

std::expected<std::uint64_t, OsError> file_size(const std::string& path);

// The bytes this user may still write to the volume that holds the folder
// (quotas counted).
std::expected<std::uint64_t, OsError> free_space(const std::string& folder);

// The path with links and short names resolved (GetFinalPathNameByHandleW,
// realpath); nullopt when it cannot be resolved, e.g. because it is missing.
std::optional<std::string> final_path(const std::string& path);

// What the file system knows the folder by, whatever the path's spelling
// (another drive letter, a short name, a link on the way, ".."): the volume's
// serial number and the file index on Windows, device and inode elsewhere,
// as text. Links are followed, as opening the folder would.
std::expected<std::string, OsError> folder_identity(const std::string& path);

// A full path with "." and ".." resolved by the system's rules
// (GetFullPathNameW; by the path's text on Linux), nothing else looked up.
std::expected<std::string, OsError> full_path_name(const std::string& path);

// The user's temporary folder as the system reports it (on Windows with the
// trailing backslash that GetTempPathW gives).
std::expected<std::string, OsError> temp_folder();

// A symbolic link to a folder (CreateSymbolicLinkW, symlink); for tests of
// what must not follow links. Windows may refuse it without the privilege.
std::expected<void, OsError> create_folder_link(const std::string& link, const std::string& target);

enum class ErrorKind : std::uint8_t {
  NotFound,          // file, path, drive or network name not found
  AccessDenied,
  ReadOnlyVolume,
  FolderNotEmpty,
  SharingViolation,  // the file is open elsewhere in a way that forbids ours (on Linux: a running program's file)
  LockViolation,     // a range of the file is locked by another process
  Link,              // a link or junction stood where a real folder had to be
  Other,
};
ErrorKind error_kind(const OsError& error);

}  // namespace tolva::os
