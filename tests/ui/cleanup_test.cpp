// Clean-up mode: the copy that an uninstall leaves waits for the uninstaller
// and for any Setup at work on the folder, then removes Tolva's names and
// the folder, and nothing of the user's.
#include "ui/core/cleanup_mode.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "install/folder_lock.hpp"
#include "os/path.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "support/install_fixture.hpp"
#include "support/short_cleanup_pause.hpp"
#include "support/stand_in.hpp"

namespace tolva::ui {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

const std::string kBuildId = "89abcdef0123456789abcdef0123456789abcdef";

class CleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(install() / "current", kBuildId + "\n");
    write_file(install() / "current.tmp", "x");
    write_file(install() / "Tolva.exe", "root");
    write_file(install() / "app" / kBuildId / "Tolva.exe", "app");
    write_file(install() / "app" / kBuildId / "deep" / "file.txt", "x");
  }
  fs::path install() const { return root.path() / "Tolva"; }
  int cleanup(std::vector<os::Argument> arguments) { return run_cleanup(arguments); }
  os::Argument folder_argument() const { return os::utf8_to_utf16(install().string()).value(); }
  TempFolder root;
  // A process id no live process has.
  const os::Argument gone_process = u"4294967295";
};

TEST_F(CleanupTest, WrongArgumentsTouchNothing) {
  const os::Argument f = folder_argument();
  const std::vector<std::vector<os::Argument>> shapes = {
      {u"--remove-dir", u"--wait-pid", gone_process, f},
      {u"--remove-dir", f, u"--wait-pid"},
      {u"--remove-dir", f, u"--wait-pid", gone_process, u"extra"},
      {u"--remove-dir", f, u"--wait-pid", u"-5"},
      {u"--remove-dir", f, u"--wait-pid", u"12a"},
      {u"--remove-dir", f, u"--WAIT-PID", gone_process},
      {u"--remove-dir", f, u"--wait-pid", gone_process, u"--wait-handle"},
      {u"--remove-dir", f, u"--wait-pid", gone_process, u"--wait-handle", u"0x10"},
      {u"--remove-dir", f, u"--wait-pid", gone_process, u"--handle", u"16"},
      {u"--remove-dir", f, u"--wait-pid", gone_process, u"--wait-handle", u"16", u"extra"},
  };
  for (const auto& shape : shapes) EXPECT_EQ(cleanup(shape), 2);
  EXPECT_TRUE(fs::exists(install() / "current"));
}

TEST_F(CleanupTest, RemovesTheInstallThenTheFolder) {
  EXPECT_EQ(cleanup({u"--remove-dir", folder_argument(), u"--wait-pid", gone_process}), 0);
  EXPECT_FALSE(fs::exists(install()));
  // A second run finds no install there any more.
  EXPECT_EQ(cleanup({u"--remove-dir", folder_argument(), u"--wait-pid", gone_process}), 2);
}

// A handle that names no such process (never inherited, say) leaves the id
// to wait on, and the clean-up goes ahead.
TEST_F(CleanupTest, AWaitHandleThatNamesNoSuchProcessFallsBackToTheId) {
  EXPECT_EQ(cleanup({u"--remove-dir", folder_argument(), u"--wait-pid", gone_process, u"--wait-handle", u"4242"}), 0);
  EXPECT_FALSE(fs::exists(install()));
}

TEST_F(CleanupTest, UsersOwnFilesStayWithTheFolder) {
  write_file(install() / "my notes.txt", "mine");
  EXPECT_EQ(cleanup({u"--remove-dir", folder_argument(), u"--wait-pid", u"+0004294967295"}), 0);
  EXPECT_TRUE(fs::exists(install() / "my notes.txt"));
  EXPECT_FALSE(fs::exists(install() / "app"));
  EXPECT_FALSE(fs::exists(install() / "current"));
  EXPECT_FALSE(fs::exists(install() / "Tolva.exe"));
}

