/*
 * Installs a small build from the fixture's server, uninstalls it, and checks what happened to the
 * registry, the shortcuts and the files. The uninstall itself leaves the install folder alone: it
 * copies the running executable elsewhere and puts a hand-over in the shared state, which the
 * tests fetch with `take_removal()`. Registry values and shortcuts are altered after the install,
 * since the install writes its own. The fault hooks, the temporary-folder variables and the
 * working directory belong to the whole process, so they are put back before the next test.
 */
#include "install/uninstall_run.hpp"

#include <gtest/gtest.h>

#include "install/fault_point.hpp"
#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "install/registration.hpp"
#include "os/environment.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "os/wine.hpp"
#include "install/install_run.hpp"
#include "support/install_fixture.hpp"
#include "support/stand_in.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace tolva::install {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class UninstallTest : public testing::InstallTest {
 protected:
  // The temporary folder of these runs, away from the machine's own.
  void SetUp() override {
    InstallTest::SetUp();
    // It has to exist, or the uninstall would put its copy beside the install folder instead.
    fs::create_directories(temp());
    // Which of the three is read depends on the platform, so all of them point to the same place.
    for (const char* name : kTempVariables) {
      // Kept in the order of `kTempVariables`, because TearDown pairs the two by index. A variable
      // that wasn't set is kept as an empty optional, distinct from one set to an empty string.
      saved_.push_back(os::environment_variable(name));
      os::set_environment_variable(name, temp().string());
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kTempVariables); ++i) os::set_environment_variable(kTempVariables[i], saved_[i]);
    fault_hook() = nullptr;
    fault_failure_hook() = nullptr;
    InstallTest::TearDown();
  }
  fs::path temp() const { return root.path() / "temp"; }
  static constexpr const char* kTempVariables[] = {"TMPDIR", "TMP", "TEMP"};
  std::vector<std::optional<std::string>> saved_;

  // A fatal failure in here returns only from this function, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void installed() {
    ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}, {"data.bin", std::string(5000, 'd')}}));
    const auto result = install();
    ASSERT_TRUE(result) << result.error();
  }
  std::expected<void, text::Failure> uninstall() { return run_uninstall(UninstallJob{folder(), state}); }
  // An uninstall that must succeed, with its message when it doesn't.
  ::testing::AssertionResult uninstalled() {
    const auto result = uninstall();
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the uninstall failed: " << result.error();
  }
  static bool key_exists(std::string_view key) { return os::RegistryKey::open(std::string(key), false).has_value(); }
  // Gives nullopt both for a missing key and for a missing value. A test that must tell them apart
  // needs a second value from the same key, or `key_exists`.
  static std::optional<std::string> registry_string(std::string_view key, const std::string& name) {
    auto opened = os::RegistryKey::open(std::string(key), false);
    if (!opened) return std::nullopt;
    auto value = opened->get_string(name);
    if (!value) return std::nullopt;
    return std::move(*value);
  }
  // Sets a value, the key made as needed, and lets go of the key at once.
  static ::testing::AssertionResult set_registry_string(std::string_view key, const std::string& name,
                                                        const std::string& value) {
    auto opened = os::RegistryKey::create(std::string(key));
    if (!opened) return ::testing::AssertionFailure() << "couldn't create " << key << ": " << opened.error().text();
    const auto set = opened->set_string(name, value);
    if (!set) return ::testing::AssertionFailure() << "couldn't set " << name << " in " << key << ": " << set.error().text();
    return ::testing::AssertionSuccess();
  }
};

