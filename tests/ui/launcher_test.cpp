#include "ui/launcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "install/folder_lock.hpp"
#include "os/environment.hpp"
#include "os/path.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "support/install_fixture.hpp"
#include "support/stand_in.hpp"
#include "ui/cleanup_mode.hpp"
#include "ui/run_mode.hpp"

namespace tolva::ui {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

const std::string kBuildId = "89abcdef0123456789abcdef0123456789abcdef";

TEST(ReadCurrentBuildId, AcceptsOneLineEndingOnly) {
  TempFolder folder;
  const auto with = [&](std::string_view content) {
    write_file(folder.path() / "current", content);
    return read_current_build_id(folder.string());
  };
  EXPECT_EQ(with(kBuildId + "\n"), kBuildId);
  EXPECT_EQ(with(kBuildId + "\r\n"), kBuildId);
  EXPECT_EQ(with(kBuildId), kBuildId);
  EXPECT_EQ(with(kBuildId + "\n\n"), std::nullopt);
  EXPECT_EQ(with(kBuildId + "\r"), std::nullopt);
  EXPECT_EQ(with(kBuildId.substr(0, 39) + "A\n"), std::nullopt);
  EXPECT_EQ(with(kBuildId + std::string(30, ' ') + "\n"), std::nullopt);
  EXPECT_EQ(with(kBuildId + "\n" + std::string(100, 'x')), std::nullopt);  // more than 64 bytes read
  fs::remove(folder.path() / "current");
  EXPECT_EQ(read_current_build_id(folder.string()), std::nullopt);
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(folder.path() / "current", kBuildId + "\n");
    testing::place_stand_in(build_exe());
  }
  fs::path build_exe() const { return folder.path() / "app" / kBuildId / "Tolva.exe"; }
  TempFolder folder;
};

TEST_F(LauncherTest, PassesEveryArgumentUnchangedInTheBuildFolder) {
  const std::vector<os::Argument> arguments = {u"plain", u"with space", u"quote\"inside", u"trailing\\",
                                               u"C:\\dir with space\\", u"", u"--uninstall", u"\u00e9t\u00e9"};
  ASSERT_TRUE(launch_current_build(folder.string(), arguments));
  const auto record = testing::wait_for_stand_in(build_exe());
  ASSERT_TRUE(record.ran);
  const std::vector<std::string> expected = {"plain", "with space", "quote\"inside", "trailing\\",
                                             "C:\\dir with space\\", "", "--uninstall", "\xC3\xA9t\xC3\xA9"};
  EXPECT_EQ(record.arguments, expected);
  EXPECT_EQ(fs::path(record.working_folder), build_exe().parent_path());
}

// A repair killed between the two renames of its swap: the current build
// lies aside as "<build>.trash" with nothing in its place. The launcher puts
// it back and starts it, without a download.
TEST_F(LauncherTest, ABuildLeftAsideByAKilledSwapIsPutBack) {
  const fs::path build = build_exe().parent_path();
  fs::rename(build, build.parent_path() / (kBuildId + ".trash"));
  ASSERT_TRUE(launch_current_build(folder.string(), {}));
  EXPECT_TRUE(testing::wait_for_stand_in(build_exe()).ran);
  EXPECT_FALSE(fs::exists(build.parent_path() / (kBuildId + ".trash")));
  // Not while another Setup works on the folder: its swap may be under way.
  auto held = install::lock_install_folder(folder.string());
  ASSERT_TRUE(held) << held.error().text();
  fs::rename(build, build.parent_path() / (kBuildId + ".trash"));
  EXPECT_FALSE(launch_current_build(folder.string(), {}));
  EXPECT_TRUE(fs::exists(build.parent_path() / (kBuildId + ".trash")));
}

// Nor does the temporary folder take part: one that is a file doesn't keep
// the build from being put back.
TEST_F(LauncherTest, ABuildLeftAsideIsPutBackWithoutATemporaryFolder) {
  const fs::path file = folder.path() / "temp-is-a-file";
  write_file(file, "x");
  std::vector<std::optional<std::string>> saved;
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
    saved.push_back(os::environment_variable(name));
    os::set_environment_variable(name, file.string());
  }
  const fs::path build = build_exe().parent_path();
  fs::rename(build, build.parent_path() / (kBuildId + ".trash"));
  const bool launched = launch_current_build(folder.string(), {});
  for (std::size_t i = 0; const char* name : {"TMPDIR", "TMP", "TEMP"}) os::set_environment_variable(name, saved[i++]);
  ASSERT_TRUE(launched);
  EXPECT_TRUE(testing::wait_for_stand_in(build_exe()).ran);
  EXPECT_FALSE(fs::exists(build.parent_path() / (kBuildId + ".trash")));
}

