#include "net/tls_trust.hpp"

#include <openssl/ssl.h>

#include "net/certificate_dates.hpp"
#include "os/machine_roots.hpp"

namespace tolva::net {

namespace {

int verify_chain(X509_STORE_CTX* store, void* data) {
  // Added here, when the chain is checked, to whatever store libcurl has
  // put the built-in roots in by then. A root the store holds already (one
  // of the built-in set) is refused as a duplicate, which changes nothing.
  X509_STORE* roots = X509_STORE_CTX_get0_store(store);
  for (const X509* root : static_cast<const TlsTrust*>(data)->added_roots()) {
    X509_STORE_add_cert(roots, const_cast<X509*>(root));
  }
  return verify_dates_last(store);
}

CURLcode on_tls_context(CURL*, void* context, void* data) {
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), verify_chain, data);
  return CURLE_OK;
}

}  // namespace

TlsTrust::TlsTrust(bool machine_roots) {
  if (!machine_roots) return;
  for (const std::string& der : os::machine_added_roots()) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    if (X509* root = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()))) added_roots_.emplace_back(root);
  }
}

void TlsTrust::apply(CURL* easy) const {
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, on_tls_context);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<TlsTrust*>(this));
}

std::vector<const X509*> TlsTrust::added_roots() const {
  std::vector<const X509*> roots;
  for (const auto& root : added_roots_) roots.push_back(root.get());
  return roots;
}

const TlsTrust& TlsTrust::built_in_only() {
  static const TlsTrust trust(false);
  return trust;
}

}  // namespace tolva::net
