#include <gtest/gtest.h>

#include "net/curl_handle.hpp"
#include "net/fetch_bytes.hpp"
#include "net/http_agent.hpp"
#include "net/proxy_choice.hpp"
#include "net/secure_dns.hpp"
#include "os/environment.hpp"
#include "os/policy.hpp"
#include "support/stand_in.hpp"
#include "support/test_proxy.hpp"
#include "support/test_server.hpp"
#include "support/waiting.hpp"

namespace tolva::net {
namespace {

using testing::TestServer;

// Each test starts from no proxy at all and sets only what it names.
class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.reset();
    testing::clear_proxy_variables();
    server.put("/proxied", "through the tunnel");
  }
  void TearDown() override { testing::clear_proxy_variables(); }

  // Through an agent that reads the proxy variables, or follows the given choice.
  std::string fetch_proxied(const std::string& url, std::shared_ptr<ProxyChoice> proxies = nullptr) {
    const HttpAgent agent(server.base_url(), AgentSettings{{}, {server.url("/doh-1")}, std::move(proxies)});
    return testing::fetch_once(agent, url);
  }
  std::string fetch_proxied() { return fetch_proxied(server.url("/proxied")); }

  // The release server by the name only squid can resolve.
  std::string by_proxy_only_name() const {
    return "https://" + std::string(testing::kProxyOnlyHost) + ":" + std::to_string(server.port()) + "/proxied";
  }

  static std::shared_ptr<ProxyChoice> manual(std::string proxy, std::string bypass = {}) {
    ProxySources sources;
    sources.user.proxy = std::move(proxy);
    sources.user.bypass = std::move(bypass);
    return std::make_shared<ProxyChoice>(std::move(sources));
  }

  // A port on loopback where nothing listens.
  static std::string closed_address() { return "127.0.0.1:1"; }

  std::string proxy_url() const { return "http://127.0.0.1:" + std::to_string(server.proxy_port()); }

