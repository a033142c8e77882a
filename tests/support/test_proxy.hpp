// The squid of the tests (support/squid_fixture.sh), as the tests see it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace tolva::testing {

// The name of the release server that only the proxy can resolve.
inline constexpr const char* kProxyOnlyHost = "releases.tolva.test";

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
