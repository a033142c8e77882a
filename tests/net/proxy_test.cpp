/*
 * Runs real requests against the local test server to see which proxy variable the agent obeys.
 * The same server is both origin and proxy, and its log of CONNECT requests shows whether a
 * request was tunnelled. A test first sets its variables, then calls fetch_proxied, which builds
 * the agent and folds the outcome into one string: the body on success, the error text otherwise.
 */
#include <gtest/gtest.h>

#include <array>

#include "net/http_agent.hpp"
#include "os/environment.hpp"
#include "support/test_server.hpp"

namespace tolva::net {
namespace {

using testing::TestServer;

constexpr std::array kProxyVariables = {"ALL_PROXY",   "all_proxy",  "HTTPS_PROXY", "https_proxy",
                                        "HTTP_PROXY",  "http_proxy", "NO_PROXY",    "no_proxy"};

// Each test starts from no proxy at all and sets only what it names; the
// agent reads the variables when it is built.
class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.reset();
    for (const char* name : kProxyVariables) os::set_environment_variable(name, std::nullopt);
    server.put("/proxied", "through the tunnel");
  }
  // The environment belongs to the whole process, so a value left behind would steer agents built
  // by later tests.
  void TearDown() override {
    for (const char* name : kProxyVariables) os::set_environment_variable(name, std::nullopt);
  }

  std::string fetch_proxied() {
    HttpAgent agent(server.base_url(), AgentSettings{{}, {server.url("/doh-1")}});
    const std::atomic<bool> cancel{false};
    std::string body;
    // One attempt is enough here.
    const auto got = agent.get(
        server.url("/proxied"), 1000,
        [&body](std::span<const char> data) {
          body.append(data.data(), data.size());
          return true;
        },
        cancel);
    return got ? body : describe_http_error(got.error());
  }

  std::string proxy_url() const { return "http://127.0.0.1:" + std::to_string(server.proxy_port()); }

  const TestServer& server = TestServer::get();
};

TEST_F(ProxyTest, TunnelsThroughTheProxyOfTheEnvironment) {
  os::set_environment_variable("https_proxy", proxy_url());
  EXPECT_EQ(fetch_proxied(), "through the tunnel");
  ASSERT_EQ(server.count("CONNECT"), 1);
  // The tunnel's target is the origin's own port, not the proxy's; the log keeps it under "query".
  EXPECT_EQ(server.log("CONNECT")[0]["query"], "127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(ProxyTest, HttpProxyServesHttpsRequestsToo) {
  os::set_environment_variable("HTTP_PROXY", proxy_url());
  EXPECT_EQ(fetch_proxied(), "through the tunnel");
  EXPECT_EQ(server.count("CONNECT"), 1);
}

TEST_F(ProxyTest, NoProxyExceptionGoesDirect) {
  os::set_environment_variable("ALL_PROXY", proxy_url());
  os::set_environment_variable("no_proxy", "127.0.0.1");
  EXPECT_EQ(fetch_proxied(), "through the tunnel");
  // The body is the same with or without a proxy, so only this count proves the direct route.
  EXPECT_EQ(server.count("CONNECT"), 0);
}

TEST_F(ProxyTest, FirstSetVariableWinsEvenWhenUnusable) {
  os::set_environment_variable("ALL_PROXY", "ftp://127.0.0.1:1");
  os::set_environment_variable("HTTPS_PROXY", proxy_url());
  // The unusable ALL_PROXY ends the request with an error; the working HTTPS_PROXY is not tried as
  // a fallback.
  EXPECT_EQ(fetch_proxied(), "invalid proxy url");
  EXPECT_EQ(server.count("CONNECT"), 0);
}

TEST_F(ProxyTest, RefusedTunnel) {
  os::set_environment_variable("HTTPS_PROXY", proxy_url());
  server.add_rule({{"path", "CONNECT"}, {"action", "status"}, {"code", 403}});
  const std::string text = fetch_proxied();
  EXPECT_TRUE(text.starts_with("CONNECT proxy failed: ")) << text;
}

}  // namespace
}  // namespace tolva::net
