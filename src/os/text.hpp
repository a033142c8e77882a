// UTF-8 inside the program, UTF-16 at the Windows boundary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolva::os {

// One code point decoded from the front of a UTF-8 text; nullopt for a byte
// sequence that is not well-formed UTF-8 (overlong forms and surrogates too).
struct DecodedChar {
  char32_t code_point;
  std::size_t length;  // bytes consumed
};
std::optional<DecodedChar> decode_utf8(std::string_view text);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t code_point);

// nullopt when the text is not well-formed (invalid UTF-8, unpaired surrogate).
std::optional<std::u16string> utf8_to_utf16(std::string_view text);
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

// Unpaired surrogates become U+FFFD; for texts that are only shown.
std::string utf16_to_utf8_lossy(std::u16string_view text);

// ASCII letters only: A to Z become a to z, nothing else changes.
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}
// Same length, and equal once A to Z are lowered.
inline bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Full Unicode lower- and upper-casing, as the system does it (not only A to Z).
std::string unicode_lowercase(std::string_view text);
std::string unicode_uppercase(std::string_view text);

}  // namespace tolva::os
