// Antivirus scanners and indexers open fresh files for a moment without
// letting anyone else delete or rename them. A file step that fails for that
// reason is tried again for a few seconds before it counts as failed.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

#include "os/error.hpp"
#include "os/filesystem.hpp"

namespace tolva::os {

inline constexpr std::chrono::milliseconds kLockedRetryTime{5000};
inline constexpr std::chrono::milliseconds kLockedFirstPause{50};
inline constexpr std::chrono::milliseconds kLockedLongestPause{1000};

// A failure that someone else's open handle can cause and that goes away
// when they close it.
inline bool is_momentary(const OsError& error) {
  const ErrorKind kind = error_kind(error);
  return kind == ErrorKind::SharingViolation || kind == ErrorKind::AccessDenied ||
         kind == ErrorKind::LockViolation;
}

// How long a momentary failure is tried again: kLockedRetryTime, unless a
// test build's test has shortened it (set_locked_retry_time) to see a hold
// that never ends run the wait out.
std::chrono::milliseconds locked_retry_time();
// Test builds only; returns the time it replaces.
std::chrono::milliseconds set_locked_retry_time(std::chrono::milliseconds time);

// Runs step (returning std::expected<T, OsError>) until it succeeds, fails
// for another reason, or `limit` is over; pauses double in between.
template <class Step>
auto retry_while_locked(Step&& step, std::chrono::milliseconds limit = locked_retry_time()) -> decltype(step()) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause = kLockedFirstPause;
  while (true) {
    auto result = step();
    if (result || !is_momentary(result.error())) return result;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return result;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLockedLongestPause);
  }
}

}  // namespace tolva::os
