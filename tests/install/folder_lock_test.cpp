// One run per install folder: a second install, repair, uninstall or
// clean-up of the same folder waits or stops, and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "install/fault_point.hpp"
#include "install/folder_lock.hpp"
#include "install/registration.hpp"
#include "install/uninstall_run.hpp"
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

// The temporary folders of the runs, set for the whole process as a shell or
// a server session sets them.
class TemporaryFolders {
 public:
  TemporaryFolders() {
    for (const char* name : kNames) saved_.push_back(os::environment_variable(name));
  }
  ~TemporaryFolders() {
    for (std::size_t i = 0; i < std::size(kNames); ++i) os::set_environment_variable(kNames[i], saved_[i]);
  }
  static void use(const fs::path& folder) {
    for (const char* name : kNames) os::set_environment_variable(name, folder.string());
  }

 private:
  static constexpr const char* kNames[] = {"TMPDIR", "TMP", "TEMP"};
  std::vector<std::optional<std::string>> saved_;
};

// Two Setups whose temporary folders differ (a TEMP changed while a window
// is open, a shell with its own TMP, two sessions) still meet one lock.
TEST_F(FolderLockTest, SetupsWithDifferentTemporaryFoldersMeetOneLock) {
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}}));
  TemporaryFolders temporary;
  fs::create_directories(root.path() / "temp-one");
  fs::create_directories(root.path() / "temp-two");
  TemporaryFolders::use(root.path() / "temp-one");
  std::promise<void> inside;
  std::promise<void> go_on;
  std::atomic<bool> first{true};
  fault_hook() = [&, wait = go_on.get_future().share()](std::string_view point) {
    if (point == "register" && first.exchange(false)) {
      inside.set_value();
      wait.wait();
    }
  };
  auto running = std::async(std::launch::async, [&] { return install(); });
  if (inside.get_future().wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
    go_on.set_value();
    FAIL() << "the first run never reached its registration";
  }
  TemporaryFolders::use(root.path() / "temp-two");
  EXPECT_EQ(install(), std::unexpected(std::string(kFolderBusy)));
  EXPECT_EQ(run_uninstall(UninstallJob{folder(), state}), std::unexpected(std::string(kFolderBusy)));
  EXPECT_FALSE(state->take_removal());
  go_on.set_value();
  const auto result = running.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(fs::exists(folder_path() / "current"));
  EXPECT_TRUE(is_registered_at(folder()));
}

// The temporary folder plays no part in the lock: missing, a file, or with
// a lock folder another user made there first, it keeps no install, repair
// or uninstall from running.
TEST_F(FolderLockTest, NoTemporaryFolderIsNeededForTheLock) {
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}}));
  TemporaryFolders temporary;
  const fs::path file = root.path() / "temp-is-a-file";
  write_file(file, "x");
  const fs::path shared = root.path() / "shared-temp";
  std::vector<std::pair<std::string, fs::path>> cases = {{"missing", root.path() / "no-such-temp"}, {"a file", file}};
  if (!testing::is_windows_build()) {
    // As in /tmp: another user's lock folder, open to everyone.
    fs::create_directories(shared / "tolva-setup-locks");
    fs::permissions(shared / "tolva-setup-locks", fs::perms::all);
    ASSERT_EQ(std::system(("chown 65534 '" + (shared / "tolva-setup-locks").string() + "'").c_str()), 0);
    cases.emplace_back("another user's lock folder", shared);
  }
  for (const auto& [name, temp] : cases) {
    SCOPED_TRACE(name);
    TemporaryFolders::use(temp);
    const auto installed = install();
    ASSERT_TRUE(installed) << installed.error();
    const auto repaired = install();
    ASSERT_TRUE(repaired) << repaired.error();
    const auto uninstalled = run_uninstall(UninstallJob{folder(), state});
    ASSERT_TRUE(uninstalled) << uninstalled.error();
    auto hand_over = state->take_removal();
    ASSERT_TRUE(hand_over);
    hand_over.reset();
    fs::remove_all(folder_path());
  }
}

TEST_F(FolderLockTest, TheLockIsPerFolder) {
  fs::create_directories(folder_path());
  fs::create_directories(folder() + " Beta");
  auto one = lock_install_folder(folder());
  ASSERT_TRUE(one) << one.error().text();
  const auto second = lock_install_folder(folder());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().problem, FolderLockProblem::Busy);
  EXPECT_EQ(second.error().text(), kFolderBusy);
  EXPECT_TRUE(lock_install_folder(folder() + " Beta"));
  const auto waited = wait_for_install_folder(folder(), std::chrono::milliseconds(300));
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().problem, FolderLockProblem::Busy);
  // Let go, the lock leaves nothing behind in the folder.
  one->release();
  EXPECT_TRUE(fs::is_empty(folder_path()));
  EXPECT_TRUE(lock_install_folder(folder()));
  // No lock of a folder that isn't there, and none made for it.
  const auto missing = lock_install_folder(folder() + " Gamma");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().problem, FolderLockProblem::FolderMissing);
  EXPECT_TRUE(missing.error().text().starts_with("Couldn't find " + folder() + " Gamma: ")) << missing.error().text();
  EXPECT_FALSE(fs::exists(folder() + " Gamma"));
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
  ASSERT_TRUE(held) << held.error().text();
  for (const std::string& spelling : spellings) {
    ASSERT_TRUE(fs::is_directory(fs::path(spelling))) << spelling;
    const auto again = lock_install_folder(spelling);
    ASSERT_FALSE(again) << spelling;
    EXPECT_EQ(again.error().problem, FolderLockProblem::Busy) << spelling;
  }
  // Not a lock of every folder: a sibling is free.
  fs::create_directories(folder_path().parent_path() / "Other");
  EXPECT_TRUE(lock_install_folder((folder_path().parent_path() / "Other").string()));
}

// What stands at the lock's name decides between a lock made afresh and a
// failure of its own, never a folder another Setup is said to work on: a
// link or a stale file this user can't open (a read-only one on Windows) is
// replaced; a folder there is nothing the lock may remove.
TEST_F(FolderLockTest, WhatStandsAtTheLocksNameIsNeverABusyFolder) {
  fs::create_directories(folder_path());
  const fs::path lock_file = folder_lock_path(folder());
  const fs::path elsewhere = root.path() / "elsewhere.txt";
  {
    write_file(elsewhere, "mine");
    std::error_code link_failed;
    fs::create_symlink(elsewhere, lock_file, link_failed);
    if (!link_failed && fs::is_symlink(lock_file)) {
      auto held = lock_install_folder(folder());
      ASSERT_TRUE(held) << held.error().text();
      EXPECT_FALSE(fs::is_symlink(lock_file));
      EXPECT_EQ(read_file(elsewhere), "mine");
    }
  }
  {
    write_file(lock_file, "left by someone else");
    fs::permissions(lock_file, fs::perms::owner_read);
    auto held = lock_install_folder(folder());
    ASSERT_TRUE(held) << held.error().text();
  }
  fs::create_directories(lock_file / "inside");
  const auto refused = lock_install_folder(folder());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().problem, FolderLockProblem::Failed);
  EXPECT_TRUE(refused.error().text().starts_with("Couldn't create " + folder_lock_path(folder()) + ": "))
      << refused.error().text();
  EXPECT_TRUE(fs::exists(lock_file / "inside"));
}

}  // namespace
}  // namespace tolva::install
