// What the DNS-over-HTTPS lookups of one run cost on a network that drops
// every packet to the public resolvers: both endpoints at a loopback port
// that never takes a connection, and several names looked up in turn, as an
// install run with redirects to other hosts would.
//   blocked_resolvers BLACKHOLE_PORT [NAMES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/http_agent.hpp"
#include "net/proxy_choice.hpp"
#include "net/secure_dns.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s BLACKHOLE_PORT [NAMES]\n", argv[0]);
    return 2;
  }
  const std::string base = "https://127.0.0.1:" + std::string(argv[1]);
  const int names = argc > 2 ? std::atoi(argv[2]) : 3;
  tolva::net::SecureDns dns({base + "/dns-query", base + "/resolve"}, tolva::net::AgentTimings{}.lookup_timeout,
                            std::make_shared<tolva::net::ProxyChoice>(tolva::net::ProxySources{}));
  const std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < names; ++i) {
    const auto before = std::chrono::steady_clock::now();
    const std::string entry = dns.resolve_entry("host" + std::to_string(i) + ".tolva.test", 443, cancel);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    std::printf("lookup %d: %lld ms%s\n", i + 1, static_cast<long long>(took.count()), entry.empty() ? "" : " (answered?)");
  }
  const auto total = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("all %d lookups: %lld ms\n", names, static_cast<long long>(total.count()));
  return 0;
}