TEST_F(UninstallTest, RemovesRegistrationAndHandsTheFilesOver) {
  ASSERT_NO_FATAL_FAILURE(installed());
  ASSERT_TRUE(uninstalled());
  EXPECT_FALSE(fs::exists(shortcut_in(os::KnownFolder::Programs)));
  EXPECT_FALSE(fs::exists(shortcut_in(os::KnownFolder::Desktop)));
  EXPECT_FALSE(key_exists(kUninstallKey));
  // Every file stays until clean-up mode runs after the window has gone.
  EXPECT_TRUE(fs::exists(folder_path() / "current"));
  EXPECT_TRUE(fs::exists(folder_path() / "Tolva.exe"));
  // The hand-over is what clean-up mode needs later: the folder to remove, the copy to run from,
  // and a lock.
  const auto hand_over = state->take_removal();
  ASSERT_TRUE(hand_over);
  EXPECT_EQ(hand_over->install_folder, folder());
  // The file name carries this process's id: process 4242 makes `tolva-uninstall-4242.exe`.
  EXPECT_EQ(fs::path(hand_over->cleanup_copy).filename().string(),
            "tolva-uninstall-" + std::to_string(os::current_process_id()) + ".exe");
  const auto self = os::own_executable_path();
  ASSERT_TRUE(self) << self.error().text();
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print two whole executables on a
  // mismatch.
  EXPECT_TRUE(read_file(hand_over->cleanup_copy) == read_file(*self));
  // In a folder of its own, made fresh inside the temporary folder.
  const fs::path private_folder = fs::path(hand_over->cleanup_copy).parent_path();
  EXPECT_EQ(private_folder.parent_path(), temp());
  EXPECT_TRUE(private_folder.filename().string().starts_with("tolva-uninstall-")) << private_folder;
}

// A copy that can't be made (antivirus, a full disk) must leave the user a
// way to uninstall: the entry and the shortcuts stay.
TEST_F(UninstallTest, NoCopyNoChange) {
  ASSERT_NO_FATAL_FAILURE(installed());
  // Unlike `fault_hook`, which can only watch or throw, this one makes the named step report a
  // failure, so the ordinary error path runs.
  fault_failure_hook() = [](std::string_view point) { return point == "uninstall: copy"; };
  // Called by itself first for its message, then through the full uninstall below to show that
  // nothing after the failed copy was touched.
  const auto prepared = prepare_removal(folder());
  ASSERT_FALSE(prepared);
  EXPECT_TRUE(prepared.error().english().starts_with("Couldn't prepare the removal in " + temp().string())) << prepared.error();
  EXPECT_FALSE(uninstall());
  EXPECT_TRUE(key_exists(kUninstallKey));
  EXPECT_TRUE(fs::exists(shortcut_in(os::KnownFolder::Programs)));
  EXPECT_TRUE(fs::exists(shortcut_in(os::KnownFolder::Desktop)));
  // Without a copy there must be no hand-over either, or a clean-up would start with nothing to
  // run.
  EXPECT_FALSE(state->take_removal());
  // No folder of the copy's is left behind.
  EXPECT_TRUE(fs::is_empty(temp()));
}

// A temporary folder that isn't there, or is a file, doesn't keep the user
// from uninstalling: the copy goes beside the install folder instead.
TEST_F(UninstallTest, AnUnusableTemporaryFolderStillUninstalls) {
  ASSERT_NO_FATAL_FAILURE(installed());
  for (const bool as_file : {false, true}) {
    SCOPED_TRACE(as_file ? "a file" : "missing");
    // False in the first round, which uses the install made above. The second round finds the
    // folder deleted by the first and installs again.
    if (!fs::exists(folder_path())) {
      ASSERT_TRUE(install());
    }
    const fs::path unusable = root.path() / (as_file ? "temp-is-a-file" : "no-such-temp");
    if (as_file) write_file(unusable, "x");
    // Set only now, so that the install runs with a working temporary folder and just the
    // uninstall meets the unusable one.
    for (const char* name : kTempVariables) os::set_environment_variable(name, unusable.string());
    ASSERT_TRUE(uninstalled());
    EXPECT_FALSE(key_exists(kUninstallKey));
    auto hand_over = state->take_removal();
    ASSERT_TRUE(hand_over);
    const fs::path copy_folder = fs::path(hand_over->cleanup_copy).parent_path();
    // Beside the install folder and not inside it, since the install folder is what the clean-up
    // removes.
    EXPECT_EQ(copy_folder.parent_path(), folder_path().parent_path());
    const auto self = os::own_executable_path();
    ASSERT_TRUE(self) << self.error().text();
    EXPECT_TRUE(read_file(hand_over->cleanup_copy) == read_file(*self));
    // The next uninstall sweeps it from there as from the temporary folder.
    hand_over->lock.reset();
    for (const char* name : kTempVariables) os::set_environment_variable(name, temp().string());
    ASSERT_TRUE(install());
    for (const char* name : kTempVariables) os::set_environment_variable(name, unusable.string());
    ASSERT_TRUE(uninstalled());
    EXPECT_FALSE(fs::exists(copy_folder));
    // Takes the second hand-over out of the state and drops it, so that neither it nor its lock
    // reaches the next round.
    state->take_removal().reset();
    for (const char* name : kTempVariables) os::set_environment_variable(name, temp().string());
    // Stands in for clean-up mode, which doesn't run in these tests.
    fs::remove_all(folder_path());
  }
}

