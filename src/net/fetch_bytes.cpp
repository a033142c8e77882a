#include "net/fetch_bytes.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tolva::net {

namespace {

// How often a wait between attempts looks at the cancel flag.
constexpr std::chrono::milliseconds kCancelCheck{50};

}  // namespace

bool wait_before_retry(const HttpAgent& agent, int attempt, const std::atomic<bool>& cancel) {
  const auto until = std::chrono::steady_clock::now() + agent.timings().retry_wait * attempt;
  while (!cancel.load()) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kCancelCheck));
  }
  return false;
}

std::expected<std::string, std::string> fetch_bytes(const HttpAgent& agent, std::string_view url,
                                                    std::uint64_t body_limit, const std::atomic<bool>& cancel) {
  for (int attempt = 1;; ++attempt) {
    std::string body;
    const auto got = agent.get(
        url, body_limit,
        [&body](std::span<const char> data) {
          body.append(data.data(), data.size());
          return true;
        },
        cancel);
    if (got) return body;
    if (attempt == kFetchAttempts || !wait_before_retry(agent, attempt, cancel)) {
      return std::unexpected(describe_http_error(got.error()));
    }
  }
}

}  // namespace tolva::net
