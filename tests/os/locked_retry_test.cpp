// A file step that someone else's handle refuses is tried again until its
// time is over; any other failure, or success, ends it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <expected>

#include "os/error.hpp"
#include "os/locked_retry.hpp"
#include "os_test_support.hpp"

namespace tolva::os {
namespace {

using std::chrono::milliseconds;

// ERROR_SHARING_VIOLATION on Windows, ETXTBSY elsewhere; ENOENT and
// ERROR_FILE_NOT_FOUND are both 2.
const OsError kHeld = error_from_code(testing::kWindowsRules ? 32 : 26);
const OsError kMissing = error_from_code(2);

// A step that fails `failures` times with `error`, then succeeds.
struct Step {
  OsError error;
  int failures;
  int calls = 0;
  std::expected<int, OsError> operator()() {
    ++calls;
    if (calls <= failures) return std::unexpected(error);
    return calls;
  }
};

TEST(LockedRetry, AHoldThatEndsIsWaitedOut) {
  Step step{kHeld, 3};
  EXPECT_EQ(retry_while_locked(std::ref(step)), 4);
}

TEST(LockedRetry, AnyOtherFailureEndsAtOnce) {
  Step step{kMissing, 1000};
  const auto result = retry_while_locked(std::ref(step));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, kMissing.code);
  EXPECT_EQ(step.calls, 1);
}

TEST(LockedRetry, AHoldThatNeverEndsFailsWhenItsTimeIsOver) {
  Step once{kHeld, 1000000};
  EXPECT_FALSE(retry_while_locked(std::ref(once), milliseconds(0)));
  EXPECT_EQ(once.calls, 1);
  Step again{kHeld, 1000000};
  const auto result = retry_while_locked(std::ref(again), milliseconds(120));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, kHeld.code);
  EXPECT_GE(again.calls, 2);
}

TEST(LockedRetry, ATestCanShortenTheTimeOfEveryStep) {
  EXPECT_EQ(locked_retry_time(), kLockedRetryTime);
  const milliseconds before = set_locked_retry_time(milliseconds(0));
  EXPECT_EQ(before, kLockedRetryTime);
  Step step{kHeld, 1000000};
  EXPECT_FALSE(retry_while_locked(std::ref(step)));
  EXPECT_EQ(step.calls, 1);
  set_locked_retry_time(before);
  EXPECT_EQ(locked_retry_time(), kLockedRetryTime);
}

}  // namespace
}  // namespace tolva::os
