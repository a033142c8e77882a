/*
 * Turns UTF-8 paths into the UTF-16 that Win32 calls take, adding the long-path prefix where the
 * path is absolute and needs no normalising, and strips that prefix again.
 */
#include "os/win32_path.hpp"

#include "os/text.hpp"

namespace tolva::os {
namespace {

bool has_relative_parts(std::string_view path) {
  if (path.find('/') != std::string_view::npos) return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('\\', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    // Only a whole part counts: "a\..\b" matches, "a\..b" does not.
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::wstring> win32_path(std::string_view path) {
  std::string full;
  // The backslash is required: "C:x" is relative to the drive's current folder and stays
  // unprefixed.
  const bool drive_absolute = path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
                              ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  const bool unc = path.starts_with("\\\\") && !path.starts_with("\\\\?\\") && !path.starts_with("\\\\.\\");
  if (drive_absolute && !has_relative_parts(path)) {
    full = "\\\\?\\" + std::string(path);
  } else if (unc && !has_relative_parts(path.substr(2))) {
    full = "\\\\?\\UNC\\" + std::string(path.substr(2));
  } else {
    full = std::string(path);
  }
  const auto wide = utf8_to_utf16(full);
  if (!wide) return std::nullopt;
  return std::wstring(wide->begin(), wide->end());
}

std::u16string without_long_path_prefix(std::u16string path) {
  // Tested first because this prefix also begins with "\\?\"; its 8 units give way to the two
  // backslashes of a share.
  if (path.starts_with(u"\\\\?\\UNC\\")) return path.replace(0, 8, u"\\\\");
  if (path.starts_with(u"\\\\?\\")) path.erase(0, 4);
  return path;
}

}  // namespace tolva::os
