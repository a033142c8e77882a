/*
 * Takes paths apart as text, without asking the file system. The public splitters first measure
 * the root, then search backwards from the end for the last component, never crossing into the
 * root. They return views into the caller's text, which must outlive them.
 */
#include "os/path.hpp"

#include <algorithm>
#include <utility>

namespace tolva::os {
namespace {

bool is_separator(char c, PathStyle style) { return c == '/' || (style == PathStyle::Windows && c == '\\'); }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t next_separator(std::string_view path, std::size_t from, PathStyle style) {
  for (std::size_t i = from; i < path.size(); ++i) {
    if (is_separator(path[i], style)) return i;
  }
  return path.size();
}

// Where the last component starts and ends, trailing separators left out.
std::pair<std::size_t, std::size_t> last_component_span(std::string_view path, std::size_t root, PathStyle style) {
  std::size_t end = path.size();
  while (end > root && is_separator(path[end - 1], style)) --end;
  std::size_t start = end;
  while (start > root && !is_separator(path[start - 1], style)) --start;
  return {start, end};
}

}  // namespace

std::size_t root_length(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return path.starts_with('/') ? 1 : 0;
  if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':') {
    // "C:\x" gives 3, but "C:x" gives 2, since no separator follows the colon.
    return path.size() >= 3 && is_separator(path[2], style) ? 3 : 2;
  }
  if (path.size() >= 2 && is_separator(path[0], style) && is_separator(path[1], style)) {
    // The server and share names are the root of everything on the share.
    const std::size_t server_end = next_separator(path, 2, style);
    // A server without a share, "\\srv", is all root.
    if (server_end == path.size()) return path.size();
    const std::size_t share_end = next_separator(path, server_end + 1, style);
    // "\\srv\share\x" has its share end at 11, so the root is 12 long; "\\srv\share" ends there,
    // and the minimum keeps 11 instead of running past the text.
    return std::min(share_end + 1, path.size());
  }
  return !path.empty() && is_separator(path[0], style) ? 1 : 0;
}

std::string_view parent_folder(std::string_view path, PathStyle style) {
  const std::size_t root = root_length(path, style);
  const auto [start, end] = last_component_span(path, root, style);
  if (start == end) return {};
  // Drops the whole run of separators before the component: on "a//b" this goes from 3 to 1,
  // leaving "a".
  std::size_t parent_end = start;
  while (parent_end > root && is_separator(path[parent_end - 1], style)) --parent_end;
  return path.substr(0, parent_end);
}

std::string_view last_component(std::string_view path, PathStyle style) {
  const auto [start, end] = last_component_span(path, root_length(path, style), style);
  return path.substr(start, end - start);
}

}  // namespace tolva::os
