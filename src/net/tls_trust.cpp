#include "net/tls_trust.hpp"

#include <openssl/ssl.h>

#include "net/certificate_dates.hpp"
#include "os/machine_roots.hpp"

namespace tolva::net {

CURLcode on_tls_context(CURL*, void* context, void* data) {
  auto* tls = static_cast<SSL_CTX*>(context);
  check_dates_last(tls);
  X509_STORE* store = SSL_CTX_get_cert_store(tls);
  // A root the store holds already (one of the built-in set) is refused as
  // a duplicate, which changes nothing.
  for (const auto& root : static_cast<const TlsTrust*>(data)->added_roots_) X509_STORE_add_cert(store, root.get());
  return CURLE_OK;
}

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

const TlsTrust& TlsTrust::built_in_only() {
  static const TlsTrust trust(false);
  return trust;
}

}  // namespace tolva::net
