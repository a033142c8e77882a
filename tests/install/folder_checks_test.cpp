#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "download/parallel_download.hpp"
#include "install/install_location.hpp"
#include "install/app_launch.hpp"
#include "install/legacy_uninstaller.hpp"
#include "os/filesystem.hpp"
#include "os/folder_access.hpp"
#include "os/path.hpp"
#include "os/process.hpp"
#include "support/install_fixture.hpp"
#include "support/stand_in.hpp"
#include "support/waiting.hpp"

namespace tolva::install {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

const std::string kBuildId = "0123456789abcdef0123456789abcdef01234567";
const std::atomic<bool> kNoCancel{false};

TEST(ChooseInstallFolder, Rules) {
  TempFolder root;
  const fs::path& r = root.path();
  write_file(r / "busy" / "notes.txt", "x");
  fs::create_directories(r / "empty");
  write_file(r / "MyTOLVA" / "TOLVA" / "notes.txt", "x");
  write_file(r / "new-layout" / "current", kBuildId + "\n");
  write_file(r / "new-layout" / "other.txt", "x");
  write_file(r / "legacy" / "Uninstall Tolva.exe", "x");
  write_file(r / "legacy" / "Tolva.exe", "x");
  write_file(r / "a-file", "x");
  fs::create_directories(r / "current-is-folder" / "current");

  const auto choose = [&](const fs::path& p) { return choose_install_folder(p.string()); };
  EXPECT_EQ(choose(r / "not-yet"), (r / "not-yet").string());
  EXPECT_EQ(choose(r / "empty"), (r / "empty").string());
  EXPECT_EQ(choose(r / "busy"), os::join_path((r / "busy").string(), "Tolva"));
  EXPECT_EQ(choose(r / "MyTOLVA" / "TOLVA"), (r / "MyTOLVA" / "TOLVA").string());
  EXPECT_EQ(choose(r / "new-layout"), (r / "new-layout").string());
  EXPECT_EQ(choose(r / "legacy"), (r / "legacy").string());
  EXPECT_EQ(choose(r / "a-file"), os::join_path((r / "a-file").string(), "Tolva"));
  EXPECT_EQ(choose(r / "current-is-folder"), os::join_path((r / "current-is-folder").string(), "Tolva"));
}

TEST(HoldsInstall, CurrentFileOrABuildEntry) {
  TempFolder root;
  const fs::path& r = root.path();
  write_file(r / "current-only" / "current", kBuildId + "\n");
  fs::create_directories(r / "partial" / "app" / (kBuildId + ".partial"));
  write_file(r / "trash" / "app" / (kBuildId + ".trash"), "x");
  write_file(r / "unrelated" / "app" / "readme.txt", "x");
  std::string upper = kBuildId;
  upper[10] = 'A';
  fs::create_directories(r / "upper" / "app" / upper);
  write_file(r / "root-exe-only" / "Tolva.exe", "x");

  EXPECT_TRUE(holds_install((r / "current-only").string()));
  EXPECT_TRUE(holds_install((r / "partial").string()));
  EXPECT_TRUE(holds_install((r / "trash").string()));
  EXPECT_FALSE(holds_install((r / "unrelated").string()));
  EXPECT_FALSE(holds_install((r / "upper").string()));
  EXPECT_FALSE(holds_install((r / "root-exe-only").string()));
  EXPECT_FALSE(holds_install((r / "missing").string()));
}

TEST(CheckFolderWritable, CreatesTheFolderAndLeavesNoProbe) {
  TempFolder root;
  const fs::path folder = root.path() / "deep" / "er" / "Tolva";
  ASSERT_TRUE(check_folder_writable(folder.string()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));

  write_file(root.path() / "a-file", "x");
  const std::string under_file = (root.path() / "a-file" / "Tolva").string();
  const auto result = check_folder_writable(under_file);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().english().starts_with("Couldn't use " + under_file + ": ")) << result.error();
  EXPECT_TRUE(result.error().english().ends_with(")")) << result.error();
}

