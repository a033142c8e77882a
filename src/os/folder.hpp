// A folder held open by handle. Everything done through it (listing,
// renaming, removing an entry) happens inside that very folder, even if its
// path is swapped for a link or junction meanwhile, and an entry that is a
// link is only ever handled as the link itself.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "os/error.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"

namespace tolva::os {

class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Opens a real folder; a path whose last component is a link or junction
  // fails with an error of kind Link.
  static std::expected<Folder, OsError> open(const std::string& path);

  // The entry as a folder held open, made first when it is missing and
  // `create` is set; a link there fails with an error of kind Link, a file
  // with "not a folder". So a path walked one level at a time through these
  // never leaves the tree, whatever is swapped in on the way.
  std::expected<Folder, OsError> open_folder(std::string_view name, bool create) const;

  // Files of this folder by name, as File's own opens take them (the name
  // itself, never a link's target, only a regular file).
  std::expected<File, OsError> create_new_file(std::string_view name) const;
  std::expected<File, OsError> open_file(std::string_view name, bool for_writing) const;

  // The entries, without "." and "..".
  std::expected<std::vector<FolderEntry>, OsError> list() const;

  // What the entry itself is; a link counts as Other.
  PathKind kind(std::string_view name) const;

  // Renames an entry within this folder; an existing target is never replaced.
  std::expected<void, OsError> rename(std::string_view from, std::string_view to) const;

  // Deletes the entry: a file, a link as a link, or a folder and everything in
  // it (read-only files too), never following a link. A missing entry counts
  // as removed.
  std::expected<void, OsError> remove(std::string_view name) const;

  // Deletes the entry only if it is an empty folder.
  std::expected<void, OsError> remove_empty(std::string_view name) const;

  // Puts the folder's own changes (entries made, renamed, removed) on disk,
  // as File::flush does a file's bytes: a rename that must survive a power
  // cut after the files it names. On Windows NTFS keeps name changes in its
  // journal in the order they were made, and a folder can't be flushed
  // without write access to it: nothing to do there.
  std::expected<void, OsError> flush() const;

 private:
#ifdef _WIN32
  explicit Folder(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
#else
  explicit Folder(int fd) : fd_(fd) {}
  int fd_ = -1;
#endif
};

}  // namespace tolva::os
