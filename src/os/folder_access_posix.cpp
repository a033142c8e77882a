#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/filesystem.hpp"
#include "os/folder_access.hpp"
#include "os/path.hpp"

namespace tolva::os {

std::expected<bool, OsError> create_private_folder(const std::string& path) {
  // Each missing parent is made as privately as the folder: one that others
  // could change would let them swap the folder below it.
  if (const std::string parent(parent_folder(path)); !parent.empty() && path_kind(parent) == PathKind::Missing) {
    if (auto made = create_private_folder(parent); !made) return std::unexpected(made.error());
  }
  if (::mkdir(path.c_str(), S_IRWXU) == 0) return true;
  if (errno != EEXIST) return std::unexpected(last_error());
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISDIR(info.st_mode)) return std::unexpected(error_from_code(ENOTDIR));
  return false;
}

std::expected<std::vector<std::string>, OsError> other_writers(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_error());
  std::vector<std::string> writers;
  if (info.st_uid != ::geteuid()) writers.emplace_back("owner");
  if (info.st_mode & S_IWGRP) writers.emplace_back("group");
  if (info.st_mode & S_IWOTH) writers.emplace_back("others");
  return writers;
}

namespace {

// Another user may rename or replace what the folder holds.
bool others_can_change(const std::string& folder) {
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0) return false;
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return true;
  // The sticky bit keeps others' hands off entries they don't own (/tmp).
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
}

std::optional<std::string> first_changeable_parent(const std::string& path) {
  for (std::string folder(parent_folder(path)); !folder.empty(); folder = std::string(parent_folder(folder))) {
    if (others_can_change(folder)) return folder;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parent_others_can_change(const std::string& path) {
  if (!path.starts_with('/')) return std::nullopt;
  if (auto spelled = first_changeable_parent(path)) return spelled;
  // The folders the links on the way lead to, for a folder that exists (or
  // the nearest parent that does).
  std::string existing = path;
  while (path_kind(existing) == PathKind::Missing && !parent_folder(existing).empty()) {
    existing = std::string(parent_folder(existing));
  }
  const auto resolved = final_path(existing);
  if (!resolved) return std::nullopt;
  if (existing != path && others_can_change(*resolved)) return *resolved;
  return first_changeable_parent(*resolved);
}

}  // namespace tolva::os