  const TestServer& server = TestServer::get();
  const testing::TestProxy& squid = testing::TestProxy::get();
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

// The name resolves nowhere but in squid's hosts file, and no lookup of it
// is made here: the answer can only have come through the proxy.
TEST_F(ProxyTest, TheProxyResolvesTheNameItself) {
  os::set_environment_variable("HTTPS_PROXY", squid.url());
  EXPECT_EQ(fetch_proxied(by_proxy_only_name()), "through the tunnel");
  EXPECT_EQ(server.count("/doh-1"), 0);
}

TEST_F(ProxyTest, SignsInWithWhatTheProxyAddressCarries) {
  struct Case {
    std::string proxy;
    std::string outcome;
  };
  const Case cases[] = {
      {squid.signin_url(), "through the tunnel"},
      {squid.signin_url("not-the-password"), "the proxy " + squid.signin_address() + " refused Setup's sign-in"},
      // Squid asks for Basic only: without a password of Setup's own, the
      // Windows logon can't answer that.
      {squid.bare_signin_url(), "the proxy " + squid.signin_address() + " asks for a sign-in Setup can't give"},
  };
  for (const Case& c : cases) {
    os::set_environment_variable("HTTPS_PROXY", c.proxy);
    EXPECT_EQ(fetch_proxied(by_proxy_only_name()), c.outcome) << c.proxy;
  }
}

TEST_F(ProxyTest, AProxyThatCantBeReachedIsNamed) {
  os::set_environment_variable("HTTPS_PROXY", "http://" + closed_address());
  EXPECT_EQ(fetch_proxied(), "couldn't connect to the proxy " + closed_address());
}

TEST_F(ProxyTest, TheManualProxyOfTheSettings) {
  EXPECT_EQ(fetch_proxied(by_proxy_only_name(), manual(squid.address())), "through the tunnel");
  EXPECT_EQ(fetch_proxied(by_proxy_only_name(), manual("http=" + closed_address() + ";https=" + squid.address())),
            "through the tunnel");
  // Past a proxy that can't be reached, only because of the exception.
  EXPECT_EQ(fetch_proxied(server.url("/proxied"), manual(closed_address(), "<local>;127.0.0.1")),
            "through the tunnel");
  EXPECT_EQ(fetch_proxied(server.url("/proxied"), manual(closed_address(), "<local>")),
            "couldn't connect to the proxy " + closed_address());
}

TEST_F(ProxyTest, TheVariablesWinOverTheSettings) {
  os::set_environment_variable("https_proxy", "http://" + closed_address());
  // Without the variable the request would go direct and succeed.
  auto proxies = ProxyChoice::of_this_user(os::Policy{});
  EXPECT_EQ(fetch_proxied(server.url("/proxied"), proxies), "couldn't connect to the proxy " + closed_address());
  EXPECT_TRUE(proxies->from_environment());
}

// A script's proxies in its order: one that can't be reached, then squid.
TEST_F(ProxyTest, AScriptsProxiesAreTriedInTurn) {
  ProxySources sources;
  sources.user.script_url = "http://127.0.0.1:1/proxy.pac";
  sources.script = [this](std::string_view) -> std::expected<os::ProxyScriptAnswer, std::string> {
    return os::ProxyScriptAnswer{{closed_address(), squid.address()}, false};
  };
  EXPECT_EQ(fetch_proxied(by_proxy_only_name(), std::make_shared<ProxyChoice>(std::move(sources))),
            "through the tunnel");
}

TEST_F(ProxyTest, AScriptThatFailsFallsBackAndSaysSoWhenThatFailsToo) {
  ProxySources sources;
  sources.user.script_url = "http://127.0.0.1:1/proxy.pac";
  sources.user.proxy = squid.address();
  sources.script = [](std::string_view) -> std::expected<os::ProxyScriptAnswer, std::string> {
    return std::unexpected(std::string("the proxy script couldn't be fetched"));
  };
  EXPECT_EQ(fetch_proxied(by_proxy_only_name(), std::make_shared<ProxyChoice>(sources)), "through the tunnel");
  sources.user.proxy = closed_address();
  EXPECT_EQ(fetch_proxied(by_proxy_only_name(), std::make_shared<ProxyChoice>(sources)),
            "the proxy script couldn't be fetched, and going without it failed: couldn't connect to the proxy " +
                closed_address());
}

// Every connection of a long queue takes the same route: a tunnel of the
// one proxy each, to the one server. Over HTTP/2 the streams spread over the
// few tunnels, except where the proxy may be offered the Windows logon
// (NTLM): libcurl then keeps every request on the connection it may have
// signed in. A libcurl that can't multiplex through a tunnel asks one
// request at a time of each, as over HTTP/1.1.
TEST_F(ProxyTest, EveryConnectionTunnelsThroughTheSameProxy) {
  const std::string proxy = "127.0.0.1:" + std::to_string(server.proxy_port());
  const HttpAgent agent(server.http2_base_url(), AgentSettings{{}, {server.url("/doh-1")}, manual(proxy)});
  const std::string url = server.http2_base_url() + "/proxied";
  ASSERT_EQ(testing::fetch_once(agent, url), "through the tunnel");
  const bool multiplexed = multiplexes_through_proxies();
  const int at_once = multiplexed ? kStreamsAtOnce : kConnectionsAtOnce;
  ASSERT_EQ(agent.requests_at_once(), at_once);
  server.hold_until_all_came("/proxied", at_once);
  const std::atomic<bool> cancel{false};
  EXPECT_EQ(testing::at_once(at_once, [&](int) { return fetch_bytes(agent, url, 1000, cancel) == "through the tunnel"; }),
            at_once);
  const bool one_signed_in = (proxy_sign_ins("http://" + proxy, true) & CURLAUTH_NTLM) != 0;
  const int connections = !multiplexed ? kConnectionsAtOnce : one_signed_in ? 1 : kHttp2Connections;
  EXPECT_EQ(server.count("CONNECT"), connections);
  for (const auto& tunnel : server.log("CONNECT")) {
    EXPECT_EQ(tunnel["query"], "127.0.0.1:" + std::to_string(server.http2_port()));
  }
  EXPECT_EQ(server.count("CONNECTION"), connections);
}

// DNS-over-HTTPS endpoints go the way the choice sends their URL: here
// through the test server's own CONNECT proxy, which counts them.
TEST_F(ProxyTest, LookupsTakeTheProxyChoiceToo) {
  const std::string proxy = "127.0.0.1:" + std::to_string(server.proxy_port());
  server.add_rule({{"path", "/doh-1"},
                   {"action", "body"},
                   {"body", R"({"Status": 0, "Answer": [{"type": 1, "data": "127.0.0.1"}]})"}});
  // The release host goes direct past the proxy; its lookup doesn't.
  SecureDns dns({server.url("/doh-1")}, std::chrono::seconds(10), manual(proxy, "cdn.tolva.test"));
  const std::atomic<bool> cancel{false};
  EXPECT_EQ(dns.resolve_entry("cdn.tolva.test", 443, cancel), "cdn.tolva.test:443:127.0.0.1");
  EXPECT_EQ(server.count("CONNECT"), 1);
  EXPECT_EQ(server.count("/doh-1"), 1);
}

// A proxy that asks for the Windows logon, as one named by whoever answers
// proxy detection on a café's network would: it learns nothing of the user
// unless the user or an administrator named it.
TEST_F(ProxyTest, OnlyANamedProxyIsOfferedTheWindowsLogon) {
  const std::string address = "127.0.0.1:" + std::to_string(server.proxy_port());
  const std::string refused = "the proxy " + address + " asks for a sign-in Setup can't give";
  auto offered = [this] {
    for (const auto& request : server.log("CONNECT")) {
      if (request["headers"].contains("proxy-authorization")) return true;
    }
    return false;
  };
  auto detected_script = [address](std::string logon_hosts) {
    ProxySources sources;
    sources.user.auto_detect = true;
    sources.logon_hosts = std::move(logon_hosts);
    sources.script = [address](std::string_view) -> std::expected<os::ProxyScriptAnswer, std::string> {
      return os::ProxyScriptAnswer{{address}, /*detected=*/true};
    };
    return std::make_shared<ProxyChoice>(std::move(sources));
  };
  struct Case {
    const char* name;
    std::shared_ptr<ProxyChoice> proxies;
    bool named;
  };
  const Case cases[] = {
      {"found by detection", detected_script(""), false},
      {"found by detection, another host on the administrator's list", detected_script("proxy.corp.example"), false},
      {"found by detection and on the administrator's list", detected_script("127.0.0.1"), true},
      {"the user's manual proxy", manual(address), true},
  };
  for (const Case& c : cases) {
    server.reset();
    server.add_rule({{"path", "CONNECT"}, {"action", "logon"}});
    const std::string text = fetch_proxied(server.url("/proxied"), c.proxies);
    EXPECT_GE(server.count("CONNECT"), 1) << c.name;
    // Only Windows has a logon to offer.
    const bool logon = c.named && testing::is_windows_build();
    EXPECT_EQ(offered(), logon) << c.name;
    if (!logon) {
      EXPECT_EQ(text, refused) << c.name;
    }
  }
}

// An administrator's proxy wins over the proxy variables and the user's
// own settings.
TEST_F(ProxyTest, TheAdministratorsProxyWinsOverTheVariables) {
  os::set_environment_variable("HTTPS_PROXY", "http://" + closed_address());
  os::Policy policy;
  policy.proxy_server = squid.address();
  EXPECT_EQ(fetch_proxied(by_proxy_only_name(), ProxyChoice::of_this_user(policy)), "through the tunnel");
  policy.proxy_server = closed_address();
  policy.proxy_bypass = "127.0.0.1";
  EXPECT_EQ(fetch_proxied(server.url("/proxied"), ProxyChoice::of_this_user(policy)), "through the tunnel");
}

// With DNS-over-HTTPS off by policy, names go to the system's resolver
// alone: no request reaches the resolver endpoint.
TEST_F(ProxyTest, DnsOverHttpsOffByPolicyAsksNoResolver) {
  const std::string by_name = "https://releases.tolva.test:" + std::to_string(server.port()) + "/proxied";
  for (const bool dns_over_https : {true, false}) {
    server.reset();
    server.put("/proxied", "through the tunnel");
    server.add_rule({{"path", "/doh-1"},
                     {"action", "body"},
                     {"body", R"({"Status": 0, "Answer": [{"type": 1, "data": "127.0.0.1"}]})"}});
    AgentSettings settings{{}, {server.url("/doh-1")}, std::make_shared<ProxyChoice>(ProxySources{})};
    settings.policy.dns_over_https = dns_over_https;
    const HttpAgent agent(server.base_url(), std::move(settings));
    const std::string text = testing::fetch_once(agent, by_name);
    EXPECT_EQ(server.count("/doh-1"), dns_over_https ? 1 : 0);
    if (dns_over_https) {
      EXPECT_EQ(text, "through the tunnel");
    } else {
      EXPECT_EQ(text, "host not found");
    }
  }
}

}  // namespace
}  // namespace tolva::net
