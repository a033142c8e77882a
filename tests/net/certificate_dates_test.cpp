// A server certificate whose only fault is its dates points at this
// computer's clock; one with any other fault as well keeps the words of an
// untrusted certificate. The certificates are made here, issued by the
// tests' roots with the dates each case needs, and served by a TLS server of
// this test's own on loopback.
#include <gtest/gtest.h>

#include <string>

#include "net/http_agent.hpp"
#include "support/one_certificate_server.hpp"
#include "support/test_proxy.hpp"

namespace tolva::net {
namespace {

using testing::kDay;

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
    const testing::Leaf leaf = testing::issue_leaf(TOLVA_TEST_CERTS_DIR, c.root, c.valid_from, c.valid_to, c.names);
    ASSERT_TRUE(leaf.certificate) << c.name;
    const testing::OneCertificateServer server(leaf);
    ASSERT_NE(server.port(), 0) << c.name;
    // By name, so that the client says which server it wants.
    const std::string base = "https://localhost:" + std::to_string(server.port());
    const HttpAgent agent(base, AgentSettings{{}, {}, nullptr});
    EXPECT_EQ(testing::fetch_once(agent, base + "/rollout.json"), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tolva::net
