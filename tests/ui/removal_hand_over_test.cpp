// The uninstall's hand-over to its clean-up copy, against a user who starts
// Setup again before closing the finished uninstall window: the folder's lock
// passes from the uninstall to the copy, so the new Setup finds the folder
// busy instead of installing into a folder about to be deleted.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "install/folder_lock.hpp"
#include "install/install_location.hpp"
#include "install/registration.hpp"
#include "install/registration_record.hpp"
#include "os/environment.hpp"
#include "os/filesystem.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "support/install_fixture.hpp"
#include "support/short_cleanup_pause.hpp"
#include "support/stand_in.hpp"
#include "support/waiting.hpp"
#include "ui/core/cleanup_mode.hpp"
#include "ui/core/wind_down.hpp"

namespace tolva::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kFolderVariable = "TOLVA_HAND_OVER_FOLDER";
constexpr const char* kCopyVariable = "TOLVA_HAND_OVER_COPY";
constexpr const char* kSignalsVariable = "TOLVA_HAND_OVER_SIGNALS";
constexpr auto kPatience = 120s;  // for events, on a slow machine under Wine's heap checker

bool wait_until(const auto& condition) { return testing::wait_until(condition, kPatience); }

// The uninstall window: uninstalls, says so, stays open until told to close,
// then winds down as the entry point does, with Setup itself as the clean-up
// copy. Runs only when the test below starts it.
TEST(HandOverChild, UninstallsAndClosesWhenTold) {
  const auto folder = os::environment_variable(kFolderVariable);
  if (!folder) GTEST_SKIP() << "started by the hand-over test only";
  const fs::path signals = os::environment_variable(kSignalsVariable).value();
  auto state = std::make_shared<SetupState>();
  const auto uninstalled = install::run_uninstall(install::UninstallJob{*folder, state});
  testing::write_file(signals / "uninstalled", uninstalled ? "ok" : uninstalled.error().english());
  ASSERT_TRUE(uninstalled) << uninstalled.error();
  ASSERT_TRUE(wait_until([&] { return fs::exists(signals / "close"); }));
  auto hand_over = state->take_removal();
  ASSERT_TRUE(hand_over);
  hand_over->cleanup_copy = os::environment_variable(kCopyVariable).value();
  state->leave_removal(std::move(*hand_over));
  wind_down_state(*state);
}

class RemovalHandOverTest : public testing::InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    fs::create_directories(root.path() / "temp");
    fs::create_directories(signals());
    for (const char* name : kTempVariables) {
      saved_.push_back(os::environment_variable(name));
      os::set_environment_variable(name, (root.path() / "temp").string());
    }
  }
  void TearDown() override {
    for (const char* name : {kFolderVariable, kCopyVariable, kSignalsVariable}) os::set_environment_variable(name, {});
    for (std::size_t i = 0; i < std::size(kTempVariables); ++i) os::set_environment_variable(kTempVariables[i], saved_[i]);
    InstallTest::TearDown();
  }
  fs::path signals() const { return root.path() / "signals"; }
  static constexpr const char* kTempVariables[] = {"TMPDIR", "TMP", "TEMP"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(RemovalHandOverTest, ASetupStartedBeforeTheUninstallWindowClosesLosesNothing) {
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}, {"data/file.txt", "data"}}));
  ASSERT_TRUE(install()) << "first install";
  // Setup's own program does the clean-up, from a copy as the uninstall makes.
  const fs::path copy = root.path() / "copy" / fs::path(TOLVA_SETUP_PROGRAM).filename();
  fs::create_directories(copy.parent_path());
  fs::copy_file(TOLVA_SETUP_PROGRAM, copy);

  os::set_environment_variable(kFolderVariable, folder());
  os::set_environment_variable(kCopyVariable, copy.string());
  os::set_environment_variable(kSignalsVariable, signals().string());
  os::set_environment_variable("TOLVA_STANDIN_ROOT", (root.path() / "standin").string());
  const auto window = os::start_process(os::ChildProgram{
      .program = os::own_executable_path().value(),
      .arguments = {u"--gtest_filter=HandOverChild.*", u"--gtest_brief=1"}});
  ASSERT_TRUE(window) << window.error().text();
  // The file appears before its words do: wait for the words.
  ASSERT_TRUE(wait_until([&] { return !testing::read_file(signals() / "uninstalled").empty(); }));
  ASSERT_EQ(testing::read_file(signals() / "uninstalled"), "ok");

  // Setup again, while the finished uninstall window is still open.
  const auto meanwhile = install();
  ASSERT_FALSE(meanwhile);
  EXPECT_EQ(meanwhile.error(), install::kFolderBusy);
  EXPECT_FALSE(install::is_registered_at(folder()));

  // The window closes: the copy deletes the folder, holding its lock from
  // the uninstall's end to the last deletion.
  testing::write_file(signals() / "close", "");
  ASSERT_TRUE(wait_until([&] { return !fs::exists(folder_path()); })) << "the clean-up never removed the folder";
  // The lock, kept in the folder, went just before the folder did; then
  // Setup installs again, and what it installs stays.
  EXPECT_EQ(install::lock_install_folder(folder()).error().problem, install::FolderLockProblem::FolderMissing);
  const auto again = install();
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(install::holds_install(folder()));
  EXPECT_TRUE(install::is_registered_at(folder()));
}