// However far an uninstall got before it was stopped, the Apps & features
// entry is still there to start it again.
TEST_F(UninstallTest, TheEntryGoesLast) {
  ASSERT_NO_FATAL_FAILURE(installed());
  // Points the protocol at this folder, so that the settings step has something of its own to
  // remove.
  ASSERT_TRUE(set_registry_string(kProtocolCommandKey, "", "\"" + os::join_path(folder(), "Tolva.exe") + "\" \"%1\""));
  std::vector<std::string> seen_with_entry;
  // A point is noted only while the entry's key still exists. If the entry went earlier, the later
  // names would be missing from the list, and a point reached after its removal must not appear in
  // it.
  fault_hook() = [&](std::string_view point) {
    if (key_exists(kUninstallKey)) seen_with_entry.emplace_back(point);
  };
  ASSERT_TRUE(uninstalled());
  EXPECT_FALSE(key_exists(kUninstallKey));
  EXPECT_FALSE(key_exists(kProtocolKey));
  EXPECT_EQ(seen_with_entry, (std::vector<std::string>{"uninstall: copy", "uninstall: shortcuts",
                                                       "uninstall: settings", "uninstall: entry",
                                                       "uninstall: entry values"}));
}

// The entry's values go one by one: cut short after them, it must still say
// which folder it is, or no later uninstall would take it for its own.
TEST_F(UninstallTest, AnEntryCutShortStillNamesItsFolder) {
  ASSERT_NO_FATAL_FAILURE(installed());
  std::optional<std::string> location;
  std::optional<std::string> name;
  // Both values have to be read during the run, because the whole key is gone once it ends.
  fault_hook() = [&](std::string_view point) {
    if (point != "uninstall: entry values") return;
    location = registry_string(kUninstallKey, std::string(kInstallLocationValue));
    name = registry_string(kUninstallKey, "DisplayName");
  };
  ASSERT_TRUE(uninstalled());
  EXPECT_EQ(location, folder());
  // The location came from the same key at the same moment, so nullopt here means that the value
  // was deleted and not that the key was missing.
  EXPECT_EQ(name, std::nullopt);
  EXPECT_FALSE(key_exists(kUninstallKey));
}

