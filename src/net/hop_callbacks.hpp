// What one request's callbacks observe as libcurl hands them the answer: the
// header block's size, where the body begins, a redirect's own body, and the
// body up to its limit; the outcome is told apart from this after the
// transfer ends.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "net/http_agent.hpp"

namespace tolva::net {

// A redirect's own body is read and dropped, so that its connection can serve
// the next hop; a longer one is cut off, and the hop made all the same.
inline constexpr std::uint64_t kMaxRedirectBody = 65536;

struct Transfer {
  const BodySink* sink;
  std::uint64_t limit;
  CURL* easy;
  const SizeHint* size_hint = nullptr;
  std::uint64_t received = 0;
  std::uint64_t header_bytes = 0;  // of every header block so far, interim ones included
  std::uint64_t redirect_body = 0;
  bool in_body = false;      // the header block of a successful answer has ended
  bool redirecting = false;  // the header block of a redirect has ended
  bool body_too_large = false;
  bool header_too_big = false;
  bool refused = false;
  bool size_told = false;
};

// One line of a header block; false stops the transfer (the block is too big).
bool take_header_line(Transfer& t, std::string_view line);
// The blank line that ends a header block, with the status of that answer.
void end_header_block(Transfer& t, long status);
// Bytes of the body; false stops the transfer (past the limit, or refused).
bool take_body(Transfer& t, std::span<const char> data);

// The callbacks as libcurl calls them, with a Transfer as their user data.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user);
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user);

}  // namespace tolva::net
