#include "net/tls_stack.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/ssl.h>
#include <openssl/store.h>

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

namespace {

// OpenSSL 3.0 fills each of its method stores on the first use of that kind
// of method, from whichever thread comes first, while readers on other
// threads (a TLS handshake lists every key manager to decode the server's
// key) use a store's entries after letting go of its lock. OpenSSL means that
// to be safe; filling every store here, once and before a second thread uses
// OpenSSL, leaves the stores only ever read, so no handshake depends on it.
// Listing every method of one kind is what makes OpenSSL build them all.
template <class Method>
void fill(void (*do_all_provided)(OSSL_LIB_CTX*, void (*)(Method*, void*), void*)) {
  do_all_provided(nullptr, [](Method*, void*) {}, nullptr);
}

void fill_method_stores() {
  fill(EVP_MD_do_all_provided);
  fill(EVP_CIPHER_do_all_provided);
  fill(EVP_MAC_do_all_provided);
  fill(EVP_KDF_do_all_provided);
  fill(EVP_RAND_do_all_provided);
  fill(EVP_KEYMGMT_do_all_provided);
  fill(EVP_KEYEXCH_do_all_provided);
  fill(EVP_KEM_do_all_provided);
  fill(EVP_SIGNATURE_do_all_provided);
  fill(EVP_ASYM_CIPHER_do_all_provided);
  fill(OSSL_DECODER_do_all_provided);
  fill(OSSL_ENCODER_do_all_provided);
  fill(OSSL_STORE_LOADER_do_all_provided);
}

}  // namespace

void start_tls_stack() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::string_view name : ignored_tls_variables()) os::set_environment_variable(name, std::nullopt);
    // Consumes OpenSSL's one-time configuration step, so the load that
    // libcurl (or a digest's first use) asks for later is a no-op.
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    fill_method_stores();
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}

}  // namespace tolva::net
