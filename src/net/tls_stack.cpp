#include "net/tls_stack.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <array>
#include <mutex>

#include "os/environment.hpp"

namespace tolva::net {

std::span<const std::string_view> ignored_tls_variables() {
  static constexpr std::array<std::string_view, 14> kVariables = {
      "OPENSSL_CONF",  "OPENSSL_CONF_INCLUDE", "OPENSSL_MODULES", "OPENSSL_ENGINES", "OPENSSL_ia32cap",
      "OPENSSL_TRACE", "SSLKEYLOGFILE",        "SSL_CERT_FILE",   "SSL_CERT_DIR",    "CURL_CA_BUNDLE",
      "CURL_SSL_BACKEND", "CURL_HOME",         "CURL_DEBUG_SIZE", "CURL_ENTROPY",
  };
  return kVariables;
}

void start_tls_stack() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::string_view name : ignored_tls_variables()) os::set_environment_variable(name, std::nullopt);
    // Consumes OpenSSL's one-time configuration step, so the load that
    // libcurl (or a digest's first use) asks for later is a no-op.
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

}  // namespace tolva::net