// A folder so deep that Windows couldn't start the build's program in it is
// refused at the check, not after the download with every start opening
// Repair. Long paths are started in their short form where the volume keeps
// short names (Wine makes them up for every long name); the longest path
// Linux starts is PATH_MAX, which the test folders reach the same way.
TEST(CheckFolderWritable, AFolderTooDeepForItsProgramsToStartIsRefused) {
  TempFolder root;
  const std::size_t longest = os::longest_startable_path();
  // Components of 40 characters: long names, whose short forms are 8 or so.
  const auto folder_of = [&](std::size_t length) {
    fs::path folder = root.path();
    while (folder.string().size() + 41 <= length) folder /= std::string(40, 'd');
    const std::size_t rest = length - folder.string().size();
    if (rest > 1) folder /= std::string(rest - 1, 'e');
    return folder;
  };
  // app\<build id>\Tolva.exe below it is 55 more.
  const fs::path fits = folder_of(longest - 55);
  ASSERT_EQ(fits.string().size(), longest - 55);
  const auto fine = check_folder_writable(fits.string());
  EXPECT_TRUE(fine) << fine.error();

  // Too long as it stands; on Windows still fine in short form.
  const fs::path deeper = folder_of(longest - 54);
  const auto deeper_result = check_folder_writable(deeper.string());
  if (testing::is_windows_build()) {
    EXPECT_TRUE(deeper_result) << deeper_result.error();
  } else {
    EXPECT_EQ(deeper_result, std::unexpected(std::string(kFolderTooDeep)));
  }
  EXPECT_FALSE(fs::exists(deeper / (".tolva-setup-" + std::to_string(os::current_process_id()))));

  if (testing::is_windows_build()) {
    // Too long even in short form: six times as deep as the limit.
    fs::path deepest = root.path();
    while (deepest.string().size() < 6 * longest) deepest /= std::string(40, 'f');
    const auto refused = check_folder_writable(deepest.string());
    EXPECT_EQ(refused, std::unexpected(std::string(kFolderTooDeep)));
  }
}

// Another user of the PC must not be able to replace what the shortcuts
// start: a folder Setup makes is the user's alone.
TEST(CheckFolderWritable, AFolderItMakesIsTheUsersAlone) {
  TempFolder root;
  const fs::path folder = root.path() / "D" / "Apps" / "Tolva";
  ASSERT_TRUE(check_folder_writable(folder.string()));
  const auto others = os::other_writers(folder.string());
  ASSERT_TRUE(others) << others.error().text();
  EXPECT_TRUE(others->empty()) << others->front();
  // So is every parent it makes on the way.
  for (const fs::path& made : {folder, folder.parent_path(), folder.parent_path().parent_path()}) {
    const auto writers = os::other_writers(made.string());
    ASSERT_TRUE(writers) << writers.error().text();
    EXPECT_TRUE(writers->empty()) << made << ": " << writers->front();
    if (!testing::is_windows_build()) {
      const fs::perms perms = fs::status(made).permissions();
      EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << made;
    }
  }
}

#ifdef _WIN32
// Everyone may do anything in the folder, and nothing is inherited.
void let_everyone_change(const fs::path& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  std::wstring name = folder.wstring();
  const DWORD code = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, dacl, nullptr);
  LocalFree(descriptor);
  ASSERT_EQ(code, static_cast<DWORD>(ERROR_SUCCESS));
}
#endif

