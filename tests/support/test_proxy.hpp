// The squid of the tests (support/squid_fixture.sh), as the tests see it.
#pragma once

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>

#include "net/http_agent.hpp"
#include "os/environment.hpp"

namespace tolva::testing {

// The name of the release server that only the proxy can resolve.
inline constexpr const char* kProxyOnlyHost = "releases.tolva.test";

// Unsets every variable Setup reads a proxy from: an agent reads them when it
// is made, so each test starts from none and sets only what it names.
inline void clear_proxy_variables() {
  constexpr std::array kProxyVariables = {"ALL_PROXY",  "all_proxy",  "HTTPS_PROXY", "https_proxy",
                                          "HTTP_PROXY", "http_proxy", "NO_PROXY",    "no_proxy"};
  for (const char* name : kProxyVariables) os::set_environment_variable(name, std::nullopt);
}

// One attempt of a GET on the agent: the body, or the error's wording.
inline std::string fetch_once(const net::HttpAgent& agent, const std::string& url) {
  const std::atomic<bool> cancel{false};
  std::string body;
  const auto got = agent.get(
      url, 1000,
      [&body](std::span<const char> data) {
        body.append(data.data(), data.size());
        return true;
      },
      cancel);
  return got ? body : net::describe_http_error(got.error());
}

class TestProxy {
 public:
  static const TestProxy& get() {
    static const TestProxy proxy;
    return proxy;
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(open_port_); }
  std::string signin_address() const { return "127.0.0.1:" + std::to_string(signin_port_); }
  std::string url() const { return "http://" + address(); }
  // The sign-in port's URL with the given password, or the right one.
  std::string signin_url(const std::string& password) const {
    return "http://" + user_ + ":" + password + "@" + signin_address();
  }
  std::string signin_url() const { return signin_url(password_); }
  std::string bare_signin_url() const { return "http://" + signin_address(); }

 private:
  TestProxy() {
    const char* state = std::getenv("TOLVA_TEST_SQUID");
    if (state == nullptr) throw std::runtime_error("TOLVA_TEST_SQUID is not set: run the tests through CTest");
    std::ifstream in(state);
    if (!(in >> open_port_ >> signin_port_ >> user_ >> password_)) throw std::runtime_error("squid state unreadable");
  }

  int open_port_ = 0;
  int signin_port_ = 0;
  std::string user_;
  std::string password_;
};

}  // namespace tolva::testing
