// Fetching a whole document with retries.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "net/http_agent.hpp"

namespace tolva::net {

inline constexpr int kFetchAttempts = 3;

// GET the URL and return its body (at most body_limit bytes), or the error
// text of the last attempt. A failure is tried again twice, after 0.5 s and
// 1 s. The cancel flag stops an attempt in flight and any further one.
// The result begins with `prefix` (which body_limit doesn't count), so that a
// signed message of context and document needs no second copy; a body of N
// bytes costs about 2N at its peak, never the 3N of a string that doubles.
// A caller that drives the attempts itself may make only some of them, from
// `first_attempt` to `last_attempt` (counted from 1), with the waits that
// belong between those.
std::expected<std::string, std::string> fetch_bytes(const HttpAgent& agent, std::string_view url,
                                                    std::uint64_t body_limit, const std::atomic<bool>& cancel,
                                                    std::string_view prefix = {}, int first_attempt = 1,
                                                    int last_attempt = kFetchAttempts);

// The same, with the last attempt's error as the agent saw it.
std::expected<std::string, HttpError> fetch_document(const HttpAgent& agent, std::string_view url,
                                                     std::uint64_t body_limit, const std::atomic<bool>& cancel,
                                                     std::string_view prefix = {}, int first_attempt = 1,
                                                     int last_attempt = kFetchAttempts);

// Blocks between attempts: the wait before attempt number attempt + 1. False
// when the cancel flag was set before or during the wait: no attempt follows.
bool wait_before_retry(const HttpAgent& agent, int attempt, const std::atomic<bool>& cancel);

}  // namespace tolva::net