// A folder above the install folder that others may change lets them swap
// the install folder itself: refused, naming that folder, whether it is the
// parent, one further up, or the folder a linked parent leads to.
TEST(CheckFolderWritable, AFolderBelowOneOthersCanChangeIsRefused) {
  TempFolder root;
  const fs::path shared = root.path() / "shared";
  const fs::path folder = shared / "mine" / "Tolva";
  fs::create_directories(folder.parent_path());
#ifdef _WIN32
  ASSERT_NO_FATAL_FAILURE(let_everyone_change(shared));
  EXPECT_EQ(check_folder_writable(folder.string()), std::unexpected(others_can_change_text(shared.string())));
  EXPECT_FALSE(fs::exists(folder));
#else
  struct Case {
    fs::perms shared_mode;
    bool refused;
  };
  const Case cases[] = {
      {fs::perms::all, true},
      {fs::perms::owner_all | fs::perms::group_all, true},
      {fs::perms::all | fs::perms::sticky_bit, false},  // as /tmp: others can't touch what isn't theirs
      {fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, false},
  };
  for (const Case& row : cases) {
    fs::permissions(shared, row.shared_mode);
    const auto checked = check_folder_writable(folder.string());
    if (row.refused) {
      EXPECT_EQ(checked, std::unexpected(others_can_change_text(shared.string()))) << static_cast<int>(row.shared_mode);
      EXPECT_FALSE(fs::exists(folder));
    } else {
      EXPECT_TRUE(checked) << static_cast<int>(row.shared_mode) << ": " << checked.error();
    }
    fs::remove_all(folder);
  }

  // The folder a linked parent leads to lies below the shared one; its
  // spelled path doesn't.
  fs::permissions(shared, fs::perms::all);
  const fs::path link = root.path() / "link";
  fs::create_directory_symlink(shared / "mine", link);
  const std::string resolved = os::final_path(shared.string()).value();
  EXPECT_EQ(check_folder_writable((link / "Tolva").string()), std::unexpected(others_can_change_text(resolved)));

  // A parent that belongs to another user, who may open it to all at will.
  fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    EXPECT_EQ(check_folder_writable(folder.string()), std::unexpected(others_can_change_text(shared.string())));
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
  }
  EXPECT_TRUE(check_folder_writable(folder.string()));
#endif
}

TEST(CheckFolderWritable, AnExistingFolderOthersCanChangeIsRefused) {
  if (testing::is_windows_build()) GTEST_SKIP() << "made with the folder's mode bits";
  TempFolder root;
  const fs::path folder = root.path() / "Tolva";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all);
  EXPECT_EQ(check_folder_writable(folder.string()), std::unexpected(others_can_change_text(folder.string())));
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(check_folder_writable(folder.string()));
}

TEST(CheckFolderWritable, AFolderNobodyMayWriteTo) {
  if (testing::is_windows_build()) GTEST_SKIP() << "made with Linux's immutable attribute, which even root obeys";
  TempFolder root;
  const fs::path locked = root.path() / "locked";
  fs::create_directories(locked);
  ASSERT_EQ(std::system(("chattr +i '" + locked.string() + "'").c_str()), 0);
  const auto result = check_folder_writable(locked.string());
  std::system(("chattr -i '" + locked.string() + "'").c_str());
  EXPECT_EQ(result, std::unexpected(std::string("Tolva can't write to that folder. Pick one you own.")));
}

TEST(IsRunningFrom, BuildRunningYesRootRunningOnlyForLegacy) {
  TempFolder root;
  const fs::path folder = root.path() / "Tolva";
  const fs::path build_exe = folder / "app" / kBuildId / "Tolva.exe";
  const fs::path root_exe = folder / "Tolva.exe";
  testing::place_stand_in(build_exe, "hold 60");
  testing::place_stand_in(root_exe, "hold 60");
  const testing::HeldStandIn held_build(build_exe);
  const testing::HeldStandIn held_root(root_exe);
  EXPECT_FALSE(is_running_from(folder.string()));

  ASSERT_TRUE(os::start_process(os::ChildProgram{.program = root_exe.string()}));
  ASSERT_TRUE(testing::wait_for_stand_in(root_exe).ran);
  EXPECT_FALSE(is_running_from(folder.string()));  // a repair from the installed copy
  write_file(folder / "Uninstall Tolva.exe", "old");
  EXPECT_TRUE(is_running_from(folder.string()));  // in a legacy install the root file is the old app
  fs::remove(folder / "Uninstall Tolva.exe");

  ASSERT_TRUE(os::start_process(os::ChildProgram{.program = build_exe.string()}));
  ASSERT_TRUE(testing::wait_for_stand_in(build_exe).ran);
  EXPECT_TRUE(is_running_from(folder.string()));
  EXPECT_TRUE(is_in_use(build_exe.string()));
  EXPECT_FALSE(is_in_use((folder / "missing.exe").string()));
}

