// A SHA-256 digest as the manifest names a file or a piece, held as its 32
// bytes: a large build lists tens of thousands of them, and as text each would
// take a heap block of its own.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "list/hex.hpp"

namespace tolva::list {

struct Sha256Digest {
  std::array<std::uint8_t, 32> bytes{};

  // Only the manifest's form: 64 lower-case hexadecimal digits.
  static std::optional<Sha256Digest> from_hex(std::string_view text) {
    if (!is_sha256_hex(text)) return std::nullopt;
    auto nibble = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
    Sha256Digest digest;
    for (std::size_t i = 0; i < digest.bytes.size(); ++i) {
      digest.bytes[i] = static_cast<std::uint8_t>(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
    }
    return digest;
  }

  // The manifest's form again, which is also the piece's name on the server.
  std::string hex() const {
    constexpr char kHex[] = "0123456789abcdef";
    std::string text(kSha256HexLength, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      text[2 * i] = kHex[bytes[i] >> 4];
      text[2 * i + 1] = kHex[bytes[i] & 0xF];
    }
    return text;
  }

  auto operator<=>(const Sha256Digest&) const = default;
};

}  // namespace tolva::list
