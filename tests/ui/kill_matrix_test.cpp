// Setup killed at any moment: a child copy of this test program runs an
// install or an uninstall and ends itself at a fault point, as a kill would
// (no unwinding, no clean-up); the parent then checks what the kill left and
// that running again finishes the job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "download/parallel_download.hpp"
#include "install/current_file.hpp"
#include "install/fault_point.hpp"
#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "net/http_agent.hpp"
#include "os/environment.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "support/install_fixture.hpp"
#include "support/stand_in.hpp"
#include "ui/cleanup_mode.hpp"

namespace tolva::ui {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

constexpr int kKilled = 77;
constexpr const char* kKillPoint = "TOLVA_KILL_POINT";
constexpr const char* kKillJob = "TOLVA_KILL_JOB";
constexpr const char* kKillFolder = "TOLVA_KILL_FOLDER";
constexpr const char* kKillBaseUrl = "TOLVA_KILL_BASE_URL";
constexpr std::string_view kFirstPiece = "download: first piece";
constexpr std::string_view kSixtyPercent = "download: 60%";

// The child: runs only when the parent started it with a kill point.
TEST(KillMatrixChild, RunsUntilKilled) {
  const auto point = os::environment_variable(kKillPoint);
  if (!point) GTEST_SKIP() << "started by the kill matrix only";
  const std::string job = os::environment_variable(kKillJob).value_or("");
  const std::string folder = os::environment_variable(kKillFolder).value_or("");
  auto state = std::make_shared<SetupState>();
  install::fault_hook() = [point = *point, state](std::string_view reached) {
    if (point == kFirstPiece && reached == "download") {
      // Killed from another thread once the first piece is on disk.
      std::thread([state] {
        while (state->progress.bytes_done.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::_Exit(kKilled);
      }).detach();
    }
    if (point == kSixtyPercent && reached == "download") {
      std::thread([state] {
        const auto& progress = state->progress;
        while (progress.bytes_in_all.load() == 0 || progress.bytes_done.load() * 10 < progress.bytes_in_all.load() * 6) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::_Exit(kKilled);
      }).detach();
    }
    if (reached == point) std::_Exit(kKilled);
  };
  if (job == "install") {
    (void)install::run_install(
        install::InstallJob{folder, os::environment_variable(kKillBaseUrl).value_or(""), true, state});
  } else {
    (void)install::run_uninstall(install::UninstallJob{folder, state});
  }
  // Reaching the end means the point was never reached: the parent says so.
}

struct Row {
  std::string point;
  std::string after_kill;
  std::string after_rerun;
};

class KillMatrixTest : public testing::InstallTest {
 protected:
  // The clean-up copies and folder locks of these runs stay in the test's
  // own temporary folder.
  void SetUp() override {
    InstallTest::SetUp();
    fs::create_directories(root.path() / "temp");
    for (const char* name : kTempVariables) {
      saved_.push_back(os::environment_variable(name));
      os::set_environment_variable(name, (root.path() / "temp").string());
    }
  }
  void TearDown() override {
    for (const char* name : {kKillPoint, kKillJob, kKillFolder, kKillBaseUrl}) os::set_environment_variable(name, {});
    for (std::size_t i = 0; i < std::size(kTempVariables); ++i) os::set_environment_variable(kTempVariables[i], saved_[i]);
    InstallTest::TearDown();
  }
  static constexpr const char* kTempVariables[] = {"TMPDIR", "TMP", "TEMP"};
  std::vector<std::optional<std::string>> saved_;

  // Runs the child and returns its exit code.
  std::uint32_t run_child(const std::string& job, std::string_view point) {
    os::set_environment_variable(kKillPoint, std::string(point));
    os::set_environment_variable(kKillJob, job);
    os::set_environment_variable(kKillFolder, folder());
    os::set_environment_variable(kKillBaseUrl, server.base_url());
    os::set_environment_variable("TOLVA_STANDIN_ROOT", (root.path() / "standin").string());
    const auto code = os::run_process(os::ChildProgram{
        .program = os::own_executable_path().value(),
        .arguments = {u"--gtest_filter=KillMatrixChild.*", u"--gtest_brief=1"}});
    EXPECT_TRUE(code) << code.error().text();
    return code.value_or(0);
  }

  // What is in the folder, with the build ids named old and new.
  std::string describe(const std::string& old_build, const std::string& new_build) const {
    const auto name_of = [&](std::string name) {
      for (const auto& [id, word] : {std::pair{old_build, "old"}, std::pair{new_build, "new"}}) {
        if (name.starts_with(id)) name.replace(0, id.size(), word);
      }
      return name;
    };
    if (!fs::exists(folder_path())) return "folder gone";
    std::string text = "current=";
    const auto current = install::read_current_build_id(folder());
    text += current ? name_of(*current) : "none";
    if (current && !fs::exists(folder_path() / "app" / *current / "Tolva.exe")) text += " (missing!)";
    std::vector<std::string> entries;
    if (fs::exists(folder_path() / "app")) {
      for (const auto& entry : fs::directory_iterator(folder_path() / "app")) {
        entries.push_back(name_of(entry.path().filename().string()));
      }
    }
    std::sort(entries.begin(), entries.end());
    text += "; app:";
    for (const std::string& entry : entries) text += " " + entry;
    for (const auto& entry : fs::directory_iterator(folder_path())) {
      const std::string name = entry.path().filename().string();
      if (name != "app" && name != "current" && name != "Tolva.exe") text += "; " + name;
    }
    if (!fs::exists(folder_path() / "Tolva.exe")) text += "; no Tolva.exe";
    auto key = os::RegistryKey::open(std::string(install::kUninstallKey), false);
    text += key ? "; entry " + key->get_string("DisplayVersion").value_or("?") : "; no entry";
    if (!fs::exists(shortcut_in(os::KnownFolder::Programs))) text += "; no shortcut";
    return text;
  }

  // Exactly one installed build, no leftovers, and a correct entry.
  void expect_clean_install(const std::string& build, const std::string& version, std::string_view point) {
    EXPECT_EQ(read_file(folder_path() / "current"), build + "\n") << point;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_path() / "app")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{build}) << point;
    for (const auto& entry : fs::directory_iterator(folder_path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "app" || name == "current" || name == "Tolva.exe") << point << ": " << name;
    }
    auto key = os::RegistryKey::open(std::string(install::kUninstallKey), false);
    ASSERT_TRUE(key) << point;
    EXPECT_EQ(key->get_string("DisplayVersion"), version) << point;
    EXPECT_EQ(key->get_string("InstallLocation"), folder()) << point;
  }

