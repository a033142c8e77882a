// The proxy lists and exception lists of Windows' own settings, read as
// Windows reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolva::net {

// The libcurl proxy URL that a manual proxy list names for a scheme: the
// scheme's own entry ("https=host:port"), else the entry for every scheme
// ("host:port"), else the SOCKS entry ("socks=host:port"); empty when it names
// none. A proxy without a port is on port 80.
std::string manual_proxy_for(std::string_view list, std::string_view scheme);

// A proxy as WinHTTP names it ("host:port", perhaps with a scheme) as a
// libcurl proxy URL.
std::string proxy_url_of(std::string_view entry);

// Whether the exceptions send a request for host and port of the scheme
// past the proxy. Entries are separated by ';', ',' or white space; each is a
// host pattern with '*' for any run of characters, optionally behind
// "scheme://" and before ":port", matched without regard to case; "<local>"
// stands for every host name without a dot.
bool bypasses_proxy(std::string_view exceptions, std::string_view scheme, std::string_view host, long port);

// "host:port" of a libcurl proxy URL, without its scheme or any sign-in it
// carries: what the user may read of it.
std::string proxy_display_name(std::string_view proxy_url);

// Whether the target's name is looked up here rather than by the proxy: a
// direct connection, or a SOCKS proxy that takes addresses only.
bool resolves_names_here(std::string_view proxy_url);

// Whether a libcurl proxy URL carries a user name and password.
bool proxy_carries_sign_in(std::string_view proxy_url);

}  // namespace tolva::net
