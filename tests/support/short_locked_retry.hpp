// For a test whose file is held for good: it needs only to see the wait for
// the hold run out, not to wait the real time.
#pragma once

#include <chrono>

#include "os/locked_retry.hpp"

namespace tolva::testing {

class ShortLockedRetry {
 public:
  explicit ShortLockedRetry(std::chrono::milliseconds time = std::chrono::milliseconds(200))
      : previous_(os::set_locked_retry_time(time)) {}
  ~ShortLockedRetry() { os::set_locked_retry_time(previous_); }
  ShortLockedRetry(const ShortLockedRetry&) = delete;
  ShortLockedRetry& operator=(const ShortLockedRetry&) = delete;

 private:
  std::chrono::milliseconds previous_;
};

}  // namespace tolva::testing