TEST_F(UninstallTest, APlantedCopyIsNeverWrittenOverAndOldCopiesAreSwept) {
  ASSERT_NO_FATAL_FAILURE(installed());
  // The very name the copy's file has, but directly in the temporary folder. A copy made there
  // under its predictable name would land on this file.
  const fs::path planted = temp() / ("tolva-uninstall-" + std::to_string(os::current_process_id()) + ".exe");
  write_file(planted, "planted");
  // Has the folder prefix of the uninstall's copies and no lock on it, so it counts as left over.
  // The folder below lacks the prefix and must survive.
  write_file(temp() / "tolva-uninstall-17-1a2b" / "tolva-uninstall-17.exe", "left by an earlier uninstall");
  write_file(temp() / "someone-elses" / "file.txt", "theirs");
  ASSERT_TRUE(uninstalled());
  auto hand_over = state->take_removal();
  ASSERT_TRUE(hand_over);
  EXPECT_TRUE(read_file(planted) == "planted");
  EXPECT_NE(fs::path(hand_over->cleanup_copy), planted);
  const auto self = os::own_executable_path();
  ASSERT_TRUE(self) << self.error().text();
  EXPECT_TRUE(read_file(hand_over->cleanup_copy) == read_file(*self));
  EXPECT_FALSE(fs::exists(temp() / "tolva-uninstall-17-1a2b"));
  EXPECT_EQ(read_file(temp() / "someone-elses" / "file.txt"), "theirs");

  // A second run makes a second private folder, never the first one again.
  // (The first hand-over's lock goes, as if its clean-up had run.)
  hand_over->lock.reset();
  ASSERT_TRUE(install());
  ASSERT_TRUE(uninstalled());
  const auto second = state->take_removal();
  ASSERT_TRUE(second);
  EXPECT_NE(fs::path(second->cleanup_copy).parent_path(), fs::path(hand_over->cleanup_copy).parent_path());
}

TEST_F(UninstallTest, NotAnInstallChangesNothing) {
  fs::create_directories(folder_path());
  // The folder exists but is empty, with no `current` file in it, so being there isn't enough to
  // count as an install.
  EXPECT_EQ(uninstall(), std::unexpected(folder() + " doesn't hold a Tolva install."));
  EXPECT_FALSE(state->take_removal());
}

TEST_F(UninstallTest, RunningAppStopsItBeforeAnythingChanges) {
  ASSERT_NO_FATAL_FAILURE(installed());
  // `current` holds the 40 characters of the build's name and a newline, which the cut leaves out
  // of the path.
  const std::string build = read_file(folder_path() / "current").substr(0, 40);
  const fs::path app = folder_path() / "app" / build / "Tolva.exe";
  testing::place_stand_in(app, "hold 60");
  const testing::HeldStandIn held(app);
  ASSERT_TRUE(os::start_process(os::ChildProgram{.program = app.string()}));
  ASSERT_TRUE(testing::wait_for_stand_in(app).ran);
  EXPECT_EQ(uninstall(), std::unexpected(std::string(kRunningFromFolder)));
  // The shortcut, the entry and the missing hand-over together show that the check for a running
  // app comes before every change.
  EXPECT_TRUE(fs::exists(shortcut_in(os::KnownFolder::Programs)));
  EXPECT_TRUE(key_exists(kUninstallKey));
  EXPECT_FALSE(state->take_removal());
}

TEST_F(UninstallTest, LeavesWhatBelongsToAnotherInstall) {
  ASSERT_NO_FATAL_FAILURE(installed());
  const std::string desktop = shortcut_in(os::KnownFolder::Desktop);
  // The other folder's path begins with all of this one's: `Tolva2` against `Tolva`. Comparing
  // only the start of the text would claim it.
  ASSERT_TRUE(os::save_shortcut(desktop, os::Shortcut{.target = os::join_path(folder() + "2", "Tolva.exe")}));
  {
    // The inner scope lets go of the key before the uninstall needs it.
    auto entry = os::RegistryKey::open(std::string(kUninstallKey), true);
    ASSERT_TRUE(entry) << entry.error().text();
    ASSERT_TRUE(entry->set_string("InstallLocation", folder() + "2"));
  }
  ASSERT_TRUE(uninstalled());
  EXPECT_TRUE(fs::exists(desktop));
  // Ownership is judged for each item by itself: this shortcut still points here and goes, while
  // the desktop one and the entry stay.
  EXPECT_FALSE(fs::exists(shortcut_in(os::KnownFolder::Programs)));
  EXPECT_TRUE(key_exists(kUninstallKey));
}