// A clean-up copy started without the lock (by an older Setup, or whose lock
// couldn't be handed down) waits for the lock, then looks again: a folder
// that Setup has installed and registered meanwhile stays.
TEST_F(RemovalHandOverTest, ACleanupWithoutTheLockLeavesAFreshInstall) {
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}}));
  ASSERT_TRUE(install());
  const auto folder_text = os::utf8_to_utf16(folder()).value();
  const std::vector<os::Argument> arguments = {u"--remove-dir", folder_text, u"--wait-pid", u"4294967295"};
  EXPECT_EQ(run_cleanup(arguments), 0);
  EXPECT_TRUE(install::holds_install(folder()));
  EXPECT_TRUE(fs::exists(folder_path() / "current"));
}

// A lock handle that isn't this folder's lock is no lock: the copy waits
// for the real one.
TEST_F(RemovalHandOverTest, ALockHandleThatIsNotTheFoldersLockIsNotTrusted) {
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}}));
  ASSERT_TRUE(install());
  ASSERT_TRUE(install::remove_registration(folder()));
  auto held = std::make_unique<install::FolderLock>(install::lock_install_folder(folder()).value());
  const auto other = os::File::create((root.path() / "not-a-lock").string());
  ASSERT_TRUE(other) << other.error().text();
  const auto handle = other->inheritable_handle();
  ASSERT_TRUE(handle) << handle.error().text();
  const std::vector<os::Argument> arguments = {u"--remove-dir", os::utf8_to_utf16(folder()).value(), u"--wait-pid",
                                               u"4294967295", u"--lock-handle",
                                               os::utf8_to_utf16(std::to_string(*handle)).value()};
  auto cleaning = std::async(std::launch::async, [&] { return run_cleanup(arguments); });
  // Still waiting for the real lock, with the folder untouched.
  EXPECT_EQ(cleaning.wait_for(1s), std::future_status::timeout);
  EXPECT_TRUE(fs::exists(folder_path() / "current"));
  held.reset();
  EXPECT_EQ(cleaning.get(), 0);
  EXPECT_FALSE(fs::exists(folder_path()));
}

