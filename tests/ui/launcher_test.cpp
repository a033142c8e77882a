#include "ui/core/launcher.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "install/folder_lock.hpp"
#include "os/environment.hpp"
#include "os/path.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "support/install_fixture.hpp"
#include "support/stand_in.hpp"
#include "ui/core/cleanup_mode.hpp"
#include "ui/core/run_mode.hpp"

namespace tolva::ui {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

// Forty lowercase hexadecimal digits, the form that read_current_build_id accepts.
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
  // Still forty characters and one line ending, so the uppercase digit is the only reason left to
  // refuse it.
  EXPECT_EQ(with(kBuildId.substr(0, 39) + "A\n"), std::nullopt);
  // Padding after the id isn't trimmed away.
  EXPECT_EQ(with(kBuildId + std::string(30, ' ') + "\n"), std::nullopt);
  EXPECT_EQ(with(kBuildId + "\n" + std::string(100, 'x')), std::nullopt);  // more than 64 bytes read
  // A missing file reads the same as a malformed one: no build id.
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
  // These are the arguments that Windows command-line quoting easily spoils: a space, an inner
  // quote, a backslash before a closing quote, and an empty argument that would vanish if left
  // unquoted. "--uninstall" is here because launch_current_build passes it on like the rest;
  // giving it a meaning is left to choose_behaviour.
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
  // The first launch put the build back, so it can be moved aside a second time, now with the lock
  // held.
  fs::rename(build, build.parent_path() / (kBuildId + ".trash"));
  EXPECT_FALSE(launch_current_build(folder.string(), {}));
  EXPECT_TRUE(fs::exists(build.parent_path() / (kBuildId + ".trash")));
}

// Nor does the temporary folder take part: one that is a file doesn't keep
// the build from being put back.
TEST_F(LauncherTest, ABuildLeftAsideIsPutBackWithoutATemporaryFolder) {
  const fs::path file = folder.path() / "temp-is-a-file";
  write_file(file, "x");
  // Optional values keep an unset variable apart from an empty one, so each can be restored as it
  // was.
  std::vector<std::optional<std::string>> saved;
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
    saved.push_back(os::environment_variable(name));
    os::set_environment_variable(name, file.string());
  }
  const fs::path build = build_exe().parent_path();
  fs::rename(build, build.parent_path() / (kBuildId + ".trash"));
  // The result is kept and asserted only after the variables are restored: a failing ASSERT_TRUE
  // returns at once and would leave later tests with a file as their temporary folder.
  const bool launched = launch_current_build(folder.string(), {});
  for (std::size_t i = 0; const char* name : {"TMPDIR", "TMP", "TEMP"}) os::set_environment_variable(name, saved[i++]);
  ASSERT_TRUE(launched);
  EXPECT_TRUE(testing::wait_for_stand_in(build_exe()).ran);
  EXPECT_FALSE(fs::exists(build.parent_path() / (kBuildId + ".trash")));
}

TEST_F(LauncherTest, NoUsableCurrentFileMeansRepair) {
  // The second line ending makes the file unusable though the build it names is present, so the
  // launcher must not start that build on a guess.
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
  // Cutting the path just before its last separator would give "E:", which on Windows means the
  // current folder of that drive, or an empty string for "/Tolva.exe".
  const std::string own = testing::is_windows_build() ? "E:\\Tolva.exe" : "/Tolva.exe";
  const std::vector<os::Argument> uninstall = {u"--uninstall"};
  const auto behaviour = choose_behaviour(uninstall, own);
  ASSERT_TRUE(std::holds_alternative<RunStart>(behaviour));
  EXPECT_EQ(std::get<RunStart>(behaviour).install_folder, testing::is_windows_build() ? "E:\\" : "/");
}

TEST_F(LauncherTest, ChoosingTheBehaviour) {
  // The program's own name is matched without regard to case, whereas the option is matched
  // exactly: "--Uninstall" below goes to the app as an ordinary argument.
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
  // "--log" went to Setup above, beside "--silent"; without that, the whole list belongs to the
  // app. The earlier record is deleted first, or the wait could return the arguments of the
  // previous start.
  const std::vector<os::Argument> apps_own = {u"--help", u"--log", u"app.log"};
  EXPECT_TRUE(std::holds_alternative<LauncherStarted>(choose_behaviour(apps_own, as_launcher)));
  EXPECT_EQ(testing::wait_for_stand_in(build_exe()).arguments, (std::vector<std::string>{"--help", "--log", "app.log"}));

  // The folder holds an install, but a copy under another name isn't the launcher, so it runs as
  // the plain installer.
  const auto download_copy = choose_behaviour({}, os::join_path(folder.string(), "Tolva (1).exe"));
  ASSERT_TRUE(std::holds_alternative<RunStart>(download_copy));
  EXPECT_EQ(std::get<RunStart>(download_copy).mode, RunMode::Install);

  // Behind another argument "--uninstall" doesn't select the uninstall. If the variant held
  // another outcome, std::get would throw and fail the test.
  const std::vector<os::Argument> late = {u"x", u"--uninstall"};
  EXPECT_EQ(std::get<RunStart>(choose_behaviour(late, os::join_path(folder.string(), "setup.exe"))).mode,
            RunMode::Install);
  // The clean-up option is recognised even under the launcher's name; without the folder it needs,
  // it ends with exit code 2.
  const std::vector<os::Argument> cleanup = {u"--remove-dir"};
  EXPECT_EQ(std::get<CleanupExit>(choose_behaviour(cleanup, as_launcher)).exit_code, 2);
}

}  // namespace
}  // namespace tolva::ui
