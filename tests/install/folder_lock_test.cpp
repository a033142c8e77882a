// One run per install folder: a second install, repair, uninstall or
// clean-up of the same folder waits or stops, and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "install/fault_point.hpp"
#include "install/folder_lock.hpp"
#include "os/environment.hpp"
#include "os/path.hpp"
#include "os/wine.hpp"
#include "support/stand_in.hpp"
#include "support/install_fixture.hpp"

namespace tolva::install {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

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

// Every spelling of one folder meets one lock, keyed on what the file system
// knows the folder by: ".." on the way and a linked parent natively, and
// under Wine the same folder through its Z: drive as well.
TEST_F(FolderLockTest, EverySpellingOfAFolderMeetsTheSameLock) {
  fs::create_directories(folder_path());
  const std::string separator(1, os::kPathSeparator);
  std::vector<std::string> spellings = {folder() + separator + ".." + separator + "Tolva"};
  if (!testing::is_windows_build()) {
    fs::create_directory_symlink(folder_path().parent_path(), root.path() / "linked");
    spellings.push_back((root.path() / "linked" / "Tolva").string());
  }
  const auto prefix = os::environment_variable("WINEPREFIX");
  if (os::wine_version() && prefix && folder().starts_with("C:")) {
    std::string unix_prefix = *prefix;
    std::replace(unix_prefix.begin(), unix_prefix.end(), '/', '\\');
    spellings.push_back("Z:" + unix_prefix + "\\drive_c" + folder().substr(2));
  }
  auto held = lock_install_folder(folder());
  ASSERT_TRUE(held) << held.error();
  for (const std::string& spelling : spellings) {
    ASSERT_TRUE(fs::is_directory(fs::path(spelling))) << spelling;
    EXPECT_EQ(lock_install_folder(spelling), std::unexpected(std::string(kFolderBusy))) << spelling;
  }
  // Not a lock of every folder: a sibling is free.
  fs::create_directories(folder_path().parent_path() / "Other");
  EXPECT_TRUE(lock_install_folder((folder_path().parent_path() / "Other").string()));
}

// A lock that can't be made at all (no usable temporary folder) says so in
// words of its own, not as a folder another Setup is working on.
TEST_F(FolderLockTest, ALockThatCantBeMadeIsItsOwnFailure) {
  const fs::path not_a_folder = root.path() / "temp-is-a-file";
  write_file(not_a_folder, "x");
  std::vector<std::optional<std::string>> saved;
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
    saved.push_back(os::environment_variable(name));
    os::set_environment_variable(name, not_a_folder.string());
  }
  const auto lock = lock_install_folder(folder());
  for (std::size_t i = 0; const char* name : {"TMPDIR", "TMP", "TEMP"}) os::set_environment_variable(name, saved[i++]);
  ASSERT_FALSE(lock);
  EXPECT_NE(lock.error(), kFolderBusy);
  EXPECT_TRUE(lock.error().starts_with("Couldn't ")) << lock.error();
}

}  // namespace
}  // namespace tolva::install
