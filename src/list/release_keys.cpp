/*
 * Cuts the key text linked into the program into one PEM string per key on the first call; the
 * span returned points into that static list, so it stays valid.
 */
#include "list/release_keys.hpp"

#include <string_view>
#include <vector>

extern "C" const char tolva_release_keys[];
extern "C" const char tolva_release_keys_end[];

namespace tolva::list {

std::span<const std::string> release_public_keys() {
  static const std::vector<std::string> keys = [] {
    constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
    std::string_view text(tolva_release_keys, static_cast<std::size_t>(tolva_release_keys_end - tolva_release_keys));
    std::vector<std::string> blocks;
    // Text after the last end marker is dropped, so a blank text gives no keys.
    for (std::size_t end; (end = text.find(kEnd)) != std::string_view::npos; text.remove_prefix(end + kEnd.size())) {
      const std::size_t begin = text.find_first_not_of(" \t\r\n");
      blocks.emplace_back(text.substr(begin, end + kEnd.size() - begin));
    }
    return blocks;
  }();
  return keys;
}

}  // namespace tolva::list
