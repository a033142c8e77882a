// What a user can do about a failure decides the window's advice under its
// message; the kind travels beside the finished text, never read from it.
#pragma once

#include <cstdint>

#include "net/http_error.hpp"

namespace tolva::net {

enum class FailureKind : std::uint8_t {
  Unknown,            // no advice beyond the message
  NoConnection,       // no route to the server: offline, no name, nothing listening
  Proxy,              // a proxy in the way refused, couldn't be reached or wants a sign-in
  Certificate,        // something answered with a certificate the built-in roots don't vouch for
  Clock,              // a sound certificate whose dates don't cover this computer's date
  ServerError,        // the server answered with an error of its own
  SignInPage,         // a network's sign-in page came in place of the release
  DiskFull,           // the disk has no room for the build
  FolderNotWritable,  // the install folder can't be made or written by this user
  DamagedDownload,    // bytes arrived but not the bytes sent
};

// The kind of a failed request; Unknown for what the caller decides itself
// (a body it refused, a cancel).
FailureKind failure_kind_of(const HttpError& error);

}  // namespace tolva::net
