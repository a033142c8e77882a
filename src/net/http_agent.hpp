// The one configured HTTP client of an install run, shared by the install
// worker and the piece workers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/failure_kind.hpp"
#include "net/http_error.hpp"
#include "os/policy.hpp"

namespace tolva::net {

inline constexpr std::string_view kUserAgent = "Tolva-Setup/0.1.0";
// Requests in flight at once: over HTTP/1.1 one per connection, as many
// connections as piece workers; over HTTP/2 as streams, spread over a few
// connections: one connection's window collapses at every loss, where each
// of several loses only its share. As many connections as a browser opens
// to one server, and no more. The streams start at a few dozen and grow to
// cover the link's rate times its round trip, up to the most (the server
// takes 128 on one connection).
inline constexpr int kConnectionsAtOnce = 8;
inline constexpr int kHttp2Connections = 6;
inline constexpr int kStreamsAtOnce = 32;
inline constexpr int kMostStreamsAtOnce = 128;

struct AgentTimings {
  std::chrono::milliseconds read_timeout{30000};
  std::chrono::milliseconds connect_timeout{20000};
  std::chrono::milliseconds retry_wait{500};   // times the attempt number before the next attempt
  std::chrono::milliseconds lookup_timeout{5000};  // of one DNS-over-HTTPS request
  // The least progress a response must make, so that no server can hold a
  // request for ever by trickling: 1 KiB a second, averaged over a minute.
  std::chrono::milliseconds floor_window{60000};
  std::uint64_t floor_rate = 1024;  // bytes a second
};

// Cloudflare's and Google's JSON APIs, addressed by IP so that reaching them
// needs no name lookup.
inline const std::vector<std::string> kDohEndpoints = {"https://1.1.1.1/dns-query", "https://8.8.8.8/resolve"};

class ProxyChoice;

struct AgentSettings {
  AgentTimings timings;
  std::vector<std::string> doh_endpoints = kDohEndpoints;
  // How requests reach the network; none: the administrator's proxy, else
  // the proxy variables, else this user's Windows proxy settings, as they
  // are when the agent is made.
  std::shared_ptr<ProxyChoice> proxies;
  // What administrators decided; new_http_agent reads it from the registry.
  os::Policy policy;
};

// Receives the response body in pieces as it arrives; returning false stops
// the transfer (the request then fails with BodyRefused).
using BodySink = std::function<bool(std::span<const char>)>;
// Told the body's length before its first byte, when the answer names it
// (Content-Length) and it is within the limit: room for it all can then be
// made at once.
using SizeHint = std::function<void(std::uint64_t)>;

class SecureDns;

class HttpAgent {
 public:
  // Production code uses new_http_agent; tests pass shorter timings and local
  // DNS-over-HTTPS endpoints.
  HttpAgent(std::string_view base_url, AgentSettings settings);
  ~HttpAgent();
  HttpAgent(const HttpAgent&) = delete;
  HttpAgent& operator=(const HttpAgent&) = delete;

  // An agent made for a release folder (a base without a scheme) reads the
  // same addresses from that folder and never touches the network.
  // One GET request, redirects followed. The body goes to the sink, at most
  // body_limit bytes of it. The cancel flag stops the request within a tenth
  // of a second, wherever it is.
  std::expected<void, HttpError> get(std::string_view url, std::uint64_t body_limit, const BodySink& sink,
                                     const std::atomic<bool>& cancel, const SizeHint& size_hint = {}) const;

  // How many requests the server takes at once: one per connection over
  // HTTP/1.1, many over a few connections once the server has answered in
  // HTTP/2, and more as a fast link far away shows it needs them. More
  // requests than this wait their turn in get().
  int requests_at_once() const;

  const AgentTimings& timings() const;
  SecureDns& resolver() const;

  // Told of every retry, from whichever thread retries, with the URL and the
  // failed attempt's words: a run's log. Set before the first request.
  using RetryNote = std::function<void(int attempt, std::string_view url, std::string_view error)>;
  void set_retry_note(RetryNote note) { retry_note_ = std::move(note); }
  void note_retry(int attempt, std::string_view url, std::string_view error) const {
    if (retry_note_) retry_note_(attempt, url, error);
  }

  // Told of the kind of every failure, from whichever thread met it: each
  // failed request, and what the callers found wrong with what came (a
  // damaged piece, a sign-in page, a full disk). Set before the first request.
  using FailureNote = std::function<void(FailureKind)>;
  void set_failure_note(FailureNote note) { failure_note_ = std::move(note); }
  void note_failure(FailureKind kind) const {
    if (failure_note_ && kind != FailureKind::Unknown) failure_note_(kind);
  }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  RetryNote retry_note_;
  FailureNote failure_note_;
};

// The agent of an install run: the built-in timings and resolvers under the
// administrators' policy, read now.
std::shared_ptr<HttpAgent> new_http_agent(std::string_view base_url);

}  // namespace tolva::net
