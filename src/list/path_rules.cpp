#include "list/path_rules.hpp"

#include <array>
#include <charconv>

#include "list/build_manifest.hpp"
#include "os/path.hpp"
#include "os/text.hpp"

namespace tolva::list {
namespace {

constexpr std::size_t kMaxPathUnits = 400;
constexpr std::size_t kMaxComponentUnits = 255;
constexpr std::string_view kForbiddenCharacters = "\\:*?\"<>|";

bool starts_with_lowered(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (os::ascii_lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// CON, nul.txt, com1.log and the like open a device instead of a file. Only
// what follows the stem decides: nothing, or an extension. Windows has at times
// let such names through when U+2028 or U+2029 follow; they are refused here
// like every other reserved name.
bool is_reserved_device_name(std::string_view component) {
  std::size_t stem = 0;
  for (const std::string_view name : {"con", "prn", "aux", "nul"}) {
    if (starts_with_lowered(component, name)) stem = 3;
  }
  if (stem == 0 && component.size() > 3 &&
      (starts_with_lowered(component, "com") || starts_with_lowered(component, "lpt")) &&
      component[3] >= '0' && component[3] <= '9') {
    stem = 4;
  }
  if (stem == 0) return false;
  return component.size() == stem || component[stem] == '.';
}

bool is_safe_component(std::string_view component, std::size_t units) {
  if (component.empty() || units > kMaxComponentUnits) return false;
  if (component == "." || component == "..") return false;
  if (is_reserved_device_name(component)) return false;
  const char last = component.back();
  return last != '.' && last != ' ';
}

// Characters that the quoted form shows as an escape: controls, invisible
// format characters, separators other than the plain space that would break
// the line, noncharacters and private use, and combining marks, which would
// otherwise merge with the quote before them.
bool is_shown_escaped(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0xAD || c == 0x061C || c == 0x180E || c == 0xFEFF) return true;
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F))
    return true;
  if ((c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return true;
  if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return true;
  if (c >= 0xE0000 && c <= 0xE007F) return true;  // tag characters
  constexpr std::array<std::pair<char32_t, char32_t>, 6> kCombiningBlocks{{
      {0x0300, 0x036F}, {0x0483, 0x0489}, {0x1AB0, 0x1AFF},
      {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
  }};
  for (const auto& [first, last] : kCombiningBlocks) {
    if (c >= first && c <= last) return true;
  }
  return false;
}

}  // namespace

bool is_safe_path(std::string_view path) {
  if (path.empty()) return false;
  std::size_t path_units = 0;
  std::size_t component_units = 0;
  std::size_t component_start = 0;
  for (std::size_t i = 0; i <= path.size();) {
    if (i == path.size() || path[i] == '/') {
      if (!is_safe_component(path.substr(component_start, i - component_start), component_units)) return false;
      component_start = ++i;
      component_units = 0;
      ++path_units;
      continue;
    }
    const auto decoded = os::decode_utf8(path.substr(i));
    if (!decoded) return false;
    const char32_t c = decoded->code_point;
    if (c < 0x20 || (c < 0x80 && kForbiddenCharacters.find(static_cast<char>(c)) != std::string_view::npos))
      return false;
    const std::size_t units = c >= 0x10000 ? 2 : 1;
    path_units += units;
    component_units += units;
    i += decoded->length;
  }
  // The loop counted one unit for the end of the path as if it were a "/".
  return path_units - 1 <= kMaxPathUnits;
}

std::string quoted_path(std::string_view path) {
  std::string out = "\"";
  while (!path.empty()) {
    const auto decoded = os::decode_utf8(path);
    // Manifest text has been checked as UTF-8; a stray byte is still shown, not hidden.
    const char32_t c = decoded ? decoded->code_point : static_cast<unsigned char>(path.front());
    path.remove_prefix(decoded ? decoded->length : 1);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default:
        if (!decoded || is_shown_escaped(c)) {
          char hex[8];
          const auto end = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16).ptr;
          out += "\\u{";
          out.append(hex, end);
          out += '}';
        } else {
          os::append_utf8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

bool check_duplicate(SeenPaths& seen, std::string_view path) {
  return !seen.emplace(path).second;
}

std::optional<std::string> find_file_folder_clash(const std::vector<FileEntry>& entries) {
  std::unordered_set<std::string_view> files;
  files.reserve(entries.size());
  for (const FileEntry& entry : entries) files.insert(entry.path);
  for (const FileEntry& entry : entries) {
    const std::string_view path = entry.path;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      if (files.contains(path.substr(0, slash))) return std::string(path.substr(0, slash));
    }
  }
  return std::nullopt;
}

std::string local_path(std::string_view folder, std::string_view path) {
  std::string out(folder);
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    os::append_path_component(out, path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

}  // namespace tolva::list