// A file held for 0.7 s the way a scanner, or the shell reading a fresh
// shortcut, holds it: on Windows open without leave to delete it (the C
// runtime's default sharing), on Linux immutable, which even root obeys.
class HeldForAMoment {
 public:
  // The hold is in place before the thread starts, so it is there once the constructor returns.
  // The thread keeps `this`, so the object must stay where it was made.
  explicit HeldForAMoment(fs::path path) : path_(std::move(path)) {
    if (testing::is_windows_build()) {
      stream_.open(path_, std::ios::binary);
      EXPECT_TRUE(stream_.is_open()) << path_;
    } else {
      testing::set_immutable(path_, true);
    }
    release_ = std::jthread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      if (testing::is_windows_build()) {
        stream_.close();
      } else {
        testing::set_immutable(path_, false);
      }
    });
  }

 private:
  fs::path path_;
  std::ifstream stream_;
  // Declared last and so destroyed first: its destructor joins the thread while the path and the
  // stream still exist. Leaving the scope therefore means that the hold is over.
  std::jthread release_;
};

TEST_F(UninstallTest, AShortcutHeldForAMomentIsWaitedFor) {
  ASSERT_NO_FATAL_FAILURE(installed());
  const std::string desktop = shortcut_in(os::KnownFolder::Desktop);
  {
    // Installing again has to write over a shortcut that is held, while the second block has to
    // delete one. Each hold has its own scope, so the first has ended before the second begins.
    HeldForAMoment held(desktop);
    const auto again = install();
    EXPECT_TRUE(again) << again.error();
  }
  {
    HeldForAMoment held(desktop);
    EXPECT_TRUE(uninstalled());
  }
  EXPECT_FALSE(fs::exists(desktop));
}

// An entry and shortcuts written through another spelling of the folder (by
// an install made through a link, or an older Setup) are this folder's:
// natively through a linked parent, under Wine through the Z: drive too.
TEST_F(UninstallTest, AnEntryAndShortcutsWrittenThroughAnotherSpellingAreOurs) {
  ASSERT_NO_FATAL_FAILURE(installed());
  std::string other;
  if (!testing::is_windows_build()) {
    // The link stands for the install folder's parent, so `linked/Tolva` and `Programs/Tolva` are
    // one folder under two names.
    fs::create_directory_symlink(folder_path().parent_path(), root.path() / "linked");
    other = (root.path() / "linked" / "Tolva").string();
  } else if (const auto prefix = os::environment_variable("WINEPREFIX");
             os::wine_version() && prefix && folder().starts_with("C:")) {
    std::string unix_prefix = *prefix;
    std::replace(unix_prefix.begin(), unix_prefix.end(), '/', '\\');
    other = "Z:" + unix_prefix + "\\drive_c" + folder().substr(2);
  } else {
    GTEST_SKIP() << "no second spelling of the folder here";
  }
  ASSERT_TRUE(set_registry_string(kUninstallKey, "InstallLocation", other));
  ASSERT_TRUE(os::save_shortcut(shortcut_in(os::KnownFolder::Desktop),
                                os::Shortcut{.target = os::join_path(other, "Tolva.exe")}));
  // The lookup must see through the spelling too, not just the removal.
  EXPECT_TRUE(is_registered_at(folder()));
  ASSERT_TRUE(uninstalled());
  EXPECT_FALSE(key_exists(kUninstallKey));
  EXPECT_FALSE(fs::exists(shortcut_in(os::KnownFolder::Desktop)));
}

TEST_F(UninstallTest, ShortcutTargetInOtherLetterCaseIsOurs) {
  ASSERT_NO_FATAL_FAILURE(installed());
  std::string shouting = os::join_path(folder(), "TOLVA.EXE");
  ASSERT_TRUE(os::save_shortcut(shortcut_in(os::KnownFolder::Programs), os::Shortcut{.target = shouting}));
  ASSERT_TRUE(uninstalled());
  EXPECT_FALSE(fs::exists(shortcut_in(os::KnownFolder::Programs)));
}

