#pragma once

#include <string_view>

namespace tolva::list {

// Build ids and digests are lower-case hexadecimal of a fixed length.
inline bool is_lower_hex(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

inline constexpr std::size_t kBuildIdLength = 40;
inline constexpr std::size_t kSha256HexLength = 64;

inline bool is_build_id(std::string_view text) { return is_lower_hex(text, kBuildIdLength); }
inline bool is_sha256_hex(std::string_view text) { return is_lower_hex(text, kSha256HexLength); }

}  // namespace tolva::list
