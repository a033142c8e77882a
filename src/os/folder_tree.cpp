#include "os/folder_tree.hpp"

#include <algorithm>
#include <vector>

#include "os/path.hpp"

namespace tolva::os {

std::expected<FolderTree, OsError> FolderTree::open(const std::string& root) {
  auto folder = Folder::open(root);
  if (!folder) return std::unexpected(folder.error());
  auto held = std::make_shared<Held>();
  held->folders.emplace("", std::make_shared<const Folder>(std::move(*folder)));
  return FolderTree(std::move(held));
}

std::expected<std::shared_ptr<const Folder>, OsError> FolderTree::folder(std::string_view relative,
                                                                         bool create) const {
  std::lock_guard guard(held_->lock);
  if (const auto found = held_->folders.find(std::string(relative)); found != held_->folders.end()) {
    return found->second;
  }
  // Down from the deepest folder already held, one name at a time.
  std::vector<std::size_t> ends;  // where each name ends
  for (std::size_t begin = 0; begin <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', begin), relative.size());
    ends.push_back(end);
    begin = end + 1;
  }
  std::size_t held = ends.size();
  std::shared_ptr<const Folder> current;
  while (true) {
    const auto found = held_->folders.find(std::string(relative.substr(0, held == 0 ? 0 : ends[held - 1])));
    if (found != held_->folders.end()) {
      current = found->second;
      break;
    }
    if (held == 0) return std::unexpected(error_from_code(0));  // never: the root is held from the start
    --held;
  }
  for (std::size_t i = held; i < ends.size(); ++i) {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1] + 1;
    auto next = current->open_folder(relative.substr(begin, ends[i] - begin), create);
    if (!next) return std::unexpected(next.error());
    current = std::make_shared<const Folder>(std::move(*next));
    held_->folders.emplace(std::string(relative.substr(0, ends[i])), current);
  }
  return current;
}

std::expected<std::pair<std::shared_ptr<const Folder>, std::string_view>, OsError> FolderTree::parent_of(
    std::string_view relative, bool create) const {
  auto folder = this->folder(parent_folder(relative, PathStyle::Posix), create);
  if (!folder) return std::unexpected(folder.error());
  return std::pair{std::move(*folder), last_component(relative, PathStyle::Posix)};
}

std::expected<File, OsError> FolderTree::create_new_file(std::string_view relative) const {
  const auto parent = parent_of(relative, /*create=*/true);
  if (!parent) return std::unexpected(parent.error());
  return parent->first->create_new_file(parent->second);
}

std::expected<File, OsError> FolderTree::open_file(std::string_view relative, bool for_writing) const {
  const auto parent = parent_of(relative, /*create=*/false);
  if (!parent) return std::unexpected(parent.error());
  return parent->first->open_file(parent->second, for_writing);
}

PathKind FolderTree::kind(std::string_view relative) const {
  const auto parent = parent_of(relative, /*create=*/false);
  if (!parent) return PathKind::Missing;
  return parent->first->kind(parent->second);
}

std::expected<void, OsError> FolderTree::remove(std::string_view relative) const {
  const auto parent = parent_of(relative, /*create=*/false);
  if (!parent) {
    if (error_kind(parent.error()) == ErrorKind::NotFound) return {};
    return std::unexpected(parent.error());
  }
  {
    // A folder that goes takes every held folder below it along.
    std::lock_guard guard(held_->lock);
    const std::string prefix = std::string(relative) + "/";
    std::erase_if(held_->folders, [&](const auto& entry) {
      return entry.first == relative || entry.first.starts_with(prefix);
    });
  }
  return parent->first->remove(parent->second);
}

}  // namespace tolva::os