TEST_F(UninstallTest, ProtocolAndRunAtLoginByContainment) {
  ASSERT_NO_FATAL_FAILURE(installed());
  // A path deep inside the folder that needn't exist: the commands are matched as text against the
  // folder, not against one expected executable.
  const std::string build_exe = os::join_path(os::join_path(folder(), "app"), "x\\Tolva.exe");
  // Lowercased as a whole, so the match must ignore letter case in the folder's part as well.
  ASSERT_TRUE(set_registry_string(kProtocolCommandKey, "", "\"" + os::unicode_lowercase(build_exe) + "\" \"%1\""));
  ASSERT_TRUE(set_registry_string(kRunKey, std::string(kRunValue), "\"" + build_exe + "\" --hidden"));
  // Points into the folder too, but under another value name. Only `kRunValue` may be removed from
  // the run key, whatever the other commands say.
  ASSERT_TRUE(set_registry_string(kRunKey, "someone.else", "\"" + build_exe + "\""));
  ASSERT_TRUE(uninstalled());
  EXPECT_FALSE(key_exists(kProtocolKey));
  auto run = os::RegistryKey::open(std::string(kRunKey), false);
  ASSERT_TRUE(run);
  EXPECT_FALSE(run->get_string(std::string(kRunValue)));
  EXPECT_TRUE(run->get_string("someone.else"));
  // The uninstall rightly leaves this value behind, so the test removes it itself.
  auto writable = os::RegistryKey::open(std::string(kRunKey), true);
  ASSERT_TRUE(writable) << writable.error().text();
  (void)writable->delete_value("someone.else");
}

TEST_F(UninstallTest, OtherFoldersProtocolStays) {
  ASSERT_NO_FATAL_FAILURE(installed());
  ASSERT_TRUE(set_registry_string(kProtocolCommandKey, "", "\"C:\\Other\\Tolva.exe\" \"%1\""));
  ASSERT_TRUE(uninstalled());
  EXPECT_TRUE(key_exists(kProtocolKey));
}

// "...\\Tolva" must not claim what belongs to "...\\Tolva Beta": the folder
// matches only where a path component ends.
TEST_F(UninstallTest, ProtocolAndRunAtLoginMatchTheFolderOnlyWhole) {
  ASSERT_NO_FATAL_FAILURE(installed());
  const std::string beta = os::join_path(folder() + " Beta", "Tolva.exe");
  // The folder counts when a separator, a quote or the end of the text follows it, wherever it
  // starts, as in `run ...\Tolva`. A `2` after it doesn't count, nor does a space: unquoted,
  // `...\Tolva Beta\Tolva.exe` can't be told from `...\Tolva` with arguments.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"\"" + beta + "\" \"%1\"", false},
      {beta + " --hidden", false},
      {folder() + "2\\Tolva.exe", false},
      {"\"" + os::join_path(folder(), "Tolva.exe") + "\" \"%1\"", true},
      {"\"" + folder() + "\" --open", true},
      {"run " + folder(), true},
  };
  for (const auto& [command, ours] : cases) {
    // Written anew each round, because a round whose command is ours deletes both.
    ASSERT_TRUE(set_registry_string(kProtocolCommandKey, "", command));
    ASSERT_TRUE(set_registry_string(kRunKey, std::string(kRunValue), command));
    ASSERT_TRUE(remove_registration(folder())) << command;
    EXPECT_EQ(key_exists(kProtocolKey), !ours) << command;
    // The run key is shared with other programs, so it must still open even when our value has
    // gone from it.
    const auto run = os::RegistryKey::open(std::string(kRunKey), false);
    ASSERT_TRUE(run) << command << ": " << run.error().text();
    EXPECT_EQ(run->get_string(std::string(kRunValue)).has_value(), !ours) << command;
  }
}