TEST_F(CleanupTest, NotAnInstallIsNotTouched) {
  fs::remove(install() / "current");
  fs::remove_all(install() / "app");
  EXPECT_EQ(cleanup({u"--remove-dir", folder_argument(), u"--wait-pid", gone_process}), 2);
  EXPECT_TRUE(fs::exists(install() / "Tolva.exe"));
}

// A stray file called current (a download, say) doesn't make a folder an
// install, and the clean-up touches nothing in it.
TEST_F(CleanupTest, AStrayCurrentFileIsNoInstall) {
  const fs::path downloads = root.path() / "Downloads";
  write_file(downloads / "current", "some download");
  write_file(downloads / "app" / "src" / "main.c", "int main() {}");
  const auto downloads_argument = os::utf8_to_utf16(downloads.string());
  ASSERT_TRUE(downloads_argument) << downloads;
  EXPECT_EQ(cleanup({u"--remove-dir", *downloads_argument, u"--wait-pid", gone_process}), 2);
  EXPECT_TRUE(fs::exists(downloads / "current"));
  EXPECT_TRUE(fs::exists(downloads / "app" / "src" / "main.c"));
}

// Nor does an app folder whose entries merely begin with a build id: the
// user's backup of a build, beside a current file and Tolva.exe of their own.
TEST_F(CleanupTest, ANameThatOnlyBeginsWithABuildIdIsNoInstall) {
  const fs::path mine = root.path() / "Mine";
  write_file(mine / "current", "my notes");
  write_file(mine / "Tolva.exe", "my program");
  write_file(mine / "app" / (kBuildId + "-backup") / "Tolva.exe", "old");
  write_file(mine / "app" / (kBuildId + ".zip"), "zip");
  EXPECT_EQ(cleanup({u"--remove-dir", os::utf8_to_utf16(mine.string()).value(), u"--wait-pid", gone_process}), 2);
  EXPECT_TRUE(fs::exists(mine / "current"));
  EXPECT_TRUE(fs::exists(mine / "Tolva.exe"));
  EXPECT_TRUE(fs::exists(mine / "app" / (kBuildId + "-backup") / "Tolva.exe"));
}

// Inside app only build names are Tolva's: the rest stays, and so do app and
// the folder.
TEST_F(CleanupTest, OnlyTolvasNamesGoFromApp) {
  write_file(install() / "app" / (kBuildId + ".partial") / "half", "x");
  write_file(install() / "app" / "src" / "main.c", "int main() {}");
  EXPECT_EQ(cleanup({u"--remove-dir", folder_argument(), u"--wait-pid", gone_process}), 0);
  EXPECT_TRUE(fs::exists(install() / "app" / "src" / "main.c"));
  EXPECT_FALSE(fs::exists(install() / "app" / kBuildId));
  EXPECT_FALSE(fs::exists(install() / "app" / (kBuildId + ".partial")));
  EXPECT_FALSE(fs::exists(install() / "current"));
  EXPECT_FALSE(fs::exists(install() / "Tolva.exe"));
}

TEST_F(CleanupTest, AnEmptyOrRelativeFolderIsRefused) {
  write_file(root.path() / "current", kBuildId + "\n");
  write_file(root.path() / "app" / kBuildId / "Tolva.exe", "x");
  const fs::path before = fs::current_path();
  fs::current_path(root.path());
  const int empty = cleanup({u"--remove-dir", u"", u"--wait-pid", gone_process});
  const int relative = cleanup({u"--remove-dir", u"Tolva", u"--wait-pid", gone_process});
  fs::current_path(before);
  EXPECT_EQ(empty, 2);
  EXPECT_EQ(relative, 2);
  EXPECT_TRUE(fs::exists(root.path() / "current"));
  EXPECT_TRUE(fs::exists(root.path() / "app" / kBuildId / "Tolva.exe"));
  EXPECT_TRUE(fs::exists(install() / "current"));
}

