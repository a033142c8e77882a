#include "net/fetch_bytes.hpp"

#include <thread>

namespace tolva::net {

void wait_before_retry(const HttpAgent& agent, int attempt) {
  std::this_thread::sleep_for(agent.timings().retry_wait * attempt);
}

std::expected<std::string, std::string> fetch_bytes(const HttpAgent& agent, std::string_view url,
                                                    std::uint64_t body_limit, const std::atomic<bool>& cancel) {
  for (int attempt = 1;; ++attempt) {
    std::string body;
    const auto got = agent.get(url, body_limit, [&body](std::span<const char> data) {
      body.append(data.data(), data.size());
      return true;
    });
    if (got) return body;
    if (attempt == kFetchAttempts || cancel.load()) return std::unexpected(describe_http_error(got.error()));
    wait_before_retry(agent, attempt);
  }
}

}  // namespace tolva::net