// A scanner that reads a build's Tolva.exe for a moment, letting others only
// read it meanwhile, is no running Tolva: the check waits the hold out, as
// every file step does, rather than stop the update at once.
TEST(IsRunningFrom, AScannersBriefHoldIsWaitedOut) {
#ifndef _WIN32
  GTEST_SKIP() << "Linux has no sharing modes: only a running program keeps a file from being written";
#else
  TempFolder root;
  const fs::path folder = root.path() / "Tolva";
  const fs::path build_exe = folder / "app" / kBuildId / "Tolva.exe";
  write_file(build_exe, "MZ a build's program");
  HANDLE hold = CreateFileW(build_exe.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(hold, INVALID_HANDLE_VALUE);
  std::atomic<bool> asking{false};
  std::thread scanner([&] {
    // The hold outlasts the first look, whenever that comes.
    testing::wait_until([&] { return asking.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    CloseHandle(hold);
  });
  asking = true;
  const bool running = is_running_from(folder.string());
  scanner.join();
  EXPECT_FALSE(running);
#endif
}

// After the hand-over the old uninstaller leaves resources behind, and the
// root Tolva.exe is Setup's own copy: once a current file names a build, the
// folder is no longer legacy, and a repair from that copy is not refused.
TEST(IsRunningFrom, ResourcesLeftByTheOldUninstallerDontMakeItLegacy) {
  TempFolder root;
  const fs::path folder = root.path() / "Tolva";
  fs::create_directories(folder / "resources");
  testing::place_stand_in(folder / "Tolva.exe", "hold 60");
  const testing::HeldStandIn held(folder / "Tolva.exe");
  ASSERT_TRUE(os::start_process(os::ChildProgram{.program = (folder / "Tolva.exe").string()}));
  ASSERT_TRUE(testing::wait_for_stand_in(folder / "Tolva.exe").ran);
  EXPECT_TRUE(is_running_from(folder.string()));  // no current file yet: still the old app
  write_file(folder / "current", kBuildId + "\n");
  EXPECT_FALSE(is_running_from(folder.string()));
  write_file(folder / "Uninstall Tolva.exe", "old");
  EXPECT_TRUE(is_running_from(folder.string()));  // the old uninstaller is back: legacy again
}

// A probe left by a Setup that was stopped during its check is removed the
// next time the folder is checked; other names that merely look alike stay.
TEST(CheckFolderWritable, RemovesProbesLeftBehind) {
  TempFolder root;
  const fs::path folder = root.path() / "Tolva";
  write_file(folder / ".tolva-setup-4242", "");
  write_file(folder / ".tolva-setup-notes", "mine");
  ASSERT_TRUE(check_folder_writable(folder.string()));
  EXPECT_FALSE(fs::exists(folder / ".tolva-setup-4242"));
  EXPECT_TRUE(fs::exists(folder / ".tolva-setup-notes"));
}

TEST(LegacyUninstaller, RunsSilentlyWithTheFolderVerbatim) {
  TempFolder root;
  const fs::path folder = root.path() / "Old Tolva" / "with spaces";
  const fs::path uninstaller = folder / "Uninstall Tolva.exe";

  EXPECT_TRUE(run_legacy_uninstaller(folder.string(), kNoCancel));  // none there: nothing runs

  fs::create_directories(uninstaller);  // a folder of that name is not run
  EXPECT_TRUE(run_legacy_uninstaller(folder.string(), kNoCancel));
  fs::remove(uninstaller);

  testing::place_stand_in(uninstaller, "exit 0");
  ASSERT_TRUE(run_legacy_uninstaller(folder.string(), kNoCancel));
  EXPECT_FALSE(fs::exists(uninstaller));
  const auto record = testing::read_stand_in_record(uninstaller);
  ASSERT_TRUE(record.ran);
  ASSERT_GE(record.arguments.size(), 2u);
  EXPECT_EQ(record.arguments[0], "/S");
  // Unquoted: on Windows the folder's spaces split it into several arguments.
  std::string rest;
  for (std::size_t i = 1; i < record.arguments.size(); ++i) rest += (i > 1 ? " " : "") + record.arguments[i];
  EXPECT_EQ(rest, "_?=" + folder.string());

  testing::place_stand_in(uninstaller, "exit 1");
  EXPECT_EQ(run_legacy_uninstaller(folder.string(), kNoCancel),
            std::unexpected(std::string("The old Tolva uninstaller failed (exit code: 1).")));
  EXPECT_TRUE(fs::exists(uninstaller));

  if (testing::is_windows_build()) {
    testing::place_stand_in(uninstaller, "exit 0xC0000005");
    EXPECT_EQ(run_legacy_uninstaller(folder.string(), kNoCancel),
              std::unexpected(std::string("The old Tolva uninstaller failed (exit code: 0xc0000005).")));
  }

  testing::place_stand_in(uninstaller, "move-away exit 0");  // removes its own file
  EXPECT_TRUE(run_legacy_uninstaller(folder.string(), kNoCancel));
}

// An old uninstaller that never ends must not hold Setup forever, and
// closing the window stops the wait; the folder stays as it is either way.
TEST(LegacyUninstaller, TheWaitIsBoundedAndStopsOnCancel) {
  TempFolder root;
  const fs::path folder = root.path() / "Old Tolva";
  const fs::path uninstaller = folder / "Uninstall Tolva.exe";
  // Each uninstaller runs until the test lets it go: only the limit or the
  // cancel can end a wait for it.
  testing::place_stand_in(uninstaller, "hold 120");
  const testing::HeldStandIn held(uninstaller);
  std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_legacy_uninstaller(folder.string(), cancel, std::chrono::milliseconds(1500)),
            std::unexpected(std::string(kLegacyUninstallerTooLong)));
  // The limit counts from the uninstaller's start, which under Wine on a
  // loaded machine can take seconds of its own.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(fs::exists(uninstaller));

  // Another folder: the first uninstaller still runs.
  const fs::path second = root.path() / "Older Tolva" / "Uninstall Tolva.exe";
  testing::place_stand_in(second, "hold 120");
  const testing::HeldStandIn second_held(second);
  bool started = false;
  std::chrono::steady_clock::time_point cancelled_at;
  std::thread closing([&] {
    // The window closes once the uninstaller is running and waited for.
    started = testing::wait_for_stand_in(second).ran;
    cancelled_at = std::chrono::steady_clock::now();
    cancel = true;
  });
  const auto cancelled = run_legacy_uninstaller(second.parent_path().string(), cancel);
  const auto ended_at = std::chrono::steady_clock::now();
  closing.join();
  ASSERT_TRUE(started) << "the second uninstaller never started";
  EXPECT_EQ(cancelled, std::unexpected(std::string(download::kCancelledText)));
  EXPECT_LT(ended_at - cancelled_at, testing::kCancelAllowance);
  EXPECT_TRUE(fs::exists(second));
}

TEST(ExitStatusText, DecimalOrHex) {
  EXPECT_EQ(exit_status_text(2), "exit code: 2");
  EXPECT_EQ(exit_status_text(0xC0000005u), "exit code: 0xc0000005");
  EXPECT_EQ(exit_status_text(0x80000000u), "exit code: 0x80000000");
}

TEST(LaunchInstalledApp, StartsTheRootExecutableInTheFolder) {
  TempFolder root;
  const fs::path folder = root.path() / "Tolva";
  const auto nothing_there = launch_installed_app(folder.string());
  ASSERT_FALSE(nothing_there);
  EXPECT_TRUE(nothing_there.error().english().starts_with("Tolva is installed but didn't start: ")) << nothing_there.error().english();
  testing::place_stand_in(folder / "Tolva.exe");
  ASSERT_TRUE(launch_installed_app(folder.string()));
  const auto record = testing::wait_for_stand_in(folder / "Tolva.exe");
  EXPECT_TRUE(record.arguments.empty());
  EXPECT_EQ(fs::path(record.working_folder), folder);
}

}  // namespace
}  // namespace tolva::install