TEST_F(UninstallTest, AFolderThatIsNotAFullPathIsRefused) {
  ASSERT_NO_FATAL_FAILURE(installed());
  // An empty folder name is contained in any text, so without the check for a full path this other
  // install's command would be claimed.
  const std::string other_command = "\"" + os::join_path(folder() + "2", "Tolva.exe") + "\" \"%1\"";
  ASSERT_TRUE(set_registry_string(kProtocolCommandKey, "", other_command));
  // Makes the working directory look like an install for the empty name, while `Programs/Tolva`
  // leads to the real one. The refusal must then come from the path's form and not from finding no
  // install.
  write_file(root.path() / "current", read_file(folder_path() / "current"));
  const fs::path before = fs::current_path();
  fs::current_path(root.path());
  // Results are collected first and checked after the working directory is back, so a failed check
  // can't leave the process in a folder that is about to be deleted. Three names through two calls
  // make six results.
  std::vector<std::expected<void, std::string>> results;
  for (const std::string relative : {"", "Programs", "Programs/Tolva"}) {
    const auto run = run_uninstall(UninstallJob{relative, state});
    results.push_back(run ? std::expected<void, std::string>() : std::unexpected(run.error().english()));
    const auto removed = remove_registration(relative);
    results.push_back(removed ? std::expected<void, std::string>() : std::unexpected(removed.error().english()));
  }
  fs::current_path(before);
  for (const auto& result : results) {
    EXPECT_EQ(result, std::unexpected(std::string(kNotAFullPath)));
  }
  EXPECT_TRUE(key_exists(kProtocolKey));
  EXPECT_TRUE(key_exists(kUninstallKey));
  EXPECT_TRUE(fs::exists(shortcut_in(os::KnownFolder::Programs)));
  EXPECT_FALSE(state->take_removal());
}

// Whatever spelling reaches it, the run uses one: the entry then names the
// folder exactly as an uninstall from it will.
TEST_F(UninstallTest, InstallUsesTheFolderInItsOneSpelling) {
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}}));
  const char sep = os::kPathSeparator;
  // Reads as `Programs/x/../Tolva/`, with a folder `x` that doesn't exist and a separator at the
  // end. Both must be gone from what the install records.
  const std::string roundabout = (root.path() / "Programs").string() + sep + "x" + sep + ".." + sep + "Tolva" + sep;
  ASSERT_TRUE(run_install(InstallJob{roundabout, server.base_url(), true, state}));
  {
    const auto entry = os::RegistryKey::open(std::string(kUninstallKey), false);
    ASSERT_TRUE(entry) << entry.error().text();
    // Compared as exact text, since an equivalent spelling isn't enough here.
    EXPECT_EQ(entry->get_string("InstallLocation"), folder());
  }
  const auto shortcut = os::load_shortcut(shortcut_in(os::KnownFolder::Programs));
  ASSERT_TRUE(shortcut) << shortcut.error().text();
  EXPECT_EQ(shortcut->target, os::join_path(folder(), "Tolva.exe"));
  // The detour has to be resolved in the text alone, without making `x` on the way.
  EXPECT_FALSE(fs::exists(root.path() / "Programs" / "x"));
  ASSERT_TRUE(uninstalled());
  EXPECT_FALSE(key_exists(kUninstallKey));
}

TEST_F(UninstallTest, InstallRefusesAFolderThatIsNotAFullPath) {
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "app"}}));
  const fs::path before = fs::current_path();
  fs::current_path(root.path());
  const auto empty = run_install(InstallJob{"", server.base_url(), true, state});
  const auto relative = run_install(InstallJob{"Tolva", server.base_url(), true, state});
  // Restored before the checks, as the results no longer depend on it.
  fs::current_path(before);
  EXPECT_EQ(empty, std::unexpected(std::string(kNotAFullPath)));
  EXPECT_EQ(relative, std::unexpected(std::string(kNotAFullPath)));
  // Taken from the working directory, the name `Tolva` would have made this folder, and the empty
  // name would have put `app` straight into the root.
  EXPECT_FALSE(fs::exists(root.path() / "Tolva"));
  EXPECT_FALSE(fs::exists(root.path() / "app"));
}

}  // namespace
}  // namespace tolva::install
