// A single path through the rules, and the quoted form back to the path.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "list/path_rules.hpp"
#include "os/text.hpp"

using tolva::fuzz::check;

namespace {

// Reads the quoted form back: the inverse the message's reader would apply.
std::optional<std::string> unquote(std::string_view quoted) {
  // The length test comes first because a lone quote would pass as both the opening and the
  // closing one.
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  quoted = quoted.substr(1, quoted.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      if (quoted[i] == '"') return std::nullopt;  // a bare quote would end the quoted form
      out += quoted[i];
      continue;
    }
    // Steps onto the escaped character; a backslash at the very end has none, so the form is
    // malformed.
    if (++i == quoted.size()) return std::nullopt;
    switch (quoted[i]) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      case 'u': {
        const std::size_t close = quoted.find('}', i);
        // With the opening brace required right after the u, the closing one lies at i + 2 or
        // later, so the digit range below is never reversed.
        if (i + 1 >= quoted.size() || quoted[i + 1] != '{' || close == std::string_view::npos) return std::nullopt;
        std::uint32_t code = 0;
        const auto [end, error] = std::from_chars(quoted.data() + i + 2, quoted.data() + close, code, 16);
        // The digits must fill the braces: from_chars reports an error for empty ones and stops
        // early at a character that is not hexadecimal.
        if (error != std::errc() || end != quoted.data() + close) return std::nullopt;
        tolva::os::append_utf8(out, code);
        i = close;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

// The quoted form must be printable for any bytes at all, but only an accepted path has to survive
// the round trip through unquote.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const bool safe = tolva::list::is_safe_path(path);
  const std::string quoted = tolva::list::quoted_path(path);
  check(tolva::os::utf8_to_utf16(quoted).has_value(), "the quoted form is valid UTF-8");
  // Without the cast, bytes of multi-byte characters would be negative where char is signed and
  // fail the comparison.
  for (const char c : quoted) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "no control character shown raw");
  if (safe) {
    check(unquote(quoted) == std::string(path), "the quoted form of an accepted path reads back to the path");
    // Read as an implication: a path with a slash must have a key with one.
    check(tolva::list::name_key(path).find('/') != std::string::npos || path.find('/') == std::string_view::npos,
          "case folding keeps the folders");
  }
  return 0;
}