// An install folder that is itself a link to a folder: installed through
// it, then repaired and uninstalled through it, all on the folder it leads
// to, which the clean-up is handed. The link is the user's own and stays.
TEST_F(RemovalHandOverTest, AnInstallFolderThatIsALinkIsRepairedAndRemovedThroughIt) {
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}}));
  const fs::path target = root.path() / "elsewhere" / "Tolva";
  fs::create_directories(target);
  fs::create_directories(folder_path().parent_path());
  // Wine makes a link that Windows' own calls then see as a plain folder.
  if (const auto made = os::create_folder_link(folder(), target.string());
      !made || os::path_kind(folder()) != os::PathKind::Other) {
    GTEST_SKIP() << "no folder link can be made here";
  }
  const std::string resolved = os::final_path(target.string()).value();
  ASSERT_TRUE(install());
  EXPECT_TRUE(fs::exists(target / "current"));
  EXPECT_TRUE(install::is_registered_at(resolved));

  const auto repaired = install();
  ASSERT_TRUE(repaired) << repaired.error();
  const auto uninstalled = install::run_uninstall(install::UninstallJob{folder(), state});
  ASSERT_TRUE(uninstalled) << uninstalled.error();
  auto hand_over = state->take_removal();
  ASSERT_TRUE(hand_over);
  EXPECT_EQ(hand_over->install_folder, resolved);
  hand_over->lock.reset();
  const std::vector<os::Argument> arguments = {u"--remove-dir", os::utf8_to_utf16(hand_over->install_folder).value(),
                                               u"--wait-pid", u"4294967295"};
  EXPECT_EQ(run_cleanup(arguments), 0);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(install::is_registered_at(resolved));
  EXPECT_TRUE(fs::is_symlink(folder_path()));
}

// The clean-up's arguments as wind_down gives them, without the handles.
std::vector<os::Argument> cleanup_arguments(const install::RemovalHandOver& hand_over) {
  return {u"--remove-dir", os::utf8_to_utf16(hand_over.install_folder).value(), u"--wait-pid", u"4294967295",
          u"--put-back", os::utf8_to_utf16(install::encode_registration(hand_over.registration)).value()};
}

// A build the clean-up can't take away throughout: on Windows a helper
// program of it running, natively the immutable attribute on its folder.
class BuildInUse {
 public:
  explicit BuildInUse(fs::path build) : build_(std::move(build)), helper_(build_ / "helper.exe") {}
  ~BuildInUse() { release(); }
  ::testing::AssertionResult hold() {
    if (testing::is_windows_build()) {
      testing::place_stand_in(helper_, "hold 120");
      held_.emplace(helper_);
      if (!os::start_process(os::ChildProgram{.program = helper_.string()}) ||
          !testing::wait_for_stand_in(helper_).ran) {
        return ::testing::AssertionFailure() << "the helper didn't start";
      }
    } else {
      testing::write_file(helper_, "helper");
      testing::set_immutable(build_, true);
      immutable_ = true;
    }
    return ::testing::AssertionSuccess();
  }
  void release() {
    if (immutable_) testing::set_immutable(build_, false);
    immutable_ = false;
    held_.reset();
  }

 private:
  fs::path build_;
  fs::path helper_;
  bool immutable_ = false;
  std::optional<testing::HeldStandIn> held_;
};

