// libcurl easy handles with the TLS settings every request of Setup uses.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace tolva::net {

struct CurlDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

class TlsTrust;

// A new easy handle restricted to HTTPS (when https_only) with TLS 1.2 or 1.3,
// its servers' certificates checked with the trust, which must outlive it;
// checking can't be switched off.
CurlHandle new_curl_handle(bool https_only, const TlsTrust& trust);

// The first set proxy variable, in the order Setup honours them, and the
// exceptions; an empty url means no proxy.
struct ProxySetting {
  std::string url;
  std::string no_proxy;
  bool usable = true;
};
ProxySetting proxy_from_environment();

// Sends the easy handle's requests through the proxy URL, or direct when it
// is empty; no_proxy as libcurl reads it. The proxy's sign-in is the one the
// URL carries, else, when logon allows it, the user's own Windows logon where
// libcurl can use it.
void apply_proxy(CURL* easy, const std::string& proxy, const std::string& no_proxy, bool logon);

// Whether this libcurl can carry several requests on one connection through
// a proxy's tunnel: before 8.0.0 a request could be put on a tunnel still
// being opened, and fail with "send: no filter connected".
bool multiplexes_through_proxies();

// The sign-in schemes that apply_proxy offers this proxy (CURLAUTH_ bits);
// none when there is nothing to sign in with.
unsigned long proxy_sign_ins(std::string_view proxy, bool logon);

// Scheme, host and port of a URL as libcurl reads it; the port defaults by
// scheme, the scheme is in lower case.
struct UrlHost {
  std::string scheme;
  std::string host;
  long port = 0;
};
bool split_url(std::string_view url, UrlHost& out, std::string& detail);

}  // namespace tolva::net