  static void print(const std::string& title, const std::vector<Row>& rows) {
    std::cout << title << "\n| step | after the kill | after the re-run |\n|---|---|---|\n";
    for (const Row& row : rows) std::cout << "| " << row.point << " | " << row.after_kill << " | " << row.after_rerun << " |\n";
  }

  // Under Wine every child start takes seconds: a representative subset there.
  static std::vector<std::string_view> points(std::vector<std::string_view> all, std::vector<std::string_view> subset) {
    return testing::is_windows_build() ? subset : all;
  }
};

const std::vector<std::pair<std::string, std::string>> kOld = {{"Tolva.exe", "old app"}, {"data.bin", std::string(70000, 'o')}};
const std::vector<std::pair<std::string, std::string>> kNew = {{"Tolva.exe", "new app"},
                                                                {"data.bin", std::string(300000, 'n')},
                                                                {"more.bin", std::string(300000, 'm')}};

TEST_F(KillMatrixTest, AnUpdateKilledAtEveryStep) {
  const auto all = points({"probe", "legacy", "fetch", "stage", "download", kFirstPiece, "swap", "root executable",
                           "root executable: copied", "current", "current: written", "register", "retire", "done"},
                          {"probe", kFirstPiece, "current: written", "retire"});
  std::vector<Row> rows;
  for (const std::string_view point : all) {
    forget_registration();
    fs::remove_all(folder_path());
    tools::Published old_build;
    ASSERT_NO_FATAL_FAILURE(publish(kOld, "1.0.0", &old_build));
    ASSERT_TRUE(install());
    tools::Published new_build;
    ASSERT_NO_FATAL_FAILURE(publish(kNew, "1.1.0", &new_build));

    ASSERT_EQ(run_child("install", point), static_cast<std::uint32_t>(kKilled)) << point << " was never reached";
    Row row{std::string(point), describe(old_build.build, new_build.build), {}};
    const bool switched = point == "register" || point == "retire" || point == "done";
    // Until the current file switches, the previous build runs as before.
    EXPECT_EQ(install::read_current_build_id(folder()), switched ? new_build.build : old_build.build) << point;
    const std::string running = switched ? new_build.build : old_build.build;
    EXPECT_TRUE(fs::exists(folder_path() / "app" / running / "Tolva.exe")) << point;

    const auto again = install();
    ASSERT_TRUE(again) << point << ": " << again.error();
    expect_clean_install(new_build.build, "1.1.0", point);
    row.after_rerun = describe(old_build.build, new_build.build);
    rows.push_back(row);
  }
  print("An update killed at each step", rows);
}

