// A TLS server of a test's own on loopback, presenting one certificate that
// the test issues with the root, names and dates it needs: for the failures
// that only a certificate with such dates can produce.
#pragma once

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace tolva::testing {

struct X509Free {
  void operator()(X509* c) const { X509_free(c); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ContextFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using Certificate = std::unique_ptr<X509, X509Free>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

inline constexpr long kDay = 24 * 60 * 60;

// A leaf for the names (e.g. "IP:127.0.0.1, DNS:localhost") issued by the
// root of the tests' certificate folder named root_name ("root",
// "other-root"), valid from and to the given offsets from now; empty when it
// can't be made.
struct Leaf {
  Certificate certificate;
  Key key;
};
Leaf issue_leaf(const std::string& certs_folder, const std::string& root_name, long valid_from, long valid_to,
                const char* names);

// Serves the leaf on a loopback port: each connection gets the handshake
// and, if the client goes on, a short answer ("ok").
class OneCertificateServer {
 public:
  explicit OneCertificateServer(const Leaf& leaf);
  ~OneCertificateServer();
  OneCertificateServer(const OneCertificateServer&) = delete;
  OneCertificateServer& operator=(const OneCertificateServer&) = delete;

  int port() const { return port_; }

 private:
  void serve();

  std::unique_ptr<SSL_CTX, ContextFree> context_;
  BIO* acceptor_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace tolva::testing
