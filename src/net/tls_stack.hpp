// The one place that starts OpenSSL and libcurl for the whole process.
#pragma once

#include <span>
#include <string_view>

namespace tolva::net {

// Variables through which the machine could steer the TLS stack: a
// configuration file that loads a provider or engine DLL, a key log that
// writes the session secrets out, other trusted roots. Only the proxy
// variables are honoured, and Setup reads those itself.
std::span<const std::string_view> ignored_tls_variables();

// Removes the variables above from this process, then starts OpenSSL with its
// configuration file switched off and every method it has in place, and
// libcurl on top of it. Runs once; must run before anything else touches
// OpenSSL (a digest or a key included), because OpenSSL's first use otherwise
// loads the machine's configuration, and a first use racing another thread's
// can crash it.
void start_tls_stack();

}  // namespace tolva::net
