// What a server's certificate chain may end in, and how it is checked, for
// every TLS connection of an easy handle (the proxy's included): the built-in
// roots, and, unless an administrator said no, the roots added to this
// machine's stores, which company networks and security programs that
// inspect TLS sign with. The release's signatures and digests still decide
// what is installed, whatever carried it.
#pragma once

#include <curl/curl.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace tolva::net {

class TlsTrust {
 public:
  // With machine_roots, the machine's added roots as its stores hold them now.
  explicit TlsTrust(bool machine_roots);
  ~TlsTrust();
  TlsTrust(const TlsTrust&) = delete;
  TlsTrust& operator=(const TlsTrust&) = delete;

  // The handle's connections check with this trust for as long as it lives:
  // all of them with one store of roots, read once, where each connection
  // would otherwise read the whole built-in set again into a store of its
  // own (over a megabyte each).
  void apply(CURL* easy) const;

  // The built-in roots alone.
  static const TlsTrust& built_in_only();

  std::vector<const X509*> added_roots() const;

 private:
  struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
  };
  std::vector<std::unique_ptr<X509, CertificateFree>> added_roots_;
  X509_STORE* roots_;  // the built-in roots and the added ones
};

}  // namespace tolva::net
