/*
 * Puts a failed request into words and picks the row its run lands in. client_description gives
 * the raw wording for each kind of failure, and describe_http_message sits on top of it: kinds
 * with a text of their own become keyed messages, and the rest fall back to the raw wording.
 * describe_http_error is the English reading of that same message, so the two can't drift apart.
 * Details are flattened by one_line before they go into a sentence. Nothing here keeps state; the
 * result depends only on the error passed in.
 */
#include "net/http_error.hpp"

#include <algorithm>

namespace tolva::net {
namespace {

// The caller wraps the text in a sentence of its own, with its full stop, and
// the window shows it on one line: the client's detail keeps neither line
// breaks nor a stop at its end.
std::string one_line(std::string_view detail) {
  // A run of breaks becomes one space, and breaks at the start vanish because out is still empty.
  // "\r\nread failed.\r\n" first becomes "read failed. " and then loses the space and the stop.
  std::string out;
  for (std::size_t i = 0; i < detail.size(); ++i) {
    if (detail[i] != '\r' && detail[i] != '\n') {
      out += detail[i];
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

// Used both to strip the name from a detail and to put it back in front, so the two must stay the
// same word.
constexpr std::string_view kTlsStack = "OpenSSL";

// libcurl's texts for TLS failures begin with the stack's name, sometimes
// twice ("OpenSSL SSL_read: OpenSSL/3.0.11: error:..."); the wording names it
// once.
std::string without_stack_name(std::string detail) {
  // Each pass cuts at least the name itself, so the loop ends. "OpenSSL SSL_read: OpenSSL/3.0.11:
  // error:..." loses "OpenSSL SSL_read: " in the first pass and "OpenSSL/3.0.11: " in the second,
  // which leaves "error:...".
  while (detail.starts_with(kTlsStack)) {
    // The space is part of the search, so a colon inside a code such as "error:..." doesn't count
    // as the end of a prefix.
    const std::size_t colon = detail.find(": ");
    // Without a colon, only the word that names the stack goes.
    const std::size_t end = colon != std::string::npos ? colon + 2 : std::min(detail.find(' '), detail.size());
    // With neither a colon nor a space, std::min turns npos into the full length and the whole
    // detail goes.
    detail.erase(0, end);
    while (detail.starts_with(' ')) detail.erase(0, 1);
  }
  return detail;
}

}  // namespace

// What error.number means depends on the kind: a status code, a body limit or a header size. Kinds
// that have a fixed phrase drop the detail.
std::string client_description(const HttpError& error) {
  const std::string detail = one_line(error.detail);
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
    case HttpErrorKind::Tls: return std::string(kTlsStack) + ": " + without_stack_name(detail);
    // describe_http_message searches for this phrase to choose the certificate text. Change the
    // wording in both places or in neither.
    case HttpErrorKind::Certificate: return "invalid peer certificate: " + detail;
    case HttpErrorKind::CertificateDates: return "certificate dates: " + detail;
    case HttpErrorKind::Protocol: return "protocol: " + detail;
    case HttpErrorKind::BadUri: return "bad uri: " + detail;
    case HttpErrorKind::Http: return "http: " + detail;
    case HttpErrorKind::InvalidProxy: return "invalid proxy url";
    case HttpErrorKind::ProxyConnect: return "CONNECT proxy failed: " + detail;
    case HttpErrorKind::ProxyUnreachable: return "couldn't connect to the proxy " + detail;
    case HttpErrorKind::ProxySignInUnsupported: return "the proxy " + detail + " asks for a sign-in Setup can't give";
    case HttpErrorKind::ProxySignInRefused: return "the proxy " + detail + " refused Setup's sign-in";
    // The detail already holds both reasons as a full wording, so it gets no prefix.
    case HttpErrorKind::ProxyScriptFailed: return detail;
    case HttpErrorKind::Stalled: return "body data reading stalled";
    case HttpErrorKind::Cancelled: return "cancelled";
    case HttpErrorKind::FolderMissing: return "there is no folder at " + detail;
    case HttpErrorKind::FolderLacks: return "the release folder lacks " + detail;
    case HttpErrorKind::FolderOddEntry:
      return detail + " in the release folder is a link or not a plain file, which Setup doesn't read";
    // A refusal by the caller's own body reader has no wording of its own and shares the one for
    // Other.
    case HttpErrorKind::BodyRefused:
    case HttpErrorKind::Other: return "other: " + detail;
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind lacks a case.
  return "other: " + detail;
}

// Works in two stages: the switch handles the kinds that have a key in the texts table, and what
// is left is judged by its raw wording below.
text::Message describe_http_message(const HttpError& error) {
  using text::Text;
  const auto keyed = [](Text key, std::vector<text::Arg> args = {}) { return text::Message(key, std::move(args)); };
  const std::string detail = one_line(error.detail);
  switch (error.kind) {
    case HttpErrorKind::Status: return keyed(Text::ReasonStatus, {text::arg("status", std::to_string(error.number))});
    // The detail is dropped here: the text speaks of the clock, whichever date failed.
    case HttpErrorKind::CertificateDates: return keyed(Text::ReasonClockWrong);
    case HttpErrorKind::ReadTimeout: return keyed(Text::ReasonReadTimeout);
    case HttpErrorKind::ConnectTimeout: return keyed(Text::ReasonConnectTimeout);
    case HttpErrorKind::HostNotFound: return keyed(Text::ReasonHostNotFound);
    case HttpErrorKind::ConnectionFailed: return keyed(Text::ReasonConnectionFailed);
    case HttpErrorKind::TooManyRedirects: return keyed(Text::ReasonTooManyRedirects);
    case HttpErrorKind::RedirectFailed: return keyed(Text::ReasonRedirectFailed);
    case HttpErrorKind::Stalled: return keyed(Text::ReasonStalled);
    case HttpErrorKind::Cancelled: return keyed(Text::ReasonCancelled);
    case HttpErrorKind::ProxyUnreachable: return keyed(Text::ReasonProxyUnreachable, {text::arg("proxy", detail)});
    case HttpErrorKind::ProxySignInUnsupported:
      return keyed(Text::ReasonProxySignInUnsupported, {text::arg("proxy", detail)});
    case HttpErrorKind::ProxySignInRefused: return keyed(Text::ReasonProxySignInRefused, {text::arg("proxy", detail)});
    case HttpErrorKind::FolderMissing: return keyed(Text::ReasonNoFolder, {text::arg("folder", detail)});
    case HttpErrorKind::FolderLacks: return keyed(Text::ReasonFolderLacks, {text::arg("path", detail)});
    case HttpErrorKind::FolderOddEntry: return keyed(Text::ReasonFolderOddEntry, {text::arg("path", detail)});
    // A new kind without a key lands here too and shows its client_description, so it needs a
    // wording there at least.
    default: break;
  }
  std::string description = client_description(error);
  // Matches on the text rather than the kind, so a Tls or Io error whose detail carries the phrase
  // also gets the certificate sentence, not just HttpErrorKind::Certificate.
  if (description.find("invalid peer certificate") != std::string::npos) return keyed(Text::ReasonUntrustedCertificate);
  return text::Message::plain(std::move(description));
}

std::string describe_http_error(const HttpError& error) { return describe_http_message(error).english(); }

text::Row row_of(const HttpError& error) {
  // FolderMissing is left out on purpose of this test: a folder that isn't there counts as
  // unreachable, while one that is there with wrong contents counts as rejected.
  if (error.kind == HttpErrorKind::FolderLacks || error.kind == HttpErrorKind::FolderOddEntry) {
    return text::Row::ReleaseRejected;
  }
  return text::Row::Unreachable;
}

}  // namespace tolva::net
