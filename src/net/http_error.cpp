#include "net/http_error.hpp"

namespace tolva::net {
namespace {

constexpr std::string_view kUntrustedCertificate =
    "something on this network answered in its place with a certificate Setup can't trust. "
    "A network filter or proxy may be blocking it; try another network";

}  // namespace

std::string client_description(const HttpError& error) {
  const std::string& detail = error.detail;
  switch (error.kind) {
    case HttpErrorKind::Status: return "http status: " + std::to_string(error.number);
    case HttpErrorKind::Io: return "io: " + detail;
    case HttpErrorKind::ReadTimeout: return "timeout: per read";
    case HttpErrorKind::ConnectTimeout: return "timeout: connect";
    case HttpErrorKind::HostNotFound: return "host not found";
    case HttpErrorKind::ConnectionFailed: return "connection failed";
    case HttpErrorKind::TooManyRedirects: return "too many redirects";
    case HttpErrorKind::RedirectFailed: return "redirect failed";
    case HttpErrorKind::BodyTooLarge:
      return "the response body is larger than request limit: " + std::to_string(error.number);
    case HttpErrorKind::HttpsOnly: return "configured for https only: " + detail;
    case HttpErrorKind::HeaderTooBig:
      return "response header is too big: " + std::to_string(error.number) + " > " +
             std::to_string(kMaxResponseHeaderBytes);
    case HttpErrorKind::Tls: return "OpenSSL: " + detail;
    case HttpErrorKind::Certificate: return "invalid peer certificate: " + detail;
    case HttpErrorKind::Protocol: return "protocol: " + detail;
    case HttpErrorKind::BadUri: return "bad uri: " + detail;
    case HttpErrorKind::Http: return "http: " + detail;
    case HttpErrorKind::InvalidProxy: return "invalid proxy url";
    case HttpErrorKind::ProxyConnect: return "CONNECT proxy failed: " + detail;
    case HttpErrorKind::Stalled: return "body data reading stalled";
    case HttpErrorKind::Cancelled: return "cancelled";
    case HttpErrorKind::BodyRefused:
    case HttpErrorKind::Other: return "other: " + detail;
  }
  return "other: " + detail;
}

std::string describe_http_error(const HttpError& error) {
  if (error.kind == HttpErrorKind::Status) return "the server answered " + std::to_string(error.number);
  std::string description = client_description(error);
  if (description.find("invalid peer certificate") != std::string::npos) return std::string(kUntrustedCertificate);
  return description;
}

}  // namespace tolva::net
