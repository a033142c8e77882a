// For a test whose file stays held through every round of the clean-up: it
// needs only to see the rounds run out, not to wait the real pauses.
#pragma once

#include <chrono>

#include "ui/core/cleanup_mode.hpp"

namespace tolva::testing {

class ShortCleanupPause {
 public:
  explicit ShortCleanupPause(std::chrono::milliseconds pause = std::chrono::milliseconds(20))
      : previous_(ui::set_cleanup_pause(pause)) {}
  ~ShortCleanupPause() { ui::set_cleanup_pause(previous_); }
  ShortCleanupPause(const ShortCleanupPause&) = delete;
  ShortCleanupPause& operator=(const ShortCleanupPause&) = delete;

 private:
  std::chrono::milliseconds previous_;
};

}  // namespace tolva::testing
