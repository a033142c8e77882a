// Paths to and from UTF-8 text, as the tests and their helper programs hand
// them to the file streams: never through the system's narrow code page,
// which can't hold every letter of a user's name.
#pragma once

#include <filesystem>
#include <string>

namespace tolva::testing {

inline std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path from_utf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace tolva::testing
