// Reading the release server's JSON documents: exactly one value, nested at
// most 127 levels, with faults described by their line and column.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolva::list {

inline constexpr std::size_t kMaxJsonDepth = 127;

namespace detail {

struct Fault {
  std::string text;
  std::size_t offset;  // of the byte where the reader stopped
};

Fault parse_fault(std::size_t position, std::string_view token, const nlohmann::detail::exception& fault);
Fault bom_fault();
Fault depth_fault(std::string_view bytes);
Fault nul_fault(std::size_t offset);
std::string describe(std::string_view bytes, const Fault& fault);

// Forwards every event to the handler and stops the parse at the 128th level
// of nesting. The parser itself is not recursive, so no depth can crash it.
template <class Handler>
class DepthLimit {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  DepthLimit(std::string_view bytes, Handler& handler) : bytes_(bytes), handler_(handler) {}

  bool null() { return handler_.null(); }
  bool boolean(bool value) { return handler_.boolean(value); }
  bool number_integer(number_integer_t value) { return handler_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return handler_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) { return handler_.number_float(value, text); }
  bool string(string_t& value) { return handler_.string(value); }
  bool binary(binary_t& value) { return handler_.binary(value); }
  bool key(string_t& value) { return handler_.key(value); }
  bool start_object(std::size_t elements) { return enter() && handler_.start_object(elements); }
  bool start_array(std::size_t elements) { return enter() && handler_.start_array(elements); }
  bool end_object() { return leave() && handler_.end_object(); }
  bool end_array() { return leave() && handler_.end_array(); }

  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& fault) {
    fault_ = parse_fault(position, token, fault);
    return false;
  }

  Fault fault() const { return fault_ ? *fault_ : depth_fault(bytes_); }

 private:
  bool enter() { return ++depth_ <= kMaxJsonDepth; }
  bool leave() {
    --depth_;
    return true;
  }

  std::string_view bytes_;
  Handler& handler_;
  std::size_t depth_ = 0;
  std::optional<Fault> fault_;
};

}  // namespace detail

// Feeds one JSON document to a SAX handler (nlohmann's event interface). The
// error is the reader's description of the first fault, "<fault> at line N
// column M". A handler that stops the parse itself is not supported.
template <class Handler>
std::expected<void, std::string> read_json(std::string_view bytes, Handler& handler) {
  // nlohmann's reader takes a NUL byte for the end of the input, so it reads
  // only up to the first one; JSON allows a raw NUL nowhere, so wherever one
  // is reached it is the fault.
  // The library skips a leading byte-order mark unasked; JSON on the wire has
  // none, and the value must start the document.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::unexpected(detail::describe(bytes, detail::bom_fault()));
  const std::size_t nul = bytes.find('\0');
  const std::string_view before_nul = bytes.substr(0, nul);
  detail::DepthLimit<Handler> limit(before_nul, handler);
  const bool read = nlohmann::json::sax_parse(before_nul.begin(), before_nul.end(), &limit);
  if (read && nul == std::string_view::npos) return {};
  detail::Fault fault = read ? detail::Fault{} : limit.fault();
  if (nul != std::string_view::npos && (read || fault.offset >= nul)) fault = detail::nul_fault(nul);
  return std::unexpected(detail::describe(bytes, fault));
}

// The whole document as a value tree, for small documents.
std::expected<nlohmann::json, std::string> parse_json(std::string_view bytes);

}  // namespace tolva::list
