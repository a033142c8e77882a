#include "net/hop_callbacks.hpp"

#include "net/http_error.hpp"

namespace tolva::net {

bool take_header_line(Transfer& t, std::string_view line) {
  // Interim answers (100 Continue) count with the final one: a server could
  // otherwise send header blocks without end, each under the limit.
  t.header_bytes += line.size();
  if (t.header_bytes > kMaxResponseHeaderBytes) {
    t.header_too_big = true;
    return false;
  }
  return true;
}

void end_header_block(Transfer& t, long status) {
  // The body begins where the header block ends, before its first byte.
  t.in_body = status >= 200 && status < 300;
  t.redirecting = status >= 300 && status < 400;
}

bool take_body(Transfer& t, std::span<const char> data) {
  if (t.redirecting) {
    t.redirect_body += data.size();
    return t.redirect_body <= kMaxRedirectBody;
  }
  if (!t.size_told) {
    t.size_told = true;
    curl_off_t length = -1;
    if (t.size_hint != nullptr && t.easy != nullptr &&
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0 &&
        static_cast<std::uint64_t>(length) <= t.limit) {
      (*t.size_hint)(static_cast<std::uint64_t>(length));
    }
  }
  if (t.received + data.size() > t.limit) {
    // The reader still gets the part within the limit, as if it had read up
    // to the limit and no further.
    const std::size_t allowed = static_cast<std::size_t>(t.limit - t.received);
    if (allowed > 0) (*t.sink)(data.first(allowed));
    t.received = t.limit;
    t.body_too_large = true;
    return false;
  }
  t.received += data.size();
  if (!(*t.sink)(data)) {
    t.refused = true;
    return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (!take_header_line(t, line)) return 0;
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    end_header_block(t, status);
  }
  return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  return take_body(t, std::span<const char>(data, length)) ? length : 0;
}

}  // namespace tolva::net
