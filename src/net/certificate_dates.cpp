#include "net/certificate_dates.hpp"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace tolva::net {
namespace {

// Where a chain's check keeps its first date fault.
int fault_slot() {
  static const int index = X509_STORE_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

int pass_over_dates(int ok, X509_STORE_CTX* store) {
  if (ok != 0) return 1;
  const int error = X509_STORE_CTX_get_error(store);
  if (!is_date_fault(error)) return 0;
  auto* fault = static_cast<int*>(X509_STORE_CTX_get_ex_data(store, fault_slot()));
  if (fault == nullptr) return 0;
  if (*fault == X509_V_OK) *fault = error;
  return 1;
}

// libcurl matches the certificate to the server's name only after the
// handshake, which a date fault would end first: a sound chain issued for
// another name is no clock's fault. The name is the one the client sent
// (SNI); an address has none, and is left to libcurl.
bool names_another_server(X509_STORE_CTX* store) {
  const auto* ssl = static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (ssl == nullptr || leaf == nullptr) return false;
  const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  return name != nullptr && X509_check_host(leaf, name, 0, 0, nullptr) != 1;
}

}  // namespace

int verify_dates_last(X509_STORE_CTX* store) {
  int fault = X509_V_OK;
  if (X509_STORE_CTX_set_ex_data(store, fault_slot(), &fault) != 1) return 0;
  X509_STORE_CTX_set_verify_cb(store, pass_over_dates);
  int verified = X509_verify_cert(store);
  X509_STORE_CTX_set_ex_data(store, fault_slot(), nullptr);
  if (verified == 1 && fault != X509_V_OK) {
    X509_STORE_CTX_set_error(store, names_another_server(store) ? X509_V_ERR_HOSTNAME_MISMATCH : fault);
    verified = 0;
  }
  return verified;
}

bool is_date_fault(long verify_result) {
  return verify_result == X509_V_ERR_CERT_HAS_EXPIRED || verify_result == X509_V_ERR_CERT_NOT_YET_VALID;
}

}  // namespace tolva::net
