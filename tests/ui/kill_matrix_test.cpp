// Setup killed at any moment: a child copy of this test program runs an
// install or an uninstall and ends itself at a fault point, as a kill would
// (no unwinding, no clean-up); the parent then checks what the kill left and
// that running again finishes the job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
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
#include "ui/core/cleanup_mode.hpp"
#include "ui/kill_matrix_fixture.hpp"

namespace tolva::ui {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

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
  const auto mark = [](const char* variable) {
    if (const auto file = os::environment_variable(variable)) testing::write_file(*file, "");
  };
  mark(kKillStarted);
  if (job == "install") {
    (void)install::run_install(
        install::InstallJob{folder, os::environment_variable(kKillBaseUrl).value_or(""), true, state});
  } else if (job == "update") {
    install::InstallJob update{folder, os::environment_variable(kKillBaseUrl).value_or(""), true, state};
    update.app_update = true;
    (void)install::run_install(update);
  } else if (job == "uninstall") {
    (void)install::run_uninstall(install::UninstallJob{folder, state});
  } else if (job == "remove") {
    // The uninstall and then, as its window closes, the clean-up.
    if (install::run_uninstall(install::UninstallJob{folder, state})) {
      auto hand_over = state->take_removal();
      hand_over->lock.reset();
      const std::vector<os::Argument> arguments = {u"--remove-dir", os::utf8_to_utf16(folder).value(), u"--wait-pid",
                                                   u"4294967295"};
      (void)run_cleanup(arguments);
    }
  } else if (job == "cleanup") {
    const std::vector<os::Argument> arguments = {u"--remove-dir", os::utf8_to_utf16(folder).value(), u"--wait-pid",
                                                 u"4294967295"};
    (void)run_cleanup(arguments);
  }
  mark(kKillFinished);
  // Reaching the end with a point set means it was never reached: the parent
  // says so.
}

TEST_F(KillMatrixTest, AnUpdateKilledAtEveryStep) {
  const auto prepare = [&](tools::Published& old_build, tools::Published& new_build) {
    forget_registration();
    fs::remove_all(folder_path());
    ASSERT_NO_FATAL_FAILURE(publish(kOld, "1.0.0", &old_build));
    ASSERT_TRUE(install());
    ASSERT_NO_FATAL_FAILURE(publish(kNew, "1.1.0", &new_build));
  };
  std::vector<std::string> reached;
  {
    tools::Published old_build, new_build;
    ASSERT_NO_FATAL_FAILURE(prepare(old_build, new_build));
    reached = reached_points([&] { ASSERT_TRUE(install()); });
  }
  const auto all = points(reached, {"probe", std::string(kFirstPiece), "current: written", "retire"});
  std::vector<Row> rows;
  for (const std::string& point : all) {
    tools::Published old_build, new_build;
    ASSERT_NO_FATAL_FAILURE(prepare(old_build, new_build));

    ASSERT_EQ(run_child("install", point), static_cast<std::uint32_t>(kKilled)) << point << " was never reached";
    Row row{point, describe(old_build.build, new_build.build), {}};
    const bool switched = switched_at(reached, point);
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

// Every file under a folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = read_file(entry.path());
  }
  return files;
}

