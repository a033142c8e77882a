// Entries of a folder held open by descriptor, listed and deleted relative
// to it: what Folder and remove_path share. POSIX builds only.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "os/error.hpp"
#include "os/filesystem.hpp"

namespace tolva::os {

// Names are bytes here; what is not UTF-8 is shown with U+FFFD in its place.
FolderEntry entry_from_bytes(std::string_view name);

// The raw names of an open folder, without "." and ".."; removal needs them
// unchanged, not made readable. The descriptor stays open.
std::expected<std::vector<std::string>, OsError> raw_names_at(int fd);

// The error says the entry, or a folder on its way, is not there.
bool is_gone(int error);

// Deletes parent/name: a link as the link, a folder after its contents,
// however deep; a missing entry counts as removed.
std::expected<void, OsError> remove_tree_at(int parent, const std::string& name);

}  // namespace tolva::os
