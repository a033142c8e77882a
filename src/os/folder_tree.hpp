// A tree of folders worked in through held folder handles: every file and
// folder below the root is made and opened relative to the folder above it,
// one level at a time, and a link at any level is refused rather than
// followed. A folder of the tree swapped for a link to somewhere else (the
// user's documents) can't lead the tree's writes there.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "os/error.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/folder.hpp"

namespace tolva::os {

class FolderTree {
 public:
  // The root itself must be a real folder, not a link.
  static std::expected<FolderTree, OsError> open(const std::string& root);

  // The folder at a path relative to the root, with "/" between names ("" is
  // the root); missing folders on the way are made when `create` is set.
  // Folders once opened stay held, for every thread that asks again.
  std::expected<std::shared_ptr<const Folder>, OsError> folder(std::string_view relative, bool create) const;

  // Files at relative paths; creating makes the folders above it.
  std::expected<File, OsError> create_new_file(std::string_view relative) const;
  std::expected<File, OsError> open_file(std::string_view relative, bool for_writing) const;
  // What is at the path itself; Missing also when a folder on the way is
  // missing or not a real folder.
  PathKind kind(std::string_view relative) const;
  // Deletes the entry (a folder with everything in it), never following a link.
  std::expected<void, OsError> remove(std::string_view relative) const;

 private:
  struct Held {
    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const Folder>> folders;  // by relative path
  };
  explicit FolderTree(std::shared_ptr<Held> held) : held_(std::move(held)) {}
  // The folder above the last name, and that name.
  std::expected<std::pair<std::shared_ptr<const Folder>, std::string_view>, OsError> parent_of(
      std::string_view relative, bool create) const;

  std::shared_ptr<Held> held_;
};

}  // namespace tolva::os
