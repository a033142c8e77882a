/*
 * Signs leaf certificates with a root read from PEM files, then serves one of them over TLS on
 * loopback from a background thread. A leaf that can't be made comes back empty, so callers test
 * its pointers. The constructor binds, learns the port and starts the thread, which answers one
 * connection at a time. The destructor sets a shared atomic flag and connects to its own port, so
 * that the blocked accept returns and the thread can be joined.
 */
#include "support/one_certificate_server.hpp"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

namespace tolva::testing {
namespace {

Certificate read_certificate(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return nullptr;
  // PEM that doesn't parse gives null as well, so callers see one kind of failure for a missing
  // and a malformed file.
  Certificate certificate(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return certificate;
}

Key read_key(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return nullptr;
  Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return key;
}

bool add_extension(X509* leaf, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  // The authority key identifier is worked out from the issuer's certificate, so the context needs
  // it as well as the leaf.
  X509V3_set_ctx(&context, issuer, leaf, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(leaf, extension, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed whether or not it was added.
  X509_EXTENSION_free(extension);
  return added;
}

}  // namespace

Leaf issue_leaf(const std::string& certs_folder, const std::string& root_name, long valid_from, long valid_to,
                const char* names) {
  const std::filesystem::path certs = certs_folder;
  Certificate root = read_certificate(certs / (root_name + ".pem"));
  Key root_key = read_key(certs / (root_name + ".key"));
  if (!root || !root_key) return {};
  Leaf leaf{Certificate(X509_new()), Key(EVP_EC_gen("P-256"))};
  X509* c = leaf.certificate.get();
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(c, 2);
  // The mask keeps 31 bits, so the serial is never negative, even where long has 32 bits.
  ASN1_INTEGER_set(X509_get_serialNumber(c), static_cast<long>(std::random_device{}() & 0x7FFFFFFF));
  // Offsets are in seconds from now: -kDay, or -86400, means yesterday.
  X509_gmtime_adj(X509_getm_notBefore(c), valid_from);
  X509_gmtime_adj(X509_getm_notAfter(c), valid_to);
  X509_NAME* subject = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                             -1, 0);
  X509_set_issuer_name(c, X509_get_subject_name(root.get()));
  X509_set_pubkey(c, leaf.key.get());
  const bool extended = add_extension(c, root.get(), NID_basic_constraints, "critical,CA:FALSE") &&
                        add_extension(c, root.get(), NID_key_usage, "critical,digitalSignature") &&
                        add_extension(c, root.get(), NID_ext_key_usage, "serverAuth") &&
                        add_extension(c, root.get(), NID_subject_alt_name, names) &&
                        add_extension(c, root.get(), NID_authority_key_identifier, "keyid");
  // Signing comes last because the signature covers every field set above; a result of 0 means it
  // failed.
  if (!extended || X509_sign(c, root_key.get(), EVP_sha256()) == 0) return {};
  return leaf;
}

OneCertificateServer::OneCertificateServer(const Leaf& leaf)
    : context_(SSL_CTX_new(TLS_server_method())), acceptor_(BIO_new_accept("127.0.0.1:0")) {
#ifdef SIGPIPE
  // A client that turns the certificate down closes before the answer,
  // and OpenSSL's socket writes would end the test program with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // The context takes its own references, so the caller's leaf may go once the constructor
  // returns.
  SSL_CTX_use_certificate(context_.get(), leaf.certificate.get());
  SSL_CTX_use_PrivateKey(context_.get(), leaf.key.get());
  // The first call binds and listens; the port is then the one the system gave.
  if (acceptor_ == nullptr || BIO_do_accept(acceptor_) != 1) return;
  const char* port = BIO_get_accept_port(acceptor_);
  port_ = port != nullptr ? std::atoi(port) : 0;
  if (port_ != 0) thread_ = std::thread([this] { serve(); });
}

OneCertificateServer::~OneCertificateServer() {
  if (thread_.joinable()) {
    // Set before connecting, or serve() could take the wake-up for a client and then block in
    // accept again.
    stopping_ = true;
    // A connection of our own wakes the accept up.
    BIO* wake = BIO_new_connect(("127.0.0.1:" + std::to_string(port_)).c_str());
    if (wake != nullptr) {
      BIO_do_connect(wake);
      BIO_free_all(wake);
    }
    thread_.join();
  }
  // Freed only after the join, since serve() uses the acceptor until it returns.
  BIO_free_all(acceptor_);
}

void OneCertificateServer::serve() {
  while (BIO_do_accept(acceptor_) == 1) {
    BIO* connection = BIO_pop(acceptor_);
    if (stopping_) {
      BIO_free_all(connection);
      return;
    }
    SSL* ssl = SSL_new(context_.get());
    // The SSL object now owns the connection, for both reading and writing, and SSL_free releases
    // it.
    SSL_set_bio(ssl, connection, connection);
    // A client that refuses the certificate fails here; the loop goes on to the next one.
    if (SSL_accept(ssl) == 1) {
      char request[4096];
      SSL_read(ssl, request, sizeof request);
      constexpr std::string_view kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      SSL_write(ssl, kAnswer.data(), static_cast<int>(kAnswer.size()));
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }
}

}  // namespace tolva::testing