// A program of a build still running when the clean-up comes: every build
// is renamed aside before it is deleted, so the one in use stays whole
// where it is, and so does the current one while any build is in use. The
// clean-up gives up with the install whole, and puts back the entry and the
// shortcuts the uninstall took: an install the user can find and remove
// again, never files that nothing points at.
TEST_F(RemovalHandOverTest, ABuildInUseLeavesTheInstallWholeAndRegistered) {
  const testing::ShortCleanupPause held_for_good;
  tools::Published older;
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app 1"}, {"data/a.txt", "a1"}}, "1.0.0", &older));
  ASSERT_TRUE(install());
  tools::Published newer;
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app 2"}, {"data/a.txt", "a2"}, {"data/b.txt", "b2"}}, "1.1.0", &newer));
  ASSERT_TRUE(install());
  const fs::path app = folder_path() / "app";
  const fs::path pristine = root.path() / "pristine";
  fs::copy(app / newer.build, pristine, fs::copy_options::recursive);
  for (const std::string& in_use : {newer.build, older.build}) {
    SCOPED_TRACE(in_use == newer.build ? "the current build in use" : "an older build in use");
    // An older build beside the current one, as one still running keeps it.
    if (!fs::exists(app / older.build)) fs::copy(pristine, app / older.build, fs::copy_options::recursive);
    const install::RegistrationRecord before = install::read_registration(folder());
    ASSERT_TRUE(before.entry && before.start_menu_shortcut && before.desktop_shortcut);
    ASSERT_TRUE(install::run_uninstall(install::UninstallJob{folder(), state}));
    auto hand_over = state->take_removal();
    ASSERT_TRUE(hand_over);
    EXPECT_EQ(hand_over->registration, before);
    hand_over->lock.reset();
    ASSERT_FALSE(install::is_registered_at(folder()));

    BuildInUse held(app / in_use);
    ASSERT_TRUE(held.hold());
    EXPECT_EQ(run_cleanup(cleanup_arguments(*hand_over)), 1);
    held.release();
    EXPECT_EQ(testing::read_file(folder_path() / "current"), newer.build + "\n");
    EXPECT_EQ(testing::read_file(app / newer.build / "Tolva.exe"), "app 2");
    EXPECT_EQ(testing::read_file(app / newer.build / "data" / "a.txt"), "a2");
    EXPECT_EQ(testing::read_file(app / newer.build / "data" / "b.txt"), "b2");
    EXPECT_TRUE(fs::exists(app / in_use / "helper.exe"));
    EXPECT_TRUE(fs::exists(folder_path() / "Tolva.exe"));
    EXPECT_EQ(install::read_registration(folder()), before);
    EXPECT_FALSE(before.floors.empty());
    EXPECT_EQ(install::registered_floors(folder()), before.floors);
  }
  // Once nothing holds it, the uninstall goes through to the end.
  ASSERT_TRUE(install::run_uninstall(install::UninstallJob{folder(), state}));
  auto hand_over = state->take_removal();
  ASSERT_TRUE(hand_over);
  hand_over->lock.reset();
  EXPECT_EQ(run_cleanup(cleanup_arguments(*hand_over)), 0);
  EXPECT_FALSE(fs::exists(folder_path()));
  EXPECT_FALSE(install::is_registered_at(folder()));
}

// The clean-up copy is gone before the window closes (a scanner took it):
// wind_down can't start it, and the install, which nothing has deleted
// yet, gets its entry and shortcuts back and its lock let go.
TEST_F(RemovalHandOverTest, ACleanupCopyThatCantStartPutsTheRegistrationBack) {
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}, {"data/file.txt", "data"}}));
  ASSERT_TRUE(install());
  const install::RegistrationRecord before = install::read_registration(folder());
  ASSERT_TRUE(install::run_uninstall(install::UninstallJob{folder(), state}));
  ASSERT_FALSE(install::is_registered_at(folder()));
  auto hand_over = state->take_removal();
  ASSERT_TRUE(hand_over);
  const fs::path copy_folder = fs::path(hand_over->cleanup_copy).parent_path();
  fs::remove(hand_over->cleanup_copy);
  state->leave_removal(std::move(*hand_over));
  wind_down_state(*state);
  EXPECT_EQ(install::read_registration(folder()), before);
  EXPECT_TRUE(install::holds_install(folder()));
  EXPECT_TRUE(fs::exists(folder_path() / "Tolva.exe"));
  EXPECT_FALSE(fs::exists(copy_folder));
  EXPECT_TRUE(install::lock_install_folder(folder()));
  // And the user can uninstall it again.
  EXPECT_TRUE(install::run_uninstall(install::UninstallJob{folder(), state}));
}

}  // namespace
}  // namespace tolva::ui
