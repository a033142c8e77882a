/*
 * Rewrites a typed path in one spelling by splitting it in two: a prefix, which decides whether
 * the path is absolute, and the components after it, which are filtered and joined again.
 * canonical_full_path builds on that result, refuses what isn't absolute or has an unsuitable
 * component, and leaves resolving ".." to full_path_name. Nothing in normalize_path looks at the
 * disk.
 */
#include "os/normalize_path.hpp"

#include <algorithm>
#include <vector>

#include "os/filesystem.hpp"
#include "os/path.hpp"

namespace tolva::os {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

// The result is a view into the caller's text, which has to outlive it.
std::string_view trim_white_space(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

NormalizedPath normalize_path(std::string_view text) {
  text = trim_white_space(text);
  std::string prefix;
#ifdef _WIN32
  bool rooted = false;
  const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
    // \\server\share is the prefix and root of a network path.
    const std::size_t server_end = std::min(text.find_first_of(kSeparators, 2), text.size());
    const std::size_t share_end = std::min(text.find_first_of(kSeparators, server_end + 1), text.size());
    const std::string_view server = text.substr(2, server_end - 2);
    const std::string_view share = server_end < text.size() ? text.substr(server_end + 1, share_end - server_end - 1)
                                                            : std::string_view();
    rooted = !server.empty() && !share.empty();
    prefix = "\\\\" + std::string(server) + "\\" + std::string(share) + "\\";
    text.remove_prefix(std::min(share_end + 1, text.size()));
  } else if (text.size() >= 2 && text[1] == ':' &&
             ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    prefix = std::string(text.substr(0, 2));
    text.remove_prefix(2);
    // C:\a is absolute, while C:a keeps the bare prefix C: and stays relative.
    rooted = !text.empty() && is_separator(text.front());
    if (rooted) prefix += '\\';
  } else if (!text.empty() && is_separator(text.front())) {
    prefix = "\\";  // rooted on the current drive: not a full path
  }
  const bool absolute = rooted;
#else
  if (!text.empty() && text.front() == '/') prefix = "/";
  const bool absolute = !prefix.empty();
#endif
  std::string path = prefix;
  bool separate = false;  // the prefix ends in a root, or is a drive alone ("C:x" is relative to C:)
  std::size_t start = 0;
  // a//b/./c/ yields a, b and c: the empty parts from repeated or trailing separators and the "."
  // are skipped.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(kSeparators, start), text.size());
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (separate) path.push_back(kPathSeparator);
      path.append(part);
      separate = true;
    }
    start = end + 1;
  }
  return NormalizedPath{path, absolute};
}

std::optional<std::string> canonical_full_path(std::string_view text) {
  const NormalizedPath normalized = normalize_path(text);
  if (!normalized.absolute) return std::nullopt;
  std::size_t start = 0;
  const std::string_view path = normalized.path;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of(kSeparators, start), path.size());
    const std::string_view part = path.substr(start, end - start);
    // C:\a \b is refused for "a ", whereas a space at the very end was already trimmed. The empty
    // test comes before back(), which needs at least one character.
    if (part != "." && part != ".." && !part.empty() && (part.back() == '.' || part.back() == ' ')) return std::nullopt;
    start = end + 1;
  }
  auto full = full_path_name(normalized.path);
  if (!full) return std::nullopt;
  return *full;
}

}  // namespace tolva::os
