/*
 * Maps the case of UTF-8 text through UTF-16 with the invariant locale, so the user's language
 * settings don't change the result.
 */
#include <windows.h>

#include "os/text.hpp"

namespace tolva::os {
namespace {

std::string map_case(std::string_view text, DWORD flags) {
  // Text that can't be converted counts as empty here and comes back unchanged.
  const std::u16string wide = utf8_to_utf16(text).value_or(u"");
  if (wide.empty()) return std::string(text);
  const auto* in = reinterpret_cast<const wchar_t*>(wide.data());
  // With no buffer the call only returns the length needed, without a terminator.
  const int size = LCMapStringEx(LOCALE_NAME_INVARIANT, flags, in, static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                 nullptr, 0);
  if (size <= 0) return std::string(text);
  std::u16string mapped(static_cast<std::size_t>(size), u'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, flags, in, static_cast<int>(wide.size()),
                reinterpret_cast<wchar_t*>(mapped.data()), size, nullptr, nullptr, 0);
  return utf16_to_utf8_lossy(mapped);
}

}  // namespace

std::string unicode_lowercase(std::string_view text) { return map_case(text, LCMAP_LOWERCASE); }

std::string unicode_uppercase(std::string_view text) { return map_case(text, LCMAP_UPPERCASE); }

}  // namespace tolva::os
