#include "net/fetch_bytes.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace tolva::net {

namespace {

// How often a wait between attempts looks at the cancel flag.
constexpr std::chrono::milliseconds kCancelCheck{50};
// The body arrives into blocks, joined once at the end: a small first one,
// as most documents are small, then blocks of a mebibyte.
constexpr std::size_t kFirstBlockSize = 16384;
constexpr std::size_t kBlockSize = 1 << 20;

// The prefix and the blocks in one string of exactly their size.
std::string joined(std::string_view prefix, std::vector<std::string>& blocks) {
  std::size_t size = prefix.size();
  for (const std::string& block : blocks) size += block.size();
  std::string out;
  out.reserve(size);
  out.append(prefix);
  for (std::string& block : blocks) {
    out.append(block);
    std::string().swap(block);
  }
  return out;
}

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
                                                    std::uint64_t body_limit, const std::atomic<bool>& cancel,
                                                    std::string_view prefix, int first_attempt, int last_attempt) {
  auto got = fetch_document(agent, url, body_limit, cancel, prefix, first_attempt, last_attempt);
  if (!got) return std::unexpected(describe_http_error(got.error()));
  return std::move(*got);
}

std::expected<std::string, HttpError> fetch_document(const HttpAgent& agent, std::string_view url,
                                                     std::uint64_t body_limit, const std::atomic<bool>& cancel,
                                                     std::string_view prefix, int first_attempt, int last_attempt) {
  for (int attempt = first_attempt;; ++attempt) {
    std::vector<std::string> blocks;
    // A body whose length the answer names goes straight into a string of
    // exactly that room, after the prefix: no blocks, no join, so a large
    // document costs its size once.
    std::string whole;
    std::size_t whole_room = 0;
    bool into_whole = false;
    const auto got = agent.get(
        url, body_limit,
        [&](std::span<const char> data) {
          if (into_whole && whole.size() + data.size() <= whole_room) {
            whole.append(data.data(), data.size());
            return true;
          }
          if (into_whole) {
            // Longer than it said: on in blocks, from what came so far.
            into_whole = false;
            whole.erase(0, prefix.size());
            blocks.push_back(std::move(whole));
          }
          while (!data.empty()) {
            std::size_t room = blocks.size() == 1 ? kFirstBlockSize : kBlockSize;
            if (blocks.empty() || blocks.back().size() >= room) {
              room = blocks.empty() ? kFirstBlockSize : kBlockSize;
              blocks.emplace_back().reserve(room);
            }
            const std::size_t taken = std::min(data.size(), room - blocks.back().size());
            blocks.back().append(data.data(), taken);
            data = data.subspan(taken);
          }
          return true;
        },
        cancel,
        [&](std::uint64_t size) {
          if (!blocks.empty() || into_whole) return;
          whole_room = prefix.size() + static_cast<std::size_t>(size);
          whole.reserve(whole_room);
          whole.append(prefix);
          into_whole = true;
        });
    if (got && into_whole) return whole;
    if (got) return joined(prefix, blocks);
    if (attempt >= last_attempt) return std::unexpected(got.error());
    agent.note_retry(attempt, url, describe_http_error(got.error()));
    if (!wait_before_retry(agent, attempt, cancel)) return std::unexpected(got.error());
  }
}

}  // namespace tolva::net
