// The TLS stack takes nothing from the machine: no OpenSSL configuration (one
// can load a provider or engine DLL), no key log, no other roots. This program
// holds only these tests, so that the variables are in place before OpenSSL
// first starts, as they would be for a program started with them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "net/fetch_bytes.hpp"
#include "net/http_agent.hpp"
#include "net/tls_stack.hpp"
#include "os/environment.hpp"
#include "support/temp_folder.hpp"
#include "support/test_server.hpp"

namespace tolva::testing {
namespace {

namespace fs = std::filesystem;

TEST(TlsEnvironment, NoConfigurationKeyLogOrRootsFromTheMachine) {
  TempFolder folder;
  // Loaded, this configuration would leave no TLS version to speak, so every
  // handshake would fail.
  const fs::path config = folder.path() / "openssl.cnf";
  std::ofstream(config) << "openssl_conf = setup\n[setup]\nssl_conf = ssl\n[ssl]\nsystem_default = tls\n"
                           "[tls]\nProtocol = -TLSv1.2, -TLSv1.3\n";
  const fs::path key_log = folder.path() / "keys.log";
  const fs::path empty_bundle = folder.path() / "roots.pem";
  std::ofstream(empty_bundle) << "";
  os::set_environment_variable("OPENSSL_CONF", config.string());
  os::set_environment_variable("SSLKEYLOGFILE", key_log.string());
  os::set_environment_variable("SSL_CERT_FILE", empty_bundle.string());
  os::set_environment_variable("CURL_CA_BUNDLE", empty_bundle.string());
  os::set_environment_variable("OPENSSL_MODULES", folder.string());
  os::set_environment_variable("OPENSSL_ENGINES", folder.string());

  // The agent comes first and fetches first, before anything of the tests'
  // own has touched OpenSSL or libcurl: it must start the TLS stack itself.
  const TestServer& server = TestServer::get();
  fs::create_directories(fs::path(server.served_folder()) / "downloads");
  std::ofstream(fs::path(server.served_folder()) / "downloads" / "hello.txt", std::ios::binary) << "hello";
  net::HttpAgent agent(server.base_url(), net::AgentSettings{});
  std::atomic<bool> cancel{false};
  const auto body = net::fetch_bytes(agent, server.url("/downloads/hello.txt"), 100, cancel);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, "hello");
  EXPECT_FALSE(fs::exists(key_log)) << "the TLS secrets were written out";
  for (std::string_view name : net::ignored_tls_variables()) {
    EXPECT_FALSE(os::environment_variable(name)) << name << " is still set";
  }
}

}  // namespace
}  // namespace tolva::testing
