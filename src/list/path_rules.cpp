#include "list/path_rules.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <span>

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

// After a device stem Windows drops spaces, then looks for the end of the name
// or an extension.
bool only_extension_follows(std::string_view rest) {
  const std::size_t end = rest.find_first_not_of(' ');
  return end == std::string_view::npos || rest[end] == '.';
}

// What Windows takes for the digit of COM1 or LPT1: an ASCII digit, or one of
// the superscript digits of Latin-1 (U+00B9, U+00B2, U+00B3).
std::size_t port_digit_length(std::string_view text) {
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') return 1;
  for (const std::string_view superscript : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
    if (text.starts_with(superscript)) return superscript.size();
  }
  return 0;
}

// CON, nul.txt, com1.log, CONIN$ and the like open a device instead of a file.
// Only what follows the stem decides: nothing, or an extension, after any
// spaces. Windows has at times let such names through when U+2028 or U+2029
// follow; they are refused here like every other reserved name.
bool is_reserved_device_name(std::string_view component) {
  // Every stem begins with one of these letters; most names begin otherwise.
  if (component.empty() || std::string_view("aclnp").find(os::ascii_lower(component[0])) == std::string_view::npos) {
    return false;
  }
  for (const std::string_view stem : {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"}) {
    if (starts_with_lowered(component, stem) && only_extension_follows(component.substr(stem.size()))) return true;
  }
  for (const std::string_view stem : {"com", "lpt"}) {
    if (!starts_with_lowered(component, stem)) continue;
    const std::size_t digit = port_digit_length(component.substr(stem.size()));
    if (digit > 0 && only_extension_follows(component.substr(stem.size() + digit))) return true;
  }
  return false;
}

std::size_t code_points(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// LONGFI~1.TXT: the shape of the 8.3 short name Windows may give a long name.
// On a volume that makes short names, a file written under such a name can
// open another file of the build instead (LongFileName.txt, made first), so
// such names are refused whatever else the build holds: at most 8 characters
// before a single dot, ending in "~" and digits, and at most 3 after the dot.
bool has_short_name_shape(std::string_view component) {
  if (component.find('~') == std::string_view::npos) return false;
  const std::size_t dot = component.find('.');
  const std::string_view base = component.substr(0, dot);
  if (dot != std::string_view::npos) {
    const std::string_view extension = component.substr(dot + 1);
    if (extension.find('.') != std::string_view::npos || code_points(extension) > 3) return false;
  }
  if (code_points(base) > 8) return false;
  const std::size_t tilde = base.rfind('~');
  if (tilde == std::string_view::npos || tilde + 1 == base.size()) return false;
  return base.substr(tilde + 1).find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_safe_component(std::string_view component, std::size_t units) {
  if (component.empty() || units > kMaxComponentUnits) return false;
  if (component == "." || component == "..") return false;
  if (is_reserved_device_name(component) || has_short_name_shape(component)) return false;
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
    // ASCII, most of any path, is its own code point.
    char32_t c = static_cast<unsigned char>(path[i]);
    std::size_t length = 1;
    if (c >= 0x80) {
      const auto decoded = os::decode_utf8(path.substr(i));
      if (!decoded) return false;
      c = decoded->code_point;
      length = decoded->length;
    }
    if (c < 0x20 || (c < 0x80 && kForbiddenCharacters.find(static_cast<char>(c)) != std::string_view::npos))
      return false;
    const std::size_t units = c >= 0x10000 ? 2 : 1;
    path_units += units;
    component_units += units;
    i += length;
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

// Windows compares names through its table of capitals. Some letters share a
// capital without sharing a small letter (the two small sigmas, in the tables
// of some systems), and lowering the capitals then joins the rest; a key that
// joins a little more than Windows does only refuses a build that no one would
// publish.
namespace {

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The key appended to out.
void append_name_key(std::string& out, std::string_view path) {
  // Both case tables map ASCII letters to each other alone, and most paths
  // are ASCII: those need no tables.
  if (is_ascii(path)) {
    const std::size_t start = out.size();
    out += path;
    for (char& c : std::span(out).subspan(start)) c = os::ascii_lower(c);
  } else {
    out += os::unicode_lowercase(os::unicode_uppercase(path));
  }
}

}  // namespace

std::string name_key(std::string_view path) {
  std::string key;
  append_name_key(key, path);
  return key;
}

std::string_view PathKeys::key(std::size_t index) const {
  const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(keys_).substr(begin, ends_[index] - begin);
}

// A slot holds the key's index + 1 in its low half and the high half of the
// key's hash in its high half, so that a search compares keys only when
// their hashes agree.
std::size_t PathKeys::slot_of(std::string_view key, std::size_t hash) const {
  const std::size_t mask = table_.size() - 1;
  const std::uint64_t tag = static_cast<std::uint64_t>(hash >> 32) << 32;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t entry = table_[slot];
    if (entry == 0) return slot;
    if ((entry & ~std::uint64_t{0xFFFFFFFF}) == tag && this->key((entry & 0xFFFFFFFF) - 1) == key) return slot;
  }
}

bool PathKeys::contains(std::string_view key) const {
  return !table_.empty() && table_[slot_of(key, std::hash<std::string_view>{}(key))] != 0;
}

void PathKeys::reserve(std::size_t count, std::size_t bytes) {
  keys_.reserve(bytes);
  ends_.reserve(count);
  if (2 * count > table_.size()) grow(2 * count);
}

// At most half full, so that a search soon meets an empty slot.
void PathKeys::grow(std::size_t slots) {
  table_.assign(std::bit_ceil(std::max<std::size_t>(16, slots)), 0);
  for (std::size_t i = 0; i < ends_.size(); ++i) place(i, std::hash<std::string_view>{}(key(i)));
}

void PathKeys::place(std::size_t index, std::size_t hash) {
  table_[slot_of(key(index), hash)] = (static_cast<std::uint64_t>(hash >> 32) << 32) | (index + 1);
}

bool PathKeys::add(std::string_view path) {
  const std::size_t begin = keys_.size();
  append_name_key(keys_, path);
  const std::string_view added = std::string_view(keys_).substr(begin);
  const std::size_t hash = std::hash<std::string_view>{}(added);
  if (!table_.empty() && table_[slot_of(added, hash)] != 0) {
    keys_.resize(begin);
    return true;
  }
  ends_.push_back(static_cast<std::uint32_t>(keys_.size()));
  if (2 * ends_.size() > table_.size()) {
    grow(2 * table_.size());
  } else {
    place(ends_.size() - 1, hash);
  }
  return false;
}

std::optional<std::string> find_file_folder_clash(const BuildFiles& files, const PathKeys& keys) {
  for (std::size_t i = 0; i < files.files.size(); ++i) {
    // Case mapping keeps every "/" and maps nothing to one, so the n-th "/" of
    // the key ends the same folder as the n-th "/" of the path.
    const std::string_view path = files.path(i);
    const std::string_view key = keys.key(i);
    std::size_t path_slash = path.find('/');
    for (std::size_t slash = key.find('/'); slash != std::string_view::npos && path_slash != std::string_view::npos;
         slash = key.find('/', slash + 1), path_slash = path.find('/', path_slash + 1)) {
      if (keys.contains(key.substr(0, slash))) return std::string(path.substr(0, path_slash));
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
