// Paths as text: joining components, and taking a path apart at its last
// separator with the roots ("C:\", "\\server\share\", "/") read one way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolva::os {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Windows separates with "\" and "/" and has drive and network roots; POSIX
// separates with "/" only, as a build's manifest paths do everywhere.
enum class PathStyle : std::uint8_t { Windows, Posix };
#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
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

// The length of the part no folder lies above: "C:\" (3), "C:" alone (2, the
// drive's working folder), "\\server\share\" with its separator or
// "\\server\share" without, "\" (the working drive's root); "/" on POSIX.
// 0 for a relative path.
std::size_t root_length(std::string_view path, PathStyle style = kNativePathStyle);

// The folder that holds the last component, separators at the end set aside;
// a root keeps its separator ("C:\x" is in "C:\", "/x" in "/"). Empty for a
// root itself, a bare name and an empty path. A view into `path`.
std::string_view parent_folder(std::string_view path, PathStyle style = kNativePathStyle);

// The last component, separators at the end set aside: "C:\a\b\" ends in
// "b". Empty for a root and an empty path. A view into `path`.
std::string_view last_component(std::string_view path, PathStyle style = kNativePathStyle);

}  // namespace tolva::os
