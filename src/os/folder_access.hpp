// Who besides this user may change a folder: the install folder must not be
// writable by another user of the PC, who could otherwise replace the
// Tolva.exe that this user's shortcuts start.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "os/error.hpp"

namespace tolva::os {

// Creates the folder, its missing parents first; every folder made here gets
// a protected access list of its own: this user, SYSTEM and Administrators
// (on Linux: its owner only). An existing folder is left as it is. True when
// the folder was made here.
std::expected<bool, OsError> create_private_folder(const std::string& path);

// Who else may write to or delete in the folder: security identifiers on
// Windows (this user, SYSTEM and Administrators left out), "group" or
// "others" on Linux. Empty when no one else may.
std::expected<std::vector<std::string>, OsError> other_writers(const std::string& path);

// The nearest folder above `path` (up to the root; links on the way are
// looked at both as spelled and as resolved) where another user may swap
// what lies below: rename or remove its entries, rename it, or change who may
// (Linux: a folder owned by another user than this one or root, or writable
// by group or others without the sticky bit). nullopt when there is none. A
// folder whose access list can't be read is passed over: it can't be judged,
// and refusing it would lock the user out of folders the system keeps closed.
std::optional<std::string> parent_others_can_change(const std::string& path);

}  // namespace tolva::os
