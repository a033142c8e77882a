// One request's callbacks fed whatever a server could send: header lines of
// any size, interim and final header blocks with any status, body bytes, and
// at the end a redirect's target as the agent would follow it. Besides
// crashes: the header blocks together never pass the limit unnoticed, the
// reader never gets more than the body limit, a redirect's own body never
// reaches the reader and is cut off past its limit, and a target the agent
// accepts names a host and a port.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "net/curl_handle.hpp"
#include "net/hop_callbacks.hpp"
#include "net/http_error.hpp"

using tolva::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto take = [&in](std::size_t bytes) {
    const std::string_view part = in.substr(0, bytes);
    in.remove_prefix(part.size());
    return part;
  };
  const auto number = [&take](std::size_t bytes) {
    std::uint64_t value = 0;
    for (const char c : take(bytes)) value = value << 8 | static_cast<std::uint8_t>(c);
    return value;
  };

  std::uint64_t delivered = 0;
  const tolva::net::BodySink sink = [&delivered](std::span<const char> bytes) {
    delivered += bytes.size();
    return true;
  };
  tolva::net::Transfer t{&sink, number(2), nullptr};
  std::uint64_t header_seen = 0;
  bool stopped = false;
  while (!in.empty() && !stopped) {
    const auto op = number(1) % 3;
    if (op == 0) {
      // A header line, up to 64 KiB; the size is counted ahead of the bytes
      // so that large lines cost no input.
      const std::size_t length = number(2);
      std::string line(take(length));
      line.resize(length, 'x');
      header_seen += length;
      stopped = !tolva::net::take_header_line(t, line);
      check(stopped == (header_seen > tolva::net::kMaxResponseHeaderBytes), "the header limit counts every block");
      check(!stopped || t.header_too_big, "a header block stopped for its size says so");
    } else if (op == 1) {
      tolva::net::end_header_block(t, static_cast<long>(number(2) % 1000));
    } else {
      const std::size_t length = number(2);
      std::string bytes(take(length));
      bytes.resize(length, 'b');
      const bool was_redirect = t.redirecting;
      const std::uint64_t before = delivered;
      stopped = !tolva::net::take_body(t, bytes);
      if (was_redirect) {
        check(delivered == before, "a redirect's own body never reaches the reader");
        check(stopped == (t.redirect_body > tolva::net::kMaxRedirectBody), "a redirect's body is cut off past its limit");
      }
    }
    check(delivered <= t.limit, "the reader never gets more than the body limit");
    check(t.received <= t.limit, "no more is counted than the limit");
  }
  if (t.redirecting) {
    tolva::net::UrlHost host;
    std::string detail;
    if (tolva::net::split_url(in, host, detail)) {
      check(host.port > 0 && host.port < 65536, "a followed target has a port");
    } else {
      check(!detail.empty(), "a refused target has a reason");
    }
  }
  return 0;
}
