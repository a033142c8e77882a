// Name resolution through DNS-over-HTTPS first, the system resolver second, so
// a broken or redirected local DNS still leads to the real release server
// (whose certificate then proves it).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/curl_handle.hpp"
#include "net/proxy_choice.hpp"
#include "net/tls_trust.hpp"

namespace tolva::net {

inline constexpr std::size_t kMaxResolvedAddresses = 16;
inline constexpr std::size_t kMaxLookupBody = 65536;
// A resolver at an anycast address answers within a few round trips; one
// that a network blocks or drops must not hold the run for the whole
// lookup timeout, endpoint after endpoint.
inline constexpr std::chrono::milliseconds kLookupConnectTimeout{2000};

// A dotted-quad IPv4 address: four decimal parts 0 to 255, no leading zeros.
bool is_ipv4_address(std::string_view text);

// The IPv4 addresses in one DNS JSON answer, in answer order; empty unless
// "Status" is 0.
std::vector<std::string> addresses_in_answer(std::string_view body);

class SecureDns {
 public:
  // Each endpoint is reached the way the proxy choice sends its URL, its
  // certificate checked as the agent's requests are.
  SecureDns(std::vector<std::string> endpoints, std::chrono::milliseconds lookup_timeout,
            std::shared_ptr<ProxyChoice> proxies, const TlsTrust& trust = TlsTrust::built_in_only());

  // The pre-resolved entry "host:port:addr,addr" for libcurl, or empty when the
  // system resolver is to answer (IP literals, localhost, nothing found, or a
  // lookup that the cancel flag stopped; that one is not remembered).
  std::string resolve_entry(std::string_view host, long port, const std::atomic<bool>& cancel);

  // Asks the endpoints in order for the name's A records; never fails. The
  // cancel flag ends it within a tenth of a second, with nothing. An endpoint
  // that couldn't be reached is not asked again by this resolver.
  std::vector<std::string> lookup_doh(std::string_view name, const std::atomic<bool>& cancel);

 private:
  std::vector<std::string> endpoints_;
  std::chrono::milliseconds lookup_timeout_;
  std::shared_ptr<ProxyChoice> proxies_;
  const TlsTrust& trust_;
  std::unique_ptr<std::atomic<bool>[]> unreachable_;  // by endpoint
  // Held through a whole lookup, so a name is asked for once per agent.
  std::mutex found_mutex_;
  std::unordered_map<std::string, std::vector<std::string>> found_;
};

}  // namespace tolva::net
