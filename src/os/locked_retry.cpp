#include "os/locked_retry.hpp"

#include <atomic>

namespace tolva::os {
namespace {

std::atomic<std::chrono::milliseconds::rep> retry_time{kLockedRetryTime.count()};

}  // namespace

std::chrono::milliseconds locked_retry_time() { return std::chrono::milliseconds(retry_time.load()); }

#ifdef TOLVA_TEST_SEAMS
std::chrono::milliseconds set_locked_retry_time(std::chrono::milliseconds time) {
  return std::chrono::milliseconds(retry_time.exchange(time.count()));
}
#endif

}  // namespace tolva::os