TEST_F(CleanupTest, AFolderThatIsALinkIsRefused) {
  const fs::path link = root.path() / "linked";
  const auto made = os::create_folder_link(link.string(), install().string());
  if (!made || os::path_kind(link.string()) != os::PathKind::Other) GTEST_SKIP() << "no folder link can be made here";
  const auto link_argument = os::utf8_to_utf16(link.string());
  ASSERT_TRUE(link_argument) << link;
  EXPECT_EQ(cleanup({u"--remove-dir", *link_argument, u"--wait-pid", gone_process}), 2);
  EXPECT_TRUE(fs::exists(install() / "app" / kBuildId / "Tolva.exe"));
  EXPECT_TRUE(fs::exists(install() / "current"));
}

// A Setup still working on the folder (an install started again while the
// uninstaller's window closed) is waited for, as the process is.
TEST_F(CleanupTest, WaitsForTheFolderLock) {
  auto locked = install::lock_install_folder(install().string());
  ASSERT_TRUE(locked) << locked.error().text();
  auto held = std::make_unique<install::FolderLock>(std::move(*locked));
  auto cleaning = std::async(std::launch::async, [&] {
    return cleanup({u"--remove-dir", folder_argument(), u"--wait-pid", gone_process});
  });
  EXPECT_EQ(cleaning.wait_for(std::chrono::milliseconds(1000)), std::future_status::timeout);
  EXPECT_TRUE(fs::exists(install() / "current"));
  held.reset();
  EXPECT_EQ(cleaning.get(), 0);
  EXPECT_FALSE(fs::exists(install()));
}

TEST_F(CleanupTest, ProbesLeftBehindAreTolvas) {
  write_file(install() / ".tolva-setup-4242", "");
  EXPECT_EQ(cleanup({u"--remove-dir", folder_argument(), u"--wait-pid", gone_process}), 0);
  EXPECT_FALSE(fs::exists(install()));
}

TEST_F(CleanupTest, WaitsForTheUninstallingProcessToEnd) {
  const fs::path uninstaller = root.path() / "elsewhere" / "uninstaller.exe";
  // It runs until let go, so that the clean-up is sure to find it running.
  testing::place_stand_in(uninstaller, "hold 60");
  testing::HeldStandIn held(uninstaller);
  const auto process_id = os::start_process(os::ChildProgram{.program = uninstaller.string()});
  ASSERT_TRUE(process_id);
  ASSERT_TRUE(testing::wait_for_stand_in(uninstaller).ran);
  const auto pid = os::utf8_to_utf16(std::to_string(*process_id));
  ASSERT_TRUE(pid);
  auto cleaning = std::async(std::launch::async, [&] {
    return cleanup({u"--remove-dir", folder_argument(), u"--wait-pid", *pid});
  });
  // A second of the uninstaller running: the clean-up still waits, and the
  // install is whole.
  EXPECT_EQ(cleaning.wait_for(std::chrono::milliseconds(1000)), std::future_status::timeout);
  EXPECT_TRUE(fs::exists(install() / "current"));
  held.release();
  EXPECT_EQ(cleaning.get(), 0);
  EXPECT_FALSE(fs::exists(install()));
}

TEST_F(CleanupTest, AFileLockedThroughoutFailsAfterTenRounds) {
  if (!testing::is_windows_build()) GTEST_SKIP() << "only Windows keeps a running program's file from deletion";
  const testing::ShortCleanupPause held_for_good;
  const fs::path running = install() / "app" / kBuildId / "Tolva.exe";
  testing::place_stand_in(running, "hold 120");
  const testing::HeldStandIn held(running);
  ASSERT_TRUE(os::start_process(os::ChildProgram{.program = running.string()}));
  ASSERT_TRUE(testing::wait_for_stand_in(running).ran);
  EXPECT_EQ(cleanup({u"--remove-dir", folder_argument(), u"--wait-pid", gone_process}), 1);
  EXPECT_TRUE(fs::exists(running));
}

}  // namespace
}  // namespace tolva::ui
