// The wording of a failed request from whatever libcurl and the callbacks
// observed: one line, lower case first, no final stop, the TLS stack named
// once, the status sentence only for a status, and never a proxy's password.
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "net/curl_result.hpp"

using tolva::fuzz::check;

namespace {

// Takes bytes from the front of the input, zeros once it runs out.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::uint64_t take(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      value = value << 8 | (size > 0 ? *data : 0);
      if (size > 0) ++data, --size;
    }
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  tolva::net::CurlResult result;
  result.code = static_cast<CURLcode>(in.take(1) % CURL_LAST);
  result.stop = static_cast<tolva::net::WatchStop>(in.take(1) % 4);
  const auto flags = in.take(1);
  result.sent = flags & 1;
  result.in_body = flags & 2;
  result.body_too_large = flags & 4;
  result.header_too_big = flags & 8;
  result.refused = flags & 16;
  result.connected = flags & 32;
  // Direct, a proxy, or one whose address carries a sign-in.
  constexpr const char* kProxies[] = {"", "http://proxy.test:3128", "http://ann:s3cret-word@proxy.test:3128"};
  result.proxy = kProxies[(flags >> 6) % 3];
  result.proxy_sign_ins = static_cast<unsigned long>(in.take(1));
  result.proxy_sign_ins_asked = static_cast<unsigned long>(in.take(1));
  result.status = static_cast<long>(in.take(2) % 1000);
  result.proxy_status = static_cast<long>(in.take(2) % 1000);
  result.body_limit = in.take(4);
  result.header_bytes = in.take(4);
  result.detail.assign(reinterpret_cast<const char*>(in.data), in.size);

  const tolva::net::HttpError error = tolva::net::classify(result);
  const std::string text = tolva::net::describe_http_error(error);
  check(!text.empty(), "never empty");
  check(text.find_first_of("\r\n") == std::string::npos, "one line");
  check(!text.ends_with("."), "no final stop");
  check(!(text.front() >= 'A' && text.front() <= 'Z') || text.starts_with("CONNECT") || text.starts_with("OpenSSL"),
        "begins in lower case, or with a name");
  check(!text.starts_with("OpenSSL: OpenSSL"), "the TLS stack named once");
  check(text.starts_with("the server answered ") == (error.kind == tolva::net::HttpErrorKind::Status),
        "the status sentence only for a status");
  check(error.in_body == result.in_body, "the body's start is kept");
  check(text.find("s3cret-word") == std::string::npos || result.detail.find("s3cret-word") != std::string::npos,
        "a proxy's password is never shown");
  return 0;
}
