// What the kill matrix and the kill soak share: a child copy of the test
// program that runs an install, an uninstall or a clean-up and is ended at a
// fault point or from outside, and the checks of what such a kill leaves.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "install/current_file.hpp"
#include "install/fault_point.hpp"
#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "install/registration.hpp"
#include "os/environment.hpp"
#include "os/process.hpp"
#include "os/registry.hpp"
#include "support/install_fixture.hpp"
#include "support/stand_in.hpp"

namespace tolva::ui {

namespace kill_fs = std::filesystem;

constexpr int kKilled = 77;
constexpr const char* kKillPoint = "TOLVA_KILL_POINT";
constexpr const char* kKillJob = "TOLVA_KILL_JOB";
constexpr const char* kKillFolder = "TOLVA_KILL_FOLDER";
constexpr const char* kKillBaseUrl = "TOLVA_KILL_BASE_URL";
constexpr std::string_view kFirstPiece = "download: first piece";
constexpr std::string_view kSixtyPercent = "download: 60%";
constexpr const char* kKillStarted = "TOLVA_KILL_STARTED";    // a file the child makes as its job starts
constexpr const char* kKillFinished = "TOLVA_KILL_FINISHED";  // a file the child makes as its job ends
constexpr std::string_view kNoPoint = "none";                  // runs to the end unless killed from outside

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
    kill_fs::create_directories(root.path() / "temp");
    for (const char* name : kTempVariables) {
      saved_.push_back(os::environment_variable(name));
      os::set_environment_variable(name, (root.path() / "temp").string());
    }
  }
  void TearDown() override {
    for (const char* name : {kKillPoint, kKillJob, kKillFolder, kKillBaseUrl, kKillStarted, kKillFinished}) {
      os::set_environment_variable(name, {});
    }
    for (std::size_t i = 0; i < std::size(kTempVariables); ++i) os::set_environment_variable(kTempVariables[i], saved_[i]);
    InstallTest::TearDown();
  }
  static constexpr const char* kTempVariables[] = {"TMPDIR", "TMP", "TEMP"};
  std::vector<std::optional<std::string>> saved_;

  // The child's program and environment for a job ("install", "uninstall",
  // "cleanup") that ends itself at `point`.
  os::ChildProgram child(const std::string& job, std::string_view point) {
    os::set_environment_variable(kKillPoint, std::string(point));
    os::set_environment_variable(kKillJob, job);
    os::set_environment_variable(kKillFolder, folder());
    os::set_environment_variable(kKillBaseUrl, server.base_url());
    os::set_environment_variable("TOLVA_STANDIN_ROOT", (root.path() / "standin").string());
    return os::ChildProgram{.program = os::own_executable_path().value(),
                            .arguments = {u"--gtest_filter=KillMatrixChild.*", u"--gtest_brief=1"}};
  }

  // Runs the child and returns its exit code.
  std::uint32_t run_child(const std::string& job, std::string_view point) {
    const auto code = os::run_process(child(job, point));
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
    if (!kill_fs::exists(folder_path())) return "folder gone";
    std::string text = "current=";
    const auto current = install::read_current_build_id(folder());
    text += current ? name_of(*current) : "none";
    if (current && !kill_fs::exists(folder_path() / "app" / *current / "Tolva.exe")) text += " (missing!)";
    std::vector<std::string> entries;
    if (kill_fs::exists(folder_path() / "app")) {
      for (const auto& entry : kill_fs::directory_iterator(folder_path() / "app")) {
        entries.push_back(name_of(entry.path().filename().string()));
      }
    }
    std::sort(entries.begin(), entries.end());
    text += "; app:";
    for (const std::string& entry : entries) text += " " + entry;
    for (const auto& entry : kill_fs::directory_iterator(folder_path())) {
      const std::string name = entry.path().filename().string();
      if (name != "app" && name != "current" && name != "sequence" && name != "Tolva.exe") text += "; " + name;
    }
    if (!kill_fs::exists(folder_path() / "Tolva.exe")) text += "; no Tolva.exe";
    auto key = os::RegistryKey::open(std::string(install::kUninstallKey), false);
    text += key ? "; entry " + key->get_string("DisplayVersion").value_or("?") : "; no entry";
    if (!kill_fs::exists(shortcut_in(os::KnownFolder::Programs))) text += "; no shortcut";
    return text;
  }

  // Exactly one installed build, no leftovers, and a correct entry.
  void expect_clean_install(const std::string& build, const std::string& version, std::string_view point) {
    EXPECT_EQ(testing::read_file(folder_path() / "current"), build + "\n") << point;
    std::vector<std::string> names;
    for (const auto& entry : kill_fs::directory_iterator(folder_path() / "app")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{build}) << point;
    for (const auto& entry : kill_fs::directory_iterator(folder_path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "app" || name == "current" || name == "sequence" || name == "Tolva.exe") << point << ": " << name;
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

  // The fault points `run` reaches, each once, in the order it first reaches
  // them: the matrix kills at each, so a step added to the program is killed
  // from the day it is written.
  static std::vector<std::string> reached_points(const std::function<void()>& run) {
    std::mutex mutex;
    std::vector<std::string> reached;
    install::fault_hook() = [&](std::string_view point) {
      const std::lock_guard lock(mutex);
      if (std::ranges::find(reached, point) == reached.end()) reached.emplace_back(point);
    };
    run();
    install::fault_hook() = nullptr;
    return reached;
  }
  // Every point a clean run reached, once the moment the first piece is on
  // disk has joined them after "download"; under Wine, where every child
  // start takes seconds, a representative subset of them.
  static std::vector<std::string> points(std::vector<std::string>& reached, std::vector<std::string> subset) {
    if (const auto download = std::ranges::find(reached, "download"); download != reached.end()) {
      reached.insert(download + 1, std::string(kFirstPiece));
    }
    for (const std::string& point : subset) {
      EXPECT_NE(std::ranges::find(reached, point), reached.end()) << point << " is no longer reached";
    }
    return testing::is_windows_build() ? subset : reached;
  }
  // Whether the run had switched the current file to the new build when it
  // was killed at `point`.
  static bool switched_at(const std::vector<std::string>& reached, std::string_view point) {
    const auto written = std::ranges::find(reached, "current: written");
    EXPECT_NE(written, reached.end()) << "the run no longer writes the current file";
    return std::ranges::find(reached, point) > written;
  }
};

inline const std::vector<std::pair<std::string, std::string>> kOld = {{"Tolva.exe", "old app"}, {"data.bin", std::string(70000, 'o')}};
inline const std::vector<std::pair<std::string, std::string>> kNew = {{"Tolva.exe", "new app"},
                                                                {"data.bin", std::string(300000, 'n')},
                                                                {"more.bin", std::string(300000, 'm')}};

}  // namespace tolva::ui
