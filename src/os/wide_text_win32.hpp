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

// nullopt when the text is not valid UTF-16.
inline std::optional<std::string> wide_to_utf8(std::wstring_view text) {
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// U+FFFD in place of what is not valid UTF-16, for names shown or compared.
inline std::string wide_to_utf8_lossy(std::wstring_view text) {
  return utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace tolva::os
