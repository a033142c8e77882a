// Who besides this user may change a folder: the install folder must not be
// writable by another user of the PC, who could otherwise replace the
// Tolva.exe that this user's shortcuts start.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "os/error.hpp"

namespace tolva::os {

// Creates the folder, its missing parents first; the folder itself gets a
// protected access list of its own: this user, SYSTEM and Administrators
// (on Linux: its owner only). An existing folder is left as it is. True when
// the folder was made here.
std::expected<bool, OsError> create_private_folder(const std::string& path);

// Who else may write to or delete in the folder: security identifiers on
// Windows (this user, SYSTEM and Administrators left out), "group" or
// "others" on Linux. Empty when no one else may.
std::expected<std::vector<std::string>, OsError> other_writers(const std::string& path);

}  // namespace tolva::os
