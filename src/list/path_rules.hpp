// The rules every file path of a build manifest must satisfy before Setup
// writes anything to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tolva::list {

struct FileEntry;

using SeenPaths = std::unordered_set<std::string>;

// The single-path rules: relative, "/"-separated, no component Windows would
// refuse or reinterpret, within the length limits (counted in UTF-16 units).
bool is_safe_path(std::string_view path);

// The path in double quotes with control and invisible characters escaped, for
// the unsafe-path message.
std::string quoted_path(std::string_view path);

// The form in which Windows compares names: two paths with the same key name
// the same file.
std::string name_key(std::string_view path);

// True when the path was seen before; otherwise it is remembered.
bool check_duplicate(SeenPaths& seen, std::string_view path);

// The shortest folder prefix of the first entry whose prefix is itself a file
// of the list.
std::optional<std::string> find_file_folder_clash(const std::vector<FileEntry>& entries);

// The platform path of a safe manifest path under a folder.
std::string local_path(std::string_view folder, std::string_view path);

}  // namespace tolva::list