TEST_F(LauncherTest, NoUsableCurrentFileMeansRepair) {
  write_file(folder.path() / "current", kBuildId + "\n\n");
  const std::string own = os::join_path(folder.string(), "Tolva.exe");
  const auto behaviour = choose_behaviour({}, own);
  ASSERT_TRUE(std::holds_alternative<RunStart>(behaviour));
  EXPECT_EQ(std::get<RunStart>(behaviour).mode, RunMode::Repair);
  EXPECT_EQ(std::get<RunStart>(behaviour).install_folder, folder.string());
}

// A download renamed to Tolva.exe in a folder without an install is the
// plain installer, not a repair that would install into Downloads.
TEST(ChooseBehaviour, RepairOnlyWhereAnInstallIs) {
  TempFolder downloads;
  write_file(downloads.path() / "notes.txt", "x");
  const auto behaviour = choose_behaviour({}, os::join_path(downloads.string(), "Tolva.exe"));
  ASSERT_TRUE(std::holds_alternative<RunStart>(behaviour));
  EXPECT_EQ(std::get<RunStart>(behaviour).mode, RunMode::Install);
}

// The folder of a program at the top of a drive is the drive's root, spelled
// with its separator, as the install wrote it.
TEST(ChooseBehaviour, TheOwnFolderOfAProgramAtADrivesRoot) {
  const std::string own = testing::is_windows_build() ? "E:\\Tolva.exe" : "/Tolva.exe";
  const std::vector<os::Argument> uninstall = {u"--uninstall"};
  const auto behaviour = choose_behaviour(uninstall, own);
  ASSERT_TRUE(std::holds_alternative<RunStart>(behaviour));
  EXPECT_EQ(std::get<RunStart>(behaviour).install_folder, testing::is_windows_build() ? "E:\\" : "/");
}

TEST_F(LauncherTest, ChoosingTheBehaviour) {
  const std::string as_launcher = os::join_path(folder.string(), "TOLVA.EXE");
  const std::vector<os::Argument> uninstall = {u"--uninstall"};
  const std::vector<os::Argument> shouting = {u"--Uninstall"};

  const auto first = choose_behaviour(uninstall, as_launcher);
  ASSERT_TRUE(std::holds_alternative<RunStart>(first));
  EXPECT_EQ(std::get<RunStart>(first).mode, RunMode::Uninstall);
  EXPECT_EQ(std::get<RunStart>(first).install_folder, folder.string());

  EXPECT_TRUE(std::holds_alternative<LauncherStarted>(choose_behaviour(shouting, as_launcher)));
  EXPECT_EQ(testing::wait_for_stand_in(build_exe()).arguments, std::vector<std::string>{"--Uninstall"});

  // Setup's runs start from the root executable too; the app keeps the rest.
  const auto silent = choose_behaviour(std::vector<os::Argument>{u"--silent", u"--log", u"x.log"}, as_launcher);
  ASSERT_TRUE(std::holds_alternative<RunStart>(silent));
  EXPECT_EQ(std::get<RunStart>(silent).mode, RunMode::Repair);
  EXPECT_EQ(std::get<RunStart>(silent).face, Face::Silent);
  EXPECT_EQ(std::get<RunStart>(silent).install_folder, folder.string());
  (void)std::filesystem::remove(build_exe().string() + ".record");
  const std::vector<os::Argument> apps_own = {u"--help", u"--log", u"app.log"};
  EXPECT_TRUE(std::holds_alternative<LauncherStarted>(choose_behaviour(apps_own, as_launcher)));
  EXPECT_EQ(testing::wait_for_stand_in(build_exe()).arguments, (std::vector<std::string>{"--help", "--log", "app.log"}));

  const auto download_copy = choose_behaviour({}, os::join_path(folder.string(), "Tolva (1).exe"));
  ASSERT_TRUE(std::holds_alternative<RunStart>(download_copy));
  EXPECT_EQ(std::get<RunStart>(download_copy).mode, RunMode::Install);

  const std::vector<os::Argument> late = {u"x", u"--uninstall"};
  EXPECT_EQ(std::get<RunStart>(choose_behaviour(late, os::join_path(folder.string(), "setup.exe"))).mode,
            RunMode::Install);
  const std::vector<os::Argument> cleanup = {u"--remove-dir"};
  EXPECT_EQ(std::get<CleanupExit>(choose_behaviour(cleanup, as_launcher)).exit_code, 2);
}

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
