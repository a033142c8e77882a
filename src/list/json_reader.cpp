#include "list/json_reader.hpp"


#include "os/text.hpp"

namespace tolva::list::detail {
namespace {

// A fault can quote an arbitrarily long token from the document; the message
// is shown in a window, so it is kept short and valid UTF-8.
constexpr std::size_t kMaxFaultBytes = 160;

std::string shown_text(std::string_view text) {
  std::string out;
  while (!text.empty() && out.size() < kMaxFaultBytes) {
    const auto decoded = os::decode_utf8(text);
    os::append_utf8(out, decoded ? decoded->code_point : U'\uFFFD');
    text.remove_prefix(decoded ? decoded->length : 1);
  }
  if (!text.empty()) out += "…";
  return out;
}

struct Place {
  std::size_t line = 1;
  std::size_t column = 1;
};

// Line and column (in bytes, both from 1) of the byte at offset.
Place place_of(std::string_view bytes, std::size_t offset) {
  Place place;
  offset = std::min(offset, bytes.size());
  for (std::size_t i = 0; i < offset; ++i) {
    if (bytes[i] == '\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
  }
  return place;
}

}  // namespace

Fault parse_fault(std::size_t position, std::string_view token, const nlohmann::detail::exception& fault) {
  if (const auto* parse = dynamic_cast<const nlohmann::detail::parse_error*>(&fault)) {
    // nlohmann's text reads "[json.exception.parse_error.101] parse error at
    // line 1, column 4: syntax error while parsing value - ...": keep what
    // follows the place, which is computed here in our own terms.
    std::string_view text = fault.what();
    if (const auto colon = text.find(": "); colon != std::string_view::npos) text.remove_prefix(colon + 2);
    return Fault{shown_text(text), parse->byte > 0 ? parse->byte - 1 : 0};
  }
  // The only other fault of a parse is a number beyond the range of a double;
  // the position is then just past the number.
  const std::size_t start = position >= token.size() ? position - token.size() : 0;
  return Fault{shown_text("number out of range: " + std::string(token)), start};
}

Fault bom_fault() { return Fault{"byte-order mark before the value", 0}; }

Fault depth_fault(std::string_view bytes) {
  // Only called once the parser accepted everything up to the level too deep,
  // so a plain scan that skips strings finds the opening bracket.
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) {
        return Fault{"nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels", i};
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return Fault{"nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels", bytes.size()};
}

Fault nul_fault(std::size_t offset) { return Fault{"unexpected NUL byte", offset}; }

std::string describe(std::string_view bytes, const Fault& fault) {
  const Place place = place_of(bytes, fault.offset);
  std::string out = fault.text;
  out += " at line ";
  out += std::to_string(place.line);
  out += " column ";
  out += std::to_string(place.column);
  return out;
}

}  // namespace tolva::list::detail

namespace tolva::list {

std::expected<nlohmann::json, std::string> parse_json(std::string_view bytes) {
  nlohmann::json value;
  nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder(value, false);
  if (auto read = read_json(bytes, builder); !read) return std::unexpected(std::move(read.error()));
  return value;
}

}  // namespace tolva::list
