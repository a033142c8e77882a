// A typed path in the platform's own spelling.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolva::os {

struct NormalizedPath {
  std::string path;
  bool absolute;  // Windows: a drive or network prefix and a root ("C:\", "\\server\share\")
};

// Trims white space at both ends, splits into components and joins them with
// the platform's separator: "/" and "\" both separate on Windows, repeated and
// trailing separators vanish, "." components vanish, ".." stays as it is.
NormalizedPath normalize_path(std::string_view text);

// The one spelling of a typed full path that files, shortcuts, the registry
// and the launcher all use: normalised, with "." and ".." resolved. nullopt
// for a path that isn't full, or has a component ending in a dot or a space
// (created as typed, but read back by Windows without it).
std::optional<std::string> canonical_full_path(std::string_view text);

// The text without white space (space, tab, line breaks) at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace tolva::os
