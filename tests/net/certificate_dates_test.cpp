// A server certificate whose only fault is its dates points at this
// computer's clock; one with any other fault as well keeps the words of an
// untrusted certificate. The certificates are made here, issued by the
// tests' roots with the dates each case needs, and served by a TLS server of
// this test's own on loopback.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "net/http_agent.hpp"
#include "support/test_proxy.hpp"

namespace tolva::net {
namespace {

namespace fs = std::filesystem;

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

constexpr long kDay = 24 * 60 * 60;

Certificate read_certificate(const fs::path& path) {
  FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return nullptr;
  Certificate certificate(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return certificate;
}

Key read_key(const fs::path& path) {
  FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return nullptr;
  Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  return key;
}

bool add_extension(X509* leaf, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, leaf, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(leaf, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A leaf for the names issued by the root, valid from and to the given
// offsets from now.
struct Leaf {
  Certificate certificate;
  Key key;
};
Leaf issue_leaf(const std::string& root_name, long valid_from, long valid_to, const char* names) {
  const fs::path certs = TOLVA_TEST_CERTS_DIR;
  Certificate root = read_certificate(certs / (root_name + ".pem"));
  Key root_key = read_key(certs / (root_name + ".key"));
  if (!root || !root_key) return {};
  Leaf leaf{Certificate(X509_new()), Key(EVP_EC_gen("P-256"))};
  X509* c = leaf.certificate.get();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), static_cast<long>(std::random_device{}() & 0x7FFFFFFF));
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
  if (!extended || X509_sign(c, root_key.get(), EVP_sha256()) == 0) return {};
  return leaf;
}

// Serves one certificate on a loopback port: each connection gets the
// handshake and, if the client goes on, a short answer.
class OneCertificateServer {
 public:
  explicit OneCertificateServer(const Leaf& leaf)
      : context_(SSL_CTX_new(TLS_server_method())), acceptor_(BIO_new_accept("127.0.0.1:0")) {
#ifdef SIGPIPE
    // A client that turns the certificate down closes before the answer,
    // and OpenSSL's socket writes would end the test program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    SSL_CTX_use_certificate(context_.get(), leaf.certificate.get());
    SSL_CTX_use_PrivateKey(context_.get(), leaf.key.get());
    // The first call binds and listens; the port is then the one the system gave.
    if (acceptor_ == nullptr || BIO_do_accept(acceptor_) != 1) return;
    const char* port = BIO_get_accept_port(acceptor_);
    port_ = port != nullptr ? std::atoi(port) : 0;
    if (port_ != 0) thread_ = std::thread([this] { serve(); });
  }

  ~OneCertificateServer() {
    if (thread_.joinable()) {
      stopping_ = true;
      // A connection of our own wakes the accept up.
      BIO* wake = BIO_new_connect(("127.0.0.1:" + std::to_string(port_)).c_str());
      if (wake != nullptr) {
        BIO_do_connect(wake);
        BIO_free_all(wake);
      }
      thread_.join();
    }
    BIO_free_all(acceptor_);
  }

  int port() const { return port_; }

 private:
  void serve() {
    while (BIO_do_accept(acceptor_) == 1) {
      BIO* connection = BIO_pop(acceptor_);
      if (stopping_) {
        BIO_free_all(connection);
        return;
      }
      SSL* ssl = SSL_new(context_.get());
      SSL_set_bio(ssl, connection, connection);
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

  std::unique_ptr<SSL_CTX, ContextFree> context_;
  BIO* acceptor_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

constexpr std::string_view kWrongClock =
    "this computer's date looks wrong, so the server's certificate can't be checked. "
    "Correct the date and time in Windows' settings, then try again";
constexpr std::string_view kUntrusted =
    "something on this network answered in its place with a certificate Setup can't trust. "
    "A network filter or proxy may be blocking it; try another network";

TEST(CertificateDates, OnlyAChainWhoseOnlyFaultIsItsDatesBlamesTheClock) {
  struct Case {
    const char* name;
    const char* root;
    long valid_from;
    long valid_to;
    const char* names;
    std::string_view expected;
  };
  const char* kThisServer = "IP:127.0.0.1, DNS:localhost";
  const Case cases[] = {
      {"valid now", "root", -kDay, 10 * kDay, kThisServer, "ok"},
      {"expired", "root", -20 * kDay, -10 * kDay, kThisServer, kWrongClock},
      {"not yet valid", "root", 10 * kDay, 20 * kDay, kThisServer, kWrongClock},
      {"expired and issued by a root nobody trusts", "other-root", -20 * kDay, -10 * kDay, kThisServer, kUntrusted},
      {"valid now and issued by a root nobody trusts", "other-root", -kDay, 10 * kDay, kThisServer, kUntrusted},
      {"expired and issued for another server", "root", -20 * kDay, -10 * kDay, "DNS:other.tolva.test", kUntrusted},
      {"valid now and issued for another server", "root", -kDay, 10 * kDay, "DNS:other.tolva.test", kUntrusted},
  };
  for (const Case& c : cases) {
    const Leaf leaf = issue_leaf(c.root, c.valid_from, c.valid_to, c.names);
    ASSERT_TRUE(leaf.certificate) << c.name;
    const OneCertificateServer server(leaf);
    ASSERT_NE(server.port(), 0) << c.name;
    // By name, so that the client says which server it wants.
    const std::string base = "https://localhost:" + std::to_string(server.port());
    const HttpAgent agent(base, AgentSettings{{}, {}, nullptr});
    EXPECT_EQ(testing::fetch_once(agent, base + "/rollout.json"), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tolva::net