// A repair replaces the build that is current by renames: killed between
// them, the build folder is briefly missing, and the launcher then opens
// Repair (the folder still holds an install), which puts it back.
TEST_F(KillMatrixTest, ARepairKilledInsideTheSwap) {
  std::vector<Row> rows;
  for (const std::string_view point : points({"swap: previous build aside", "swap: new build in place"},
                                             {"swap: previous build aside"})) {
    forget_registration();
    fs::remove_all(folder_path());
    tools::Published build;
    ASSERT_NO_FATAL_FAILURE(publish(kNew, "1.1.0", &build));
    ASSERT_TRUE(install());
    ASSERT_EQ(run_child("install", point), static_cast<std::uint32_t>(kKilled)) << point;
    Row row{std::string(point), describe(build.build, build.build), {}};
    EXPECT_EQ(install::read_current_build_id(folder()), build.build);
    EXPECT_TRUE(install::holds_install(folder())) << point;
    const auto again = install();
    ASSERT_TRUE(again) << point << ": " << again.error();
    expect_clean_install(build.build, "1.1.0", point);
    row.after_rerun = describe(build.build, build.build);
    rows.push_back(row);
  }
  print("A repair killed inside the swap", rows);
}

// Killed with most of the build downloaded, the next run keeps what reached
// the staging folder and fetches only the rest, the pieces that were in
// flight at the kill among them.
TEST_F(KillMatrixTest, ADownloadKilledAtSixtyPercentResumes) {
  ASSERT_NO_FATAL_FAILURE(publish(kOld, "1.0.0"));
  ASSERT_TRUE(install());
  std::mt19937 random(5);
  std::string app(1 << 20, '\0');
  for (char& c : app) c = static_cast<char>(random());
  const std::vector<std::pair<std::string, std::string>> files = {{"Tolva.exe", app}, {"data/tail.bin", app.substr(7, 90000)}};
  testing::TempFolder made;
  for (const auto& [path, content] : files) testing::write_file(made.path() / path, content);
  constexpr std::uint32_t kPiece = 4096;
  const auto next = tools::publish_release({made.path(), server.served_folder(), "1.1.0", kPiece});
  ASSERT_TRUE(next) << next.error();
  const auto requests = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(server.served_folder()) / "downloads" / "chunks")) {
      count += server.count("/downloads/chunks/" + entry.path().filename().string());
    }
    return count;
  };
  server.reset();

  ASSERT_EQ(run_child("install", kSixtyPercent), static_cast<std::uint32_t>(kKilled));
  const int before_kill = requests();
  // The pieces whose bytes reached the staging folder whole.
  const fs::path staging = folder_path() / "app" / (next->build + ".partial");
  std::size_t pieces = 0;
  std::size_t in_place = 0;
  for (const auto& [path, content] : files) {
    const std::string left = read_file(staging / path);
    for (std::size_t at = 0; at < content.size(); at += kPiece, ++pieces) {
      if (left.size() >= at + std::min<std::size_t>(kPiece, content.size() - at) &&
          left.compare(at, kPiece, content, at, kPiece) == 0) {
        ++in_place;
      }
    }
  }
  EXPECT_GE(in_place * 10, pieces * 6);
  EXPECT_LT(in_place, pieces);

  server.reset();
  const auto again = install();
  ASSERT_TRUE(again) << again.error();
  expect_clean_install(next->build, "1.1.0", kSixtyPercent);
  for (const auto& [path, content] : files) EXPECT_EQ(read_file(folder_path() / "app" / next->build / path), content);
  const int after_kill = requests();
  EXPECT_EQ(static_cast<std::size_t>(after_kill), pieces - in_place);
  // At most every worker's piece was in flight (the test server speaks HTTP/1.1).
  EXPECT_LE(after_kill, static_cast<int>(pieces) - before_kill + net::kConnectionsAtOnce + download::kUnpackingWorkers);
  std::cout << "killed at " << in_place * 100 / pieces << "% of " << pieces << " pieces: " << before_kill
            << " requests before the kill, " << after_kill << " after\n";
}

