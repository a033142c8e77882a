#include "net/curl_result.hpp"

#include "net/certificate_dates.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include "net/proxy_rules.hpp"

namespace tolva::net {
namespace {

// libcurl's and nghttp2's own limits on a response's header block. Ours
// normally comes first; an HTTP/2 CONTINUATION flood is stopped only there.
// Returns the size they name ("... headers: 307736 > 307200"), or one past
// our limit when they name none.
std::optional<std::uint64_t> library_header_limit(const CurlResult& r) {
  const std::string& detail = r.detail;
  const bool hit = detail.find("Too large response headers") != std::string::npos ||
                   detail.find("Too many CONTINUATION frames") != std::string::npos;
  if (!hit) return std::nullopt;
  std::uint64_t size = std::max(r.header_bytes, kMaxResponseHeaderBytes + 1);
  if (const std::size_t colon = detail.find(": "); colon != std::string::npos) {
    std::uint64_t named = 0;
    const char* first = detail.data() + colon + 2;
    if (const auto [end, error] = std::from_chars(first, detail.data() + detail.size(), named);
        error == std::errc() && end != first) {
      size = std::max(size, named);
    }
  }
  return size;
}

}  // namespace

HttpError classify(const CurlResult& r) {
  const CURLcode code = r.code;
  HttpError error{HttpErrorKind::Other, r.detail, 0, r.in_body};
  auto make = [&](HttpErrorKind kind, std::uint64_t number = 0) {
    error.kind = kind;
    error.number = number;
    return error;
  };
  switch (r.stop) {
    case WatchStop::Cancelled: return make(HttpErrorKind::Cancelled);
    case WatchStop::ReadTimeout: return make(HttpErrorKind::ReadTimeout);
    // Headers that trickle in count as a timeout; a body that does, as stalled.
    case WatchStop::TooSlow: return make(r.in_body ? HttpErrorKind::Stalled : HttpErrorKind::ReadTimeout);
    case WatchStop::None: break;
  }
  if (r.body_too_large) return make(HttpErrorKind::BodyTooLarge, r.body_limit);
  if (r.header_too_big) return make(HttpErrorKind::HeaderTooBig, r.header_bytes);
  if (!r.in_body) {
    if (const auto size = library_header_limit(r)) return make(HttpErrorKind::HeaderTooBig, *size);
  }
  if (r.refused) return make(HttpErrorKind::BodyRefused);

  if (!r.proxy.empty()) {
    const std::string proxy = proxy_display_name(r.proxy);
    // 407 to a CONNECT, or to a plain request the proxy carries itself.
    if (r.proxy_status == 407 || r.status == 407) {
      error.detail = proxy;
      const bool can_answer = (r.proxy_sign_ins & r.proxy_sign_ins_asked) != 0;
      return make(can_answer ? HttpErrorKind::ProxySignInRefused : HttpErrorKind::ProxySignInUnsupported);
    }
    if (r.proxy_status >= 300) return make(HttpErrorKind::ProxyConnect);
    const bool timed_out = code == CURLE_OPERATION_TIMEDOUT && !r.sent && !r.connected;
    if (code == CURLE_COULDNT_CONNECT || timed_out) {
      error.detail = proxy;
      return make(HttpErrorKind::ProxyUnreachable);
    }
  }
  // A refused tunnel can surface as several codes; the proxy's answer decides.
  if (r.proxy_status >= 300) return make(HttpErrorKind::ProxyConnect);
  switch (code) {
    case CURLE_HTTP_RETURNED_ERROR: return make(HttpErrorKind::Status, static_cast<std::uint64_t>(r.status));
    case CURLE_COULDNT_RESOLVE_HOST: return make(HttpErrorKind::HostNotFound);
    case CURLE_COULDNT_RESOLVE_PROXY: return make(HttpErrorKind::InvalidProxy);
    case CURLE_COULDNT_CONNECT: return make(HttpErrorKind::ConnectionFailed);
    case CURLE_OPERATION_TIMEDOUT:
      return make(r.sent ? HttpErrorKind::ReadTimeout : HttpErrorKind::ConnectTimeout);
    case CURLE_OUT_OF_MEMORY:
      // libcurl keeps a single header line to 100 KiB and reports a longer
      // one as out of memory. The size given is what had arrived by then.
      if (r.sent && !r.in_body) {
        return make(HttpErrorKind::HeaderTooBig, r.header_bytes + CURL_MAX_HTTP_HEADER);
      }
      return make(HttpErrorKind::Other);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return make(HttpErrorKind::BadUri);
    case CURLE_PEER_FAILED_VERIFICATION:
      return make(is_date_fault(r.verify_result) ? HttpErrorKind::CertificateDates : HttpErrorKind::Certificate);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return make(HttpErrorKind::Io);
    case CURLE_PROXY: return make(HttpErrorKind::ProxyConnect);
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING: return make(HttpErrorKind::Protocol);
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return make(HttpErrorKind::Http);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CLIENTCERT:
      return make(HttpErrorKind::Tls);
    default: return make(HttpErrorKind::Other);
  }
}

}  // namespace tolva::net
