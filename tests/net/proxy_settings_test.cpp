// The user's own proxy settings, as Windows keeps them, deciding where an
// agent made without proxy variables sends its requests. Under Wine these are
// the real settings, read and run by WinHTTP, in a prefix of this program's
// own (no other suite's requests may follow them); natively the stand-in
// reads them from a registry of its own and runs no scripts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "net/curl_handle.hpp"
#include "net/http_agent.hpp"
#include "os/environment.hpp"
#include "os/proxy_config.hpp"
#include "os/registry.hpp"
#include "os/shell.hpp"
#include "support/stand_in.hpp"
#include "support/temp_folder.hpp"
#include "support/test_proxy.hpp"
#include "support/test_server.hpp"

namespace tolva::net {
namespace {

using testing::TestServer;

class ProxySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.reset();
    os::set_shell_standin_root(standin.string());
    testing::clear_proxy_variables();
    server.put("/proxied", "through the settings");
    // A script as a company serves it: the release host through the proxy,
    // everything else direct.
    server.put("/proxy.pac", "function FindProxyForURL(url, host) {\n"
                             "  if (host == \"" + std::string(testing::kProxyOnlyHost) + "\") return \"PROXY " +
                                 squid.address() + "\";\n"
                             "  return \"DIRECT\";\n}\n");
  }
  void TearDown() override {
    testing::clear_proxy_variables();
    use_settings({});
  }

  static void use_settings(const os::UserProxyConfig& config) {
    auto key = os::RegistryKey::create(std::string(os::kConnectionsKey));
    ASSERT_TRUE(key.has_value()) << key.error().message;
    const std::string record = os::encode_connection_settings(config);
    ASSERT_TRUE(key->set_binary(std::string(os::kConnectionSettingsValue), record).has_value());
  }

  // Through an agent that, like Setup's, reads the settings when it is made.
  std::string fetch(const std::string& url) {
    const HttpAgent agent(server.base_url(), AgentSettings{{}, {server.url("/doh-1")}, nullptr});
    return testing::fetch_once(agent, url);
  }

  std::string by_proxy_only_name() const {
    return "https://" + std::string(testing::kProxyOnlyHost) + ":" + std::to_string(server.port()) + "/proxied";
  }
  std::string closed_address() const { return "127.0.0.1:1"; }

  testing::TempFolder standin;
  const TestServer& server = TestServer::get();
  const testing::TestProxy& squid = testing::TestProxy::get();
};

TEST_F(ProxySettingsTest, TheSettingsAreReadBackAsWritten) {
  const os::UserProxyConfig written{false, server.plain_base_url() + "/proxy.pac", "https=" + squid.address(),
                                    "<local>;*.corp.example"};
  use_settings(written);
  const os::UserProxyConfig read = os::user_proxy_config();
  EXPECT_FALSE(read.auto_detect);
  EXPECT_EQ(read.script_url, written.script_url);
  EXPECT_EQ(read.proxy, written.proxy);
  EXPECT_EQ(read.bypass, written.bypass);
}

TEST_F(ProxySettingsTest, TheManualProxyAndItsExceptions) {
  use_settings({false, "", squid.address(), ""});
  EXPECT_EQ(fetch(by_proxy_only_name()), "through the settings");
  use_settings({false, "", closed_address(), "127.0.0.1"});
  EXPECT_EQ(fetch(server.url("/proxied")), "through the settings");
  use_settings({false, "", closed_address(), ""});
  EXPECT_EQ(fetch(server.url("/proxied")), "couldn't connect to the proxy " + closed_address());
}

TEST_F(ProxySettingsTest, TheVariablesWinOverTheSettings) {
  use_settings({false, "", squid.address(), ""});
  os::set_environment_variable("HTTPS_PROXY", "http://" + closed_address());
  EXPECT_EQ(fetch(by_proxy_only_name()), "couldn't connect to the proxy " + closed_address());
}

TEST_F(ProxySettingsTest, AProxyScriptDecidesPerHost) {
  if (!testing::is_windows_build()) GTEST_SKIP() << "proxy scripts run only on Windows";
  use_settings({false, server.plain_base_url() + "/proxy.pac", "", ""});
  EXPECT_EQ(fetch(by_proxy_only_name()), "through the settings");
  // DIRECT for the loopback address: a proxy there would fail the request.
  EXPECT_EQ(fetch(server.url("/proxied")), "through the settings");
  EXPECT_GE(server.count("/proxy.pac"), 1);
}

// Setup's own Windows build signs in to a proxy that asks for Negotiate or
// NTLM as the logged-on user (SSPI); without Windows there is no such logon.
TEST_F(ProxySettingsTest, TheWindowsLogonCanAnswerAProxy) {
  const unsigned long expected = testing::is_windows_build() ? (CURLAUTH_NEGOTIATE | CURLAUTH_NTLM) : CURLAUTH_NONE;
  EXPECT_EQ(proxy_sign_ins("http://" + squid.address(), /*logon=*/true), expected);
  EXPECT_EQ(proxy_sign_ins("http://" + squid.address(), /*logon=*/false), CURLAUTH_NONE);
  EXPECT_EQ(proxy_sign_ins(squid.signin_url(), /*logon=*/false), CURLAUTH_ANY);
}

TEST_F(ProxySettingsTest, AScriptThatCantBeFetchedFallsBackAsWindowsDoes) {
  server.add_rule({{"path", "/missing.pac"}, {"action", "status"}, {"code", 404}});
  use_settings({false, server.plain_base_url() + "/missing.pac", squid.address(), ""});
  EXPECT_EQ(fetch(by_proxy_only_name()), "through the settings");
  use_settings({false, server.plain_base_url() + "/missing.pac", "", ""});
  const std::string text = fetch("https://" + closed_address() + "/proxied");
  EXPECT_TRUE(text.ends_with(", and going without it failed: connection failed")) << text;
  EXPECT_TRUE(text.starts_with(testing::is_windows_build() ? "the proxy script couldn't be fetched"
                                                           : "proxy scripts run only on Windows"))
      << text;
}

// A script's server that takes its time, as one behind a dead network path
// does, holds neither a cancelled request nor the run: WinHTTP alone would
// wait out its own timeouts, 30 seconds and more.
TEST_F(ProxySettingsTest, CancelDoesntWaitForAProxyScript) {
  if (!testing::is_windows_build()) GTEST_SKIP() << "proxy scripts run only on Windows";
  server.add_rule({{"path", "/slow.pac"}, {"action", "stall_headers"}, {"seconds", 120}});
  use_settings({false, server.plain_base_url() + "/slow.pac", "", ""});
  const HttpAgent agent(server.base_url(), AgentSettings{{}, {server.url("/doh-1")}, nullptr});
  std::atomic<bool> cancel{false};
  std::expected<void, HttpError> got;
  std::thread request([&] { got = agent.get(server.url("/proxied"), 1000, [](auto) { return true; }, cancel); });
  while (server.count("/slow.pac") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto cancelled_at = std::chrono::steady_clock::now();
  cancel = true;
  request.join();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, HttpErrorKind::Cancelled);
  // Far below any of WinHTTP's own timeouts, however loaded the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tolva::net
