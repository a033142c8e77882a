#include "net/tls_trust.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "net/certificate_dates.hpp"
#include "net/root_certificates.hpp"
#include "os/machine_roots.hpp"

namespace tolva::net {

namespace {

int verify_chain(X509_STORE_CTX* store, void*) { return verify_dates_last(store); }

CURLcode on_tls_context(CURL*, void* context, void* data) {
  auto* ssl_context = static_cast<SSL_CTX*>(context);
  // Shared, counted: the store outlives whichever of the trust and the
  // connection goes last.
  SSL_CTX_set1_cert_store(ssl_context, static_cast<X509_STORE*>(data));
  SSL_CTX_set_cert_verify_callback(ssl_context, verify_chain, nullptr);
  return CURLE_OK;
}

}  // namespace

TlsTrust::TlsTrust(bool machine_roots) : roots_(X509_STORE_new()) {
  const std::string_view pem = root_certificates();
  BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (X509* root = PEM_read_bio_X509(in, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(roots_, root);  // takes its own reference
    X509_free(root);
  }
  BIO_free(in);
  ERR_clear_error();  // the end of the roots reads as an error, which no later TLS failure may report
  // A root the store holds already (one of the built-in set) is refused as a
  // duplicate, which changes nothing.
  if (machine_roots) {
    for (const std::string& der : os::machine_added_roots()) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
      if (X509* root = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()))) {
        X509_STORE_add_cert(roots_, root);
        added_roots_.emplace_back(root);
      }
    }
  }
  // As libcurl sets its own stores: a root in the store is an anchor even if
  // it isn't self-signed.
  X509_STORE_set_flags(roots_, X509_V_FLAG_PARTIAL_CHAIN);
}

TlsTrust::~TlsTrust() { X509_STORE_free(roots_); }

void TlsTrust::apply(CURL* easy) const {
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, on_tls_context);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, roots_);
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
