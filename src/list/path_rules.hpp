// The rules every file path of a build manifest must satisfy before Setup
// writes anything to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::list {

struct BuildFiles;

// The single-path rules: relative, "/"-separated, no component Windows would
// refuse or reinterpret, within the length limits (counted in UTF-16 units).
bool is_safe_path(std::string_view path);

// The path in double quotes with control and invisible characters escaped, for
// the unsafe-path message.
std::string quoted_path(std::string_view path);

// The form in which Windows compares names: two paths with the same key name
// the same file.
std::string name_key(std::string_view path);

// The name keys of a list of paths, in the order they were added, each in
// one string and found through one table: a build of tens of thousands of
// files is judged without a heap block per path.
class PathKeys {
 public:
  // True when a path with the same key was added before; otherwise its key is added.
  bool add(std::string_view path);
  // Room for count keys of about bytes in all, made at once.
  void reserve(std::size_t count, std::size_t bytes);
  std::size_t size() const { return ends_.size(); }
  std::string_view key(std::size_t index) const;
  bool contains(std::string_view key) const;

 private:
  // Where the key is, or the empty slot it would take.
  std::size_t slot_of(std::string_view key, std::size_t hash) const;
  void place(std::size_t index, std::size_t hash);
  void grow(std::size_t slots);

  std::string keys_;
  std::vector<std::uint32_t> ends_;   // where each key ends in keys_
  std::vector<std::uint64_t> table_;  // 0 for an empty slot
};

// The shortest folder prefix of the first file whose prefix is itself a file
// of the list, as that file spells it. keys holds each file's key, in file
// order: no two files of the list share one.
std::optional<std::string> find_file_folder_clash(const BuildFiles& files, const PathKeys& keys);

// The platform path of a safe manifest path under a folder.
std::string local_path(std::string_view folder, std::string_view path);

}  // namespace tolva::list