// The app's own update, killed at each step while the app runs from the old
// build with its data open: the old build is never touched, the current file
// always names a whole build, and the next update finishes the job; once the
// app has ended, one more retires the old build.
TEST_F(KillMatrixTest, AnAppUpdateKilledAtEveryStepWhileTheAppRuns) {
  std::vector<std::string> reached;
  {
    forget_registration();
    fs::remove_all(folder_path());
    ASSERT_NO_FATAL_FAILURE(publish(kOld, "1.0.0"));
    ASSERT_TRUE(install());
    ASSERT_NO_FATAL_FAILURE(publish(kNew, "1.1.0"));
    install::InstallJob update{folder(), server.base_url(), true, state};
    update.app_update = true;
    reached = reached_points([&] { ASSERT_TRUE(install::run_install(update)); });
  }
  const auto all = points(reached, {"stage", std::string(kFirstPiece), "current: written", "retire"});
  std::vector<Row> rows;
  for (const std::string& point : all) {
    forget_registration();
    fs::remove_all(folder_path());
    tools::Published old_build;
    ASSERT_NO_FATAL_FAILURE(publish(kOld, "1.0.0", &old_build));
    ASSERT_TRUE(install());
    const fs::path app = folder_path() / "app" / old_build.build / "Tolva.exe";
    testing::place_stand_in(app, "open data.bin\nhold 600");
    testing::HeldStandIn held(app);
    const auto pid = os::start_process(os::ChildProgram{.program = app.string(), .working_folder = app.parent_path().string()});
    ASSERT_TRUE(pid) << pid.error().text();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(app.string() + ".opened") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(app.string() + ".opened")) << "the app never opened its data";
    const auto running = snapshot(app.parent_path());
    tools::Published new_build;
    ASSERT_NO_FATAL_FAILURE(publish(kNew, "1.1.0", &new_build));

    ASSERT_EQ(run_child("update", point), static_cast<std::uint32_t>(kKilled)) << point << " was never reached";
    Row row{point, describe(old_build.build, new_build.build), {}};
    const bool switched = switched_at(reached, point);
    EXPECT_EQ(install::read_current_build_id(folder()), switched ? new_build.build : old_build.build) << point;
    EXPECT_EQ(snapshot(app.parent_path()), running) << point << ": the running build changed";

    install::InstallJob update{folder(), server.base_url(), true, state};
    update.app_update = true;
    const auto again = install::run_install(update);
    ASSERT_TRUE(again) << point << ": " << again.error();
    EXPECT_EQ(install::read_current_build_id(folder()), new_build.build) << point;
    EXPECT_EQ(snapshot(app.parent_path()), running) << point << ": the running build changed";
    row.after_rerun = describe(old_build.build, new_build.build);

    held.release();
    os::wait_for_process_exit(*pid, std::chrono::minutes(1));
    ASSERT_TRUE(install::run_install(update)) << point;
    expect_clean_install(new_build.build, "1.1.0", point);
    rows.push_back(row);
  }
  print("The app's update killed at each step, the app running from the old build", rows);
}

// A repair replaces the build that is current by renames: killed between
// them, the build folder is briefly missing, and the launcher then opens
// Repair (the folder still holds an install), which puts it back.
TEST_F(KillMatrixTest, ARepairKilledInsideTheSwap) {
  std::vector<Row> rows;
  // Under Wine, where every child start takes seconds, the first only.
  std::vector<std::string_view> inside = {"swap: previous build aside", "swap: new build in place"};
  if (testing::is_windows_build()) inside.resize(1);
  for (const std::string_view point : inside) {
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
  const auto requests = [&] { return server.piece_requests(); };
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
  const auto prepare = [&](tools::Published& build) {
    forget_registration();
    fs::remove_all(folder_path());
    ASSERT_NO_FATAL_FAILURE(publish(kOld, "1.0.0", &build));
    ASSERT_TRUE(install());
  };
  std::vector<std::string> reached;
  {
    tools::Published build;
    ASSERT_NO_FATAL_FAILURE(prepare(build));
    reached = reached_points([&] { ASSERT_TRUE(install::run_uninstall(install::UninstallJob{folder(), state})); });
    ASSERT_TRUE(state->take_removal());
  }
  const auto all = points(reached, {"uninstall: shortcuts", "uninstall: hand over"});
  std::vector<Row> rows;
  for (const std::string& point : all) {
    tools::Published build;
    ASSERT_NO_FATAL_FAILURE(prepare(build));
    ASSERT_EQ(run_child("uninstall", point), static_cast<std::uint32_t>(kKilled)) << point;
    Row row{point, describe(build.build, build.build), {}};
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
