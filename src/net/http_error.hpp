// A failed request as the HTTP agent saw it, and its one-line wording.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/failure.hpp"

namespace tolva::net {

enum class HttpErrorKind : std::uint8_t {
  Status,            // the server answered 400 to 599
  Io,                // the system failed to send or receive on the connection
  ReadTimeout,       // no data for the per-read timeout
  ConnectTimeout,    // no connection within the connect timeout
  HostNotFound,
  ConnectionFailed,  // no address of the host took the connection
  TooManyRedirects,
  RedirectFailed,    // a redirect without a usable target
  BodyTooLarge,
  HttpsOnly,         // a plain-HTTP URL, first or redirected
  HeaderTooBig,
  Tls,               // the TLS handshake or record layer failed
  Certificate,       // the server's certificate is not vouched for by the built-in roots
  CertificateDates,  // the server's chain is sound but for dates that don't cover this moment
  Protocol,          // a malformed or cut-short response
  BadUri,
  Http,
  InvalidProxy,
  ProxyConnect,      // the proxy refused the tunnel
  ProxyUnreachable,  // no connection to the proxy; detail: its host and port
  ProxySignInUnsupported,  // the proxy asks for a sign-in Setup has no means to give
  ProxySignInRefused,      // the proxy turned Setup's sign-in down
  ProxyScriptFailed, // the proxy script gave nothing and going without it failed; detail: both reasons
  BodyRefused,       // the caller's body reader stopped the transfer
  Stalled,           // the body came in slower than the least progress allowed
  Cancelled,         // the cancel flag stopped the transfer
  FolderMissing,     // a release folder that isn't there; detail: the folder
  FolderLacks,       // a release folder without the resource; detail: its path below the folder
  FolderOddEntry,    // a link, or something not a plain file or folder, in a release folder; detail: its path
  Other,
};

struct HttpError {
  HttpErrorKind kind;
  std::string detail;      // the client's own detail, or the URL for HttpsOnly
  std::uint64_t number{};  // status code, body limit, or header size for HeaderTooBig
  bool in_body = false;    // the response had started: the body failed while it was read
};

inline constexpr std::uint64_t kMaxResponseHeaderBytes = 65536;

// The row a run that fails with this error lands in: a release folder that
// lacks a part, or holds something it shouldn't, fails the release's checks;
// anything else is a release that couldn't be reached.
text::Row row_of(const HttpError& error);

// The HTTP client's own description of the failure (lower case, no final stop).
std::string client_description(const HttpError& error);

// The text shown to the user: the status sentence, the certificate sentence for
// anything the built-in roots don't vouch for, or the client's description.
// The words Setup has for a kind are keys of the texts table; the client's
// own details (a TLS stack's, the system's) stay as they came.
text::Message describe_http_message(const HttpError& error);
// The same in English, for the log.
std::string describe_http_error(const HttpError& error);

}  // namespace tolva::net
