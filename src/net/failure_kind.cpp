/*
 * Reduces a request's error to the kind of advice it calls for, by its kind alone except for a
 * protocol error, where in_body decides too.
 */
#include "net/failure_kind.hpp"

namespace tolva::net {

FailureKind failure_kind_of(const HttpError& error) {
  switch (error.kind) {
    case HttpErrorKind::Status:
      return FailureKind::ServerError;  // 4xx too: the server has no such file for this Setup
    case HttpErrorKind::ReadTimeout:
    case HttpErrorKind::ConnectTimeout:
    case HttpErrorKind::HostNotFound:
    case HttpErrorKind::ConnectionFailed:
    // A receive error or a stall partway through a body still counts as a lost connection; in_body
    // isn't consulted here.
    case HttpErrorKind::Io:
    case HttpErrorKind::Stalled:
      return FailureKind::NoConnection;
    case HttpErrorKind::InvalidProxy:
    case HttpErrorKind::ProxyConnect:
    case HttpErrorKind::ProxyUnreachable:
    case HttpErrorKind::ProxySignInUnsupported:
    case HttpErrorKind::ProxySignInRefused:
    case HttpErrorKind::ProxyScriptFailed:
      return FailureKind::Proxy;
    case HttpErrorKind::Certificate:
    case HttpErrorKind::Tls:
      return FailureKind::Certificate;
    case HttpErrorKind::CertificateDates:
      return FailureKind::Clock;
    case HttpErrorKind::Protocol:
      // classify turns both CURLE_PARTIAL_FILE and CURLE_GOT_NOTHING into Protocol: a body cut
      // short has in_body set and counts as damage, an empty reply doesn't.
      return error.in_body ? FailureKind::DamagedDownload : FailureKind::ServerError;
    case HttpErrorKind::TooManyRedirects:
    case HttpErrorKind::RedirectFailed:
    case HttpErrorKind::BodyTooLarge:
    case HttpErrorKind::HeaderTooBig:
    case HttpErrorKind::Http:
      return FailureKind::ServerError;
    case HttpErrorKind::HttpsOnly:
    case HttpErrorKind::BadUri:
    case HttpErrorKind::BodyRefused:
    case HttpErrorKind::Cancelled:
    case HttpErrorKind::FolderMissing:
    case HttpErrorKind::FolderLacks:
    case HttpErrorKind::FolderOddEntry:
    case HttpErrorKind::Other:
      return FailureKind::Unknown;
  }
  // Reached only by a value no case lists; without a default, compilers can warn when a new
  // enumerator is left out.
  return FailureKind::Unknown;
}

}  // namespace tolva::net