TEST_F(KillMatrixTest, AnUninstallKilledAtEveryStep) {
  const auto all = points({"uninstall: copy", "uninstall: shortcuts", "uninstall: settings", "uninstall: entry",
                           "uninstall: hand over"},
                          {"uninstall: shortcuts", "uninstall: hand over"});
  std::vector<Row> rows;
  for (const std::string_view point : all) {
    forget_registration();
    fs::remove_all(folder_path());
    tools::Published build;
    ASSERT_NO_FATAL_FAILURE(publish(kOld, "1.0.0", &build));
    ASSERT_TRUE(install());
    ASSERT_EQ(run_child("uninstall", point), static_cast<std::uint32_t>(kKilled)) << point;
    Row row{std::string(point), describe(build.build, build.build), {}};
    // The way back in is still there: the entry, or at the least the root
    // Tolva.exe that "--uninstall" runs.
    EXPECT_TRUE(os::RegistryKey::open(std::string(install::kUninstallKey), false) ||
                fs::exists(folder_path() / "Tolva.exe"))
        << point;
    EXPECT_TRUE(fs::exists(folder_path() / "Tolva.exe")) << point;

    const auto again = install::run_uninstall(install::UninstallJob{folder(), state});
    ASSERT_TRUE(again) << point << ": " << again.error();
    auto hand_over = state->take_removal();
    ASSERT_TRUE(hand_over);
    // The clean-up runs in this process, not in a copy that inherits the
    // uninstall's lock: the lock is let go instead of handed down.
    hand_over->lock.reset();
    const auto folder_argument = os::utf8_to_utf16(folder());
    ASSERT_TRUE(folder_argument) << point;
    const std::vector<os::Argument> arguments = {u"--remove-dir", *folder_argument, u"--wait-pid", u"4294967295"};
    EXPECT_EQ(run_cleanup(arguments), 0) << point;
    EXPECT_FALSE(fs::exists(folder_path())) << point;
    EXPECT_FALSE(os::RegistryKey::open(std::string(install::kUninstallKey), false)) << point;
    EXPECT_FALSE(fs::exists(shortcut_in(os::KnownFolder::Programs))) << point;
    row.after_rerun = describe(build.build, build.build);
    rows.push_back(row);
  }
  print("An uninstall killed at each step", rows);
}

}  // namespace
}  // namespace tolva::ui
