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
  static constexpr std::uint8_t kNotHex = 0x10;  // above every digit's value
  std::array<std::uint8_t, 32> bytes{};

  // Only the manifest's form: 64 lower-case hexadecimal digits. Read and
  // judged in one pass through a table: a manifest holds tens of thousands.
  static std::optional<Sha256Digest> from_hex(std::string_view text) {
    if (text.size() != kSha256HexLength) return std::nullopt;
    static constexpr std::array<std::uint8_t, 256> kValue = [] {
      std::array<std::uint8_t, 256> value{};
      value.fill(kNotHex);
      for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<std::uint8_t>(c - '0');
      for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<std::uint8_t>(c - 'a' + 10);
      return value;
    }();
    Sha256Digest digest;
    std::uint8_t seen = 0;
    for (std::size_t i = 0; i < digest.bytes.size(); ++i) {
      const std::uint8_t high = kValue[static_cast<unsigned char>(text[2 * i])];
      const std::uint8_t low = kValue[static_cast<unsigned char>(text[2 * i + 1])];
      seen |= high | low;
      digest.bytes[i] = static_cast<std::uint8_t>(high << 4 | (low & 0xF));
    }
    if (seen & kNotHex) return std::nullopt;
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
