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
// of method, and some readers walk a store without holding its lock: listing
// every key manager while a TLS handshake decodes the server's key is one. A
// first use on one thread (a handshake, a signature check) can then crash a
// thread that reads. Filling every store here, once and on one thread, leaves
// them only ever read afterwards.
void fill_method_stores() {
  EVP_MD_do_all_provided(nullptr, [](EVP_MD*, void*) {}, nullptr);
  EVP_CIPHER_do_all_provided(nullptr, [](EVP_CIPHER*, void*) {}, nullptr);
  EVP_MAC_do_all_provided(nullptr, [](EVP_MAC*, void*) {}, nullptr);
  EVP_KDF_do_all_provided(nullptr, [](EVP_KDF*, void*) {}, nullptr);
  EVP_RAND_do_all_provided(nullptr, [](EVP_RAND*, void*) {}, nullptr);
  EVP_KEYMGMT_do_all_provided(nullptr, [](EVP_KEYMGMT*, void*) {}, nullptr);
  EVP_KEYEXCH_do_all_provided(nullptr, [](EVP_KEYEXCH*, void*) {}, nullptr);
  EVP_KEM_do_all_provided(nullptr, [](EVP_KEM*, void*) {}, nullptr);
  EVP_SIGNATURE_do_all_provided(nullptr, [](EVP_SIGNATURE*, void*) {}, nullptr);
  EVP_ASYM_CIPHER_do_all_provided(nullptr, [](EVP_ASYM_CIPHER*, void*) {}, nullptr);
  OSSL_DECODER_do_all_provided(nullptr, [](OSSL_DECODER*, void*) {}, nullptr);
  OSSL_ENCODER_do_all_provided(nullptr, [](OSSL_ENCODER*, void*) {}, nullptr);
  OSSL_STORE_LOADER_do_all_provided(nullptr, [](OSSL_STORE_LOADER*, void*) {}, nullptr);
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
