/*
 * Checks that wind_down turns the window's result into the exit code, 0 or 1, and writes the
 * reason to stderr when the window couldn't open.
 */
#include "ui/shell/entry_point.hpp"

#include <gtest/gtest.h>

#include "support/stand_in.hpp"

namespace tolva::ui {
namespace {

TEST(WindDown, ExitCodeFollowsWhetherTheWindowOpened) {
  if (testing::is_windows_build()) GTEST_SKIP() << "the message box would wait for a user";
  SetupState opened;
  EXPECT_EQ(wind_down(opened, {}), 0);
  // Winding down sets cancel even though no run was started on this state.
  EXPECT_TRUE(opened.cancel);

  SetupState failed;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(wind_down(failed, std::unexpected(std::string("no display"))), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Tolva Setup: Tolva Setup couldn't open its window: no display\n");
}

}  // namespace
}  // namespace tolva::ui
