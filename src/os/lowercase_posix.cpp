#include <locale.h>
#include <wctype.h>

#include "os/text.hpp"

namespace tolva::os {
namespace {

template <typename Map>
std::string map_code_points(std::string_view text, Map map) {
  // The C.UTF-8 locale's case tables cover all of Unicode, whatever the
  // process's own locale is.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = decode_utf8(text);
    const char32_t c = decoded ? decoded->code_point : U'\uFFFD';
    text.remove_prefix(decoded ? decoded->length : 1);
    append_utf8(out, utf8 != nullptr ? static_cast<char32_t>(map(static_cast<wint_t>(c), utf8)) : c);
  }
  return out;
}

}  // namespace

std::string unicode_lowercase(std::string_view text) { return map_code_points(text, towlower_l); }

std::string unicode_uppercase(std::string_view text) { return map_code_points(text, towupper_l); }

}  // namespace tolva::os
