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

// Runs step (returning std::expected<T, OsError>) until it succeeds, fails
// for another reason, or the retry time is over; pauses double in between.
template <class Step>
auto retry_while_locked(Step&& step) -> decltype(step()) {
  const auto deadline = std::chrono::steady_clock::now() + kLockedRetryTime;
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
