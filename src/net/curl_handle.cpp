#include "net/curl_handle.hpp"

#include <array>

#include "net/proxy_rules.hpp"
#include "net/tls_stack.hpp"
#include "net/tls_trust.hpp"
#include "os/environment.hpp"

namespace tolva::net {
namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

// Empty both when the URL lacks the part and when reading it fails. libcurl allocates the text, so
// it is copied and then released with curl_free.
std::string take_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

CurlHandle new_curl_handle(bool https_only, const TlsTrust& trust) {
  start_tls_stack();
  CurlHandle handle(curl_easy_init());
  CURL* easy = handle.get();
  const char* protocols = https_only ? "https" : "http,https";
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // HTTP/2 where the server offers it in the TLS handshake, else HTTP/1.1.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  // The trust's roots alone: neither the files of this machine nor Windows'
  // own program store may vouch for a server. Without them set, libcurl
  // leaves every TLS context's store empty for the trust to fill.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
  trust.apply(easy);
  return handle;
}

ProxySetting proxy_from_environment() {
  constexpr std::array kProxyVariables = {"ALL_PROXY",  "all_proxy",  "HTTPS_PROXY",
                                          "https_proxy", "HTTP_PROXY", "http_proxy"};
  ProxySetting proxy;
  // The first variable that isn't empty wins, so ALL_PROXY comes before HTTPS_PROXY; one that is
  // set but empty is passed over.
  for (const char* name : kProxyVariables) {
    if (auto value = os::environment_variable(name); value && !value->empty()) {
      proxy.url = std::move(*value);
      break;
    }
  }
  // An empty NO_PROXY counts as unset and lets the lower-case name decide.
  if (auto value = os::environment_variable("NO_PROXY"); value && !value->empty()) {
    proxy.no_proxy = std::move(*value);
  } else if (auto lower = os::environment_variable("no_proxy"); lower) {
    proxy.no_proxy = std::move(*lower);
  }
  if (!proxy.url.empty()) {
    CurlUrl url(curl_url());
    const bool parsed = curl_url_set(url.get(), CURLUPART_URL, proxy.url.c_str(), CURLU_DEFAULT_SCHEME) == CURLUE_OK;
    const std::string scheme = parsed ? take_part(url.get(), CURLUPART_SCHEME) : std::string();
    proxy.usable = scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a" ||
                   scheme == "socks5" || scheme == "socks5h";
  }
  return proxy;
}

unsigned long proxy_sign_ins(std::string_view proxy, bool logon) {
  if (proxy.empty()) return CURLAUTH_NONE;
  if (proxy_carries_sign_in(proxy)) return CURLAUTH_ANY;
  if (!logon) return CURLAUTH_NONE;
  // Without a password of its own, only schemes that sign in as the logged-on
  // user: Negotiate (Kerberos) or NTLM through Windows' SSPI. Nothing is
  // asked of the user or kept.
  const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
  if ((version->features & CURL_VERSION_SSPI) != 0) return CURLAUTH_NEGOTIATE | CURLAUTH_NTLM;
  return CURLAUTH_NONE;
}

bool multiplexes_through_proxies() { return curl_version_info(CURLVERSION_NOW)->version_num >= 0x080000; }

void apply_proxy(CURL* easy, const std::string& proxy, const std::string& no_proxy, bool logon) {
  // An explicit empty proxy also keeps libcurl from reading the variables in
  // its own order.
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  // Where the tunnel can't carry several requests, one at a time, as over
  // HTTP/1.1, on as many tunnels.
  const bool one_request_a_tunnel = !proxy.empty() && !multiplexes_through_proxies();
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, one_request_a_tunnel ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_2TLS);
  curl_easy_setopt(easy, CURLOPT_NOPROXY, no_proxy.empty() ? nullptr : no_proxy.c_str());
  const unsigned long schemes = proxy_sign_ins(proxy, logon);
  curl_easy_setopt(easy, CURLOPT_PROXYAUTH, schemes == CURLAUTH_NONE ? CURLAUTH_BASIC : schemes);
  // An empty user and password tell SSPI to use the logged-on user's own.
  const bool windows_logon = schemes == (CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
  curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, windows_logon ? ":" : nullptr);
}

bool split_url(std::string_view text, UrlHost& out, std::string& detail) {
  CurlUrl url(curl_url());
  const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0);
  if (code != CURLUE_OK) {
    detail = curl_url_strerror(code);
    return false;
  }
  out.scheme = take_part(url.get(), CURLUPART_SCHEME);
  out.host = take_part(url.get(), CURLUPART_HOST);
  const std::string port = take_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  out.port = port.empty() ? 443 : std::stol(port);
  return true;
}

}  // namespace tolva::net
