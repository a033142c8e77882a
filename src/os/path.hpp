// Joining path components with the platform's separator.
#pragma once

#include <string>
#include <string_view>

namespace tolva::os {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Appends one component, adding a separator unless the path already ends with one.
inline void append_path_component(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != kPathSeparator && path.back() != '/') path.push_back(kPathSeparator);
  path.append(component);
}

inline std::string join_path(std::string_view folder, std::string_view component) {
  std::string path(folder);
  append_path_component(path, component);
  return path;
}

}  // namespace tolva::os
