// One run per install folder: a second install, repair, uninstall or
// clean-up of the same folder waits or stops, and changes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "install/fault_point.hpp"
#include "install/folder_lock.hpp"
#include "support/install_fixture.hpp"

namespace tolva::install {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

class FolderLockTest : public testing::InstallTest {
 protected:
  void TearDown() override {
    fault_hook() = nullptr;
    InstallTest::TearDown();
  }
};

TEST_F(FolderLockTest, ASecondRunOnTheSameFolderStopsAndChangesNothing) {
  tools::Published published;
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}, {"data.bin", std::string(9000, 'd')}}, "1.0.0", &published));
  // The first run stops inside, holding the folder, until let go.
  std::promise<void> inside;
  std::promise<void> go_on;
  std::atomic<bool> first{true};
  fault_hook() = [&, wait = go_on.get_future().share()](std::string_view point) {
    if (point == "swap" && first.exchange(false)) {
      inside.set_value();
      wait.wait();
    }
  };
  auto running = std::async(std::launch::async, [&] { return install(); });
  if (inside.get_future().wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    go_on.set_value();  // should the run still get there, it must not wait for ever
    FAIL() << "the first run never reached the swap";
  }
  const auto staging = folder_path() / "app" / (published.build + ".partial");
  ASSERT_TRUE(fs::exists(staging));

  EXPECT_EQ(install(), std::unexpected(std::string(kFolderBusy)));
  EXPECT_EQ(run_uninstall(UninstallJob{folder(), state}), std::unexpected(std::string(kFolderBusy)));
  // Another spelling of the same folder meets the same lock.
  EXPECT_EQ(run_install(InstallJob{folder() + std::string(1, os::kPathSeparator), server.base_url(), true, state}),
            std::unexpected(std::string(kFolderBusy)));
  EXPECT_TRUE(fs::exists(staging));  // the first run's staging is untouched

  go_on.set_value();
  const auto result = running.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(folder_path() / "current"), published.build + "\n");
  // Once it has ended, the folder is free again.
  EXPECT_TRUE(install());
}

TEST_F(FolderLockTest, TheLockIsPerFolder) {
  auto one = lock_install_folder(folder());
  ASSERT_TRUE(one) << one.error();
  const auto second = lock_install_folder(folder());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kFolderBusy);
  EXPECT_TRUE(lock_install_folder(folder() + " Beta"));
  EXPECT_FALSE(wait_for_install_folder(folder(), std::chrono::milliseconds(300)));
}

}  // namespace
}  // namespace tolva::install
