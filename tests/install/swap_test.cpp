// The swap into place keeps the previous build whole and launchable, waits
// out a moment's lock, and leaves no staging folder on any way out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "install/fault_point.hpp"
#include "install/layout.hpp"
#include "install/staging.hpp"
#include "os/process.hpp"
#include "support/install_fixture.hpp"
#include "support/short_locked_retry.hpp"
#include "support/stand_in.hpp"

namespace tolva::install {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::set_immutable;
using testing::write_file;

// Forty hex digits, the length of a build name as the `current` file holds it. The staging and
// trash folders are this name with `.partial` or `.trash` added.
const std::string kBuild = "0123456789abcdef0123456789abcdef01234567";

// Works on bare folders, with no server and no install run. The previous build has two files and
// staging has one, so a leftover `data.bin` would show that folders were merged instead of
// exchanged.
class SwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(build() / "Tolva.exe", "previous");
    write_file(build() / "data.bin", "previous data");
    write_file(staging() / "Tolva.exe", "new");
  }
  fs::path app() const { return root.path() / "Tolva" / "app"; }
  fs::path build() const { return app() / kBuild; }
  fs::path staging() const { return app() / (kBuild + ".partial"); }
  // The empty first argument stands for a download that succeeded, so the call goes on to the move
  // itself.
  std::expected<void, text::Failure> swap() { return swap_into_place({}, staging().string(), build().string()); }
  TempFolder root;
};

TEST_F(SwapTest, ThePreviousBuildStaysWhenTheNewOneCantMoveIn) {
  if (testing::is_windows_build()) GTEST_SKIP() << "made with Linux's immutable attribute";
  const testing::ShortLockedRetry held_for_good;
  // Linux refuses to rename an immutable folder, so the move fails however long it is retried. The
  // folder above it stays writable, so the previous build can still be moved aside and back.
  set_immutable(staging(), true);
  const auto result = swap();
  // Cleared before the first assertion, because ASSERT returns at once and an immutable folder
  // would then block the removal of the temporary one.
  set_immutable(staging(), false);
  ASSERT_FALSE(result);
  // Only the start is compared, since the system's own reason follows the colon.
  EXPECT_TRUE(result.error().english().starts_with("Couldn't move Tolva into " + build().string() + ": ")) << result.error();
  EXPECT_EQ(read_file(build() / "Tolva.exe"), "previous");
  EXPECT_EQ(read_file(build() / "data.bin"), "previous data");
  EXPECT_FALSE(fs::exists(app() / (kBuild + ".trash")));
}

TEST_F(SwapTest, AFileOfThePreviousBuildThatCantBeDeletedDoesNotStopIt) {
  const testing::ShortLockedRetry held_for_good;
  const fs::path stuck = build() / "stuck.dll";
  write_file(stuck, "loaded");
  std::optional<testing::HeldStandIn> held;
  if (testing::is_windows_build()) {
    // A running program's file can't be deleted on Windows.
    testing::place_stand_in(build() / "Tolva.exe", "hold 60");
    held.emplace(build() / "Tolva.exe");
    ASSERT_TRUE(os::start_process(os::ChildProgram{.program = (build() / "Tolva.exe").string()}));
    // The swap must not begin until the program is running, or its file could still be deleted and
    // nothing would be tested.
    ASSERT_TRUE(testing::wait_for_stand_in(build() / "Tolva.exe").ran);
  } else {
    // An immutable file can't be deleted, yet the folder around it can still be renamed. That is
    // what lets the swap go on.
    set_immutable(stuck, true);
  }
  const auto result = swap();
  // By now the file has moved with its folder into the trash, so the attribute is cleared at the
  // new path, again before any assertion can return.
  if (!testing::is_windows_build()) set_immutable(app() / (kBuild + ".trash") / "stuck.dll", false);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(build() / "Tolva.exe"), "new");
  EXPECT_FALSE(fs::exists(build() / "stuck.dll"));
  EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(SwapTest, AFailedDownloadRemovesStagingOnly) {
  // The download's failure goes in as the first argument and must come back unchanged as the
  // swap's own result.
  EXPECT_EQ(swap_into_place(std::unexpected(text::failure(text::Row::Cancelled, "Setup was cancelled.")), staging().string(),
                            build().string()),
            std::unexpected(std::string("Setup was cancelled.")));
  EXPECT_FALSE(fs::exists(staging()));
  EXPECT_EQ(read_file(build() / "Tolva.exe"), "previous");
}

class LockedForAMomentTest : public testing::InstallTest {};

// A scanner that holds a fresh file for a moment must not fail the install:
// each of these is locked for 0.7 s while a repair runs.
TEST_F(LockedForAMomentTest, TheInstallWaitsItOut) {
  if (testing::is_windows_build()) GTEST_SKIP() << "made with Linux's immutable attribute";
  tools::Published published;
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}, {"data.bin", std::string(4000, 'd')}}, "1.0.0", &published));
  ASSERT_TRUE(install());
  // One round each for the build's folder, the `current` file and the executable at the root, with
  // a repair run against each lock.
  for (const fs::path& locked : {folder_path() / "app" / published.build, folder_path() / "current",
                                folder_path() / "Tolva.exe"}) {
    set_immutable(locked, true);
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      set_immutable(locked, false);
    });
    const auto result = install();
    // Joined within the round, because the thread holds `locked` by reference and the next round
    // must start without a lock.
    release.join();
    EXPECT_TRUE(result) << locked << ": " << result.error();
  }
  EXPECT_EQ(read_file(folder_path() / "current"), published.build + "\n");
}

class FaultTest : public testing::InstallTest {
 protected:
  void TearDown() override {
    // The hook outlives a test, while the functions put in it may refer to that test's locals.
    fault_hook() = nullptr;
    InstallTest::TearDown();
  }
};

TEST_F(FaultTest, AnUnexpectedFailureAfterTheDownloadLeavesNoStaging) {
  tools::Published published;
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}}, "1.0.0", &published));
  for (const std::string_view point : {"download", "swap"}) {
    fault_hook() = [point](std::string_view reached) {
      if (reached == point) throw std::runtime_error("unexpected");
    };
    // The exception leaves `install()` uncaught, so staging has to be removed while the stack
    // unwinds, not on the ordinary error return.
    EXPECT_THROW((void)install(), std::runtime_error) << point;
    EXPECT_FALSE(fs::exists(folder_path() / "app" / (published.build + ".partial"))) << point;
  }
}

// A scanner may take a file away after it was checked, as late as the swap:
// the build it belongs to never becomes current.
TEST_F(FaultTest, AFileTakenAwayAfterTheCheckKeepsThePreviousBuildCurrent) {
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app one"}, {"data/one.txt", "one"}}, "1.0.0", &one));
  ASSERT_TRUE(install());
  tools::Published two;
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app two"}, {"data/two.txt", "two"}}, "1.1.0", &two));
  // This is the path in the finished build folder, not in staging: the file vanishes after the
  // build has moved into place but before `current` names it.
  const fs::path taken = folder_path() / "app" / two.build / "data" / "two.txt";
  fault_hook() = [&](std::string_view reached) {
    if (reached == "root executable") fs::remove(taken);
  };
  EXPECT_EQ(install(), std::unexpected(std::string("data/two.txt didn't download correctly.")));
  EXPECT_EQ(read_file(folder_path() / "current"), one.build + "\n");
  EXPECT_EQ(read_file(folder_path() / "app" / one.build / "data" / "one.txt"), "one");
}

}  // namespace
}  // namespace tolva::install
