// A network that opens every TLS connection and re-signs it with a root of
// its own, as company networks and security programs' web shields do: Setup
// goes through once that root is in this machine's stores, and only while
// the administrator's policy lets it. The inspection root is added to the
// Wine prefix's local-machine Root store for the test and taken out after.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>

#include "net/http_agent.hpp"
#include "net/proxy_choice.hpp"
#include "support/stand_in.hpp"
#include "support/test_proxy.hpp"
#include "support/test_server.hpp"

namespace tolva::net {
namespace {

constexpr std::string_view kUntrusted =
    "something on this network answered in its place with a certificate Setup can't trust. "
    "A network filter or proxy may be blocking it; try another network";

std::string inspection_root_der() {
  const std::filesystem::path pem = std::filesystem::path(TOLVA_TEST_CERTS_DIR) / "inspection-root.pem";
  FILE* file = std::fopen(pem.string().c_str(), "rb");
  if (file == nullptr) return {};
  X509* root = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (root == nullptr) return {};
  unsigned char* der = nullptr;
  const int length = i2d_X509(root, &der);
  X509_free(root);
  if (length <= 0) return {};
  std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return out;
}

#ifdef _WIN32
// The root in the machine's own Root store for as long as this lives.
class MachineRoot {
 public:
  explicit MachineRoot(const std::string& der) {
    store_ = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
    if (store_ == nullptr) return;
    CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                     static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &added_);
    // Into the registry now, where Setup reads it, not when the store closes.
    CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
  }
  ~MachineRoot() {
    if (added_ != nullptr) CertDeleteCertificateFromStore(added_);
    if (store_ != nullptr) {
      CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
      CertCloseStore(store_, 0);
    }
  }
  bool added() const { return added_ != nullptr; }

 private:
  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT added_ = nullptr;
};
#endif

std::string fetch_through(const testing::TestServer& server, bool machine_roots) {
  ProxySources sources;
  sources.user.proxy = "127.0.0.1:" + std::to_string(server.proxy_port());
  AgentSettings settings{{}, {server.url("/doh-1")}, std::make_shared<ProxyChoice>(std::move(sources))};
  settings.policy.machine_roots = machine_roots;
  const HttpAgent agent(server.base_url(), std::move(settings));
  return testing::fetch_once(agent, server.url("/inspected"));
}

TEST(InspectedTls, TheMachinesAddedRootIsTrustedUnlessPolicySaysNo) {
  if (!testing::is_windows_build()) GTEST_SKIP() << "only Windows has the machine's root stores";
  const testing::TestServer& server = testing::TestServer::get();
  server.reset();
  testing::clear_proxy_variables();
  server.put("/inspected", "through the inspection");
  server.add_rule({{"path", "CONNECT"}, {"action", "inspect"}});
  const std::string der = inspection_root_der();
  ASSERT_FALSE(der.empty());

  EXPECT_EQ(fetch_through(server, /*machine_roots=*/true), kUntrusted) << "without the root added";
#ifdef _WIN32
  const MachineRoot root(der);
  ASSERT_TRUE(root.added());
  EXPECT_EQ(fetch_through(server, /*machine_roots=*/true), "through the inspection") << "with the root added";
  EXPECT_EQ(fetch_through(server, /*machine_roots=*/false), kUntrusted) << "with the policy off";
#endif
  EXPECT_GE(server.count("CONNECT"), 3);
}

}  // namespace
}  // namespace tolva::net
