// UTF-8 text as the wchar_t strings Win32 calls take (on Windows wchar_t is
// a UTF-16 unit). Windows builds only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/text.hpp"

namespace tolva::os {

// nullopt when the text is not valid UTF-8.
inline std::optional<std::wstring> utf8_to_wide(std::string_view text) {
  const auto wide = utf8_to_utf16(text);
  if (!wide) return std::nullopt;
  return std::wstring(wide->begin(), wide->end());
}

}  // namespace tolva::os
