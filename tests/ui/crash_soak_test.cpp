// Setup stopped at any moment, beyond the named points of the kill matrix.
// The kill soak: each round readies the folder for a job (a first install,
// an update, a repair, an uninstall, a clean-up), starts a child on it, kills
// the child with SIGKILL at a random moment within the job's usual length,
// checks what the kill left, runs the job again to its end and checks the
// outcome. A few rounds run with the suite; scripts/kill-soak runs thousands
// (TOLVA_KILL_SOAK_ROUNDS, TOLVA_KILL_SOAK_SEED).
// The power cut: an update and an uninstall run under strace; every state a
// power cut may leave on a POSIX file system (tests/support/power_cut_states.py)
// is laid out in turn, checked, and run again to its end.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <array>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "os/text.hpp"
#include "support/waiting.hpp"
#include "ui/core/cleanup_mode.hpp"
#include "ui/kill_matrix_fixture.hpp"

namespace tolva::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Job { Install, Update, Repair, Uninstall, Cleanup };
constexpr std::array kJobs = {Job::Install, Job::Update, Job::Repair, Job::Uninstall, Job::Cleanup};

std::string_view job_name(Job job) {
  switch (job) {
    case Job::Install: return "install";
    case Job::Update: return "update";
    case Job::Repair: return "repair";
    case Job::Uninstall: return "uninstall";
    case Job::Cleanup: return "clean-up";
  }
  return "?";
}

// What the child runs for the job.
std::string child_job(Job job) {
  if (job == Job::Uninstall) return "uninstall";
  if (job == Job::Cleanup) return "cleanup";
  return "install";
}

// Ends the process at once, with no chance to clean up: SIGKILL.
void kill_at_once(std::uint32_t process_id) {
#ifdef _WIN32
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, process_id)) {
    TerminateProcess(process, 137);
    CloseHandle(process);
  }
#else
  ::kill(static_cast<pid_t>(process_id), SIGKILL);
#endif
}

// Waits for the child's marker file closely: a clean-up's whole job takes a
// few milliseconds, less than the suite's usual polling step.
bool wait_for_file(const std::filesystem::path& file) {
  return testing::wait_until(
      [&] {
        for (int i = 0; i < 200; ++i) {
          if (std::filesystem::exists(file)) return true;
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return false;
      },
      std::chrono::minutes(2));
}

std::size_t soak_rounds() {
  const auto text = os::environment_variable("TOLVA_KILL_SOAK_ROUNDS");
  return text ? std::stoul(*text) : 10;
}

class KillSoakTest : public KillMatrixTest {
 protected:
  std::vector<os::Argument> cleanup_arguments() const {
    return {u"--remove-dir", os::utf8_to_utf16(folder()).value(), u"--wait-pid", u"4294967295"};
  }

  // The folder as each job finds it.
  void prepare(Job job) {
    forget_registration();
    fs::remove_all(folder_path());
    if (job == Job::Update) {
      ASSERT_NO_FATAL_FAILURE(publish(kOld, "1.0.0", &old_build_));
      ASSERT_TRUE(install());
    }
    ASSERT_NO_FATAL_FAILURE(publish(kNew, "1.1.0", &new_build_));
    if (job == Job::Install || job == Job::Update) return;
    ASSERT_TRUE(install());
    if (job != Job::Cleanup) return;
    const auto uninstalled = install::run_uninstall(install::UninstallJob{folder(), state});
    ASSERT_TRUE(uninstalled) << uninstalled.error();
    auto hand_over = state->take_removal();
    ASSERT_TRUE(hand_over);
  }

  // The build's files all there and whole, in its own folder or, after a
  // repair killed inside its swap, set aside where the launcher takes it back.
  bool launchable(const std::string& build) const {
    const auto& files = build == old_build_.build ? kOld : kNew;
    for (const std::string& name : {build, build + std::string(install::kTrashSuffix)}) {
      bool whole = true;
      for (const auto& [path, content] : files) {
        whole = whole && testing::read_file(folder_path() / "app" / name / path) == content;
      }
      if (whole) return true;
    }
    return false;
  }

  fs::path started() const { return root.path() / "started"; }
  fs::path finished() const { return root.path() / "finished"; }

  // Starts the child on the job and returns once the job has begun.
  std::optional<std::uint32_t> start_job(Job job) {
    fs::remove(started());
    fs::remove(finished());
    os::set_environment_variable(kKillStarted, started().string());
    os::set_environment_variable(kKillFinished, finished().string());
    const auto pid = os::start_process(child(child_job(job), kNoPoint));
    EXPECT_TRUE(pid) << pid.error().text();
    if (!pid) return std::nullopt;
    EXPECT_TRUE(wait_for_file(started()));
    return *pid;
  }

  // Starts the child and kills it `after` its job has started. True when the
  // kill came before the job's end.
  bool run_and_kill(Job job, std::chrono::microseconds after) {
    const auto pid = start_job(job);
    if (!pid) return false;
    std::this_thread::sleep_for(after);
    kill_at_once(*pid);
    os::wait_for_process_exit(*pid, 120s);
    return !fs::exists(finished());
  }

  // The job's usual length: its longest of two whole runs.
  std::chrono::microseconds measure(Job job) {
    std::chrono::microseconds longest{0};
    for (int run = 0; run < 2; ++run) {
      prepare(job);
      const auto pid = start_job(job);
      if (!pid) break;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_TRUE(wait_for_file(finished())) << job_name(job);
      longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start));
      os::wait_for_process_exit(*pid, 120s);
    }
    return longest;
  }

  // What must hold right after the kill, before anything runs again.
  void check_after_kill(Job job, const std::string& label) {
    const auto current = install::read_current_build_id(folder());
    switch (job) {
      case Job::Install:
        if (current) {
          EXPECT_TRUE(launchable(*current)) << label;
        }
        break;
      case Job::Update:
        // The previous build runs until the current file names the new one.
        ASSERT_TRUE(current) << label;
        EXPECT_TRUE(*current == old_build_.build || *current == new_build_.build) << label << ": " << *current;
        EXPECT_TRUE(launchable(*current)) << label;
        break;
      case Job::Repair:
        EXPECT_EQ(current, new_build_.build) << label;
        EXPECT_TRUE(launchable(new_build_.build)) << label;
        break;
      case Job::Uninstall:
        // The way back in: the root Tolva.exe that "--uninstall" runs.
        EXPECT_TRUE(fs::exists(folder_path() / "Tolva.exe")) << label;
        break;
      case Job::Cleanup:
        break;
    }
  }

  // Runs the job again to its end: the user's next try.
  void rerun_and_check(Job job, const std::string& label) {
    if (job == Job::Install || job == Job::Update || job == Job::Repair) {
      const auto again = install();
      ASSERT_TRUE(again) << label << ": " << again.error();
      expect_clean_install(new_build_.build, "1.1.0", label);
      EXPECT_TRUE(launchable(new_build_.build)) << label;
      return;
    }
    if (job == Job::Uninstall) {
      const auto again = install::run_uninstall(install::UninstallJob{folder(), state});
      ASSERT_TRUE(again) << label << ": " << again.error();
      auto hand_over = state->take_removal();
      ASSERT_TRUE(hand_over) << label;
    }
    // A clean-up that finished before the kill left nothing to run again on.
    if (fs::exists(folder_path())) {
      EXPECT_EQ(run_cleanup(cleanup_arguments()), 0) << label;
    }
    EXPECT_FALSE(fs::exists(folder_path())) << label;
    EXPECT_FALSE(os::RegistryKey::open(std::string(install::kUninstallKey), false)) << label;
    EXPECT_FALSE(fs::exists(shortcut_in(os::KnownFolder::Programs))) << label;
    EXPECT_FALSE(fs::exists(shortcut_in(os::KnownFolder::Desktop))) << label;
  }

  static int failure_count() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  }

  tools::Published old_build_;
  tools::Published new_build_;
};

TEST_F(KillSoakTest, KilledAtRandomMomentsEveryJobFinishesOnTheNextRun) {
  if (testing::is_windows_build()) GTEST_SKIP() << "a soak of thousands of child starts runs natively";
  const std::size_t rounds = soak_rounds();
  const auto seed = os::environment_variable("TOLVA_KILL_SOAK_SEED")
                        .transform([](const std::string& text) { return std::stoul(text); })
                        .value_or(std::random_device{}());
  std::cout << "seed " << seed << ", " << rounds << " rounds\n";
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));

  std::map<Job, std::chrono::microseconds> length;
  for (const Job job : kJobs) {
    length[job] = measure(job);
    ASSERT_FALSE(HasFailure()) << "measuring " << job_name(job);
    std::cout << job_name(job) << ": " << length[job].count() / 1000.0 << " ms a run\n";
  }

  std::map<Job, std::pair<std::size_t, std::size_t>> counts;  // killed, finished first
  std::size_t failed_rounds = 0;
  for (std::size_t round = 0; round < rounds && failed_rounds < 5; ++round) {
    const Job job = kJobs[random() % kJobs.size()];
    const auto after = std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, length[job].count() * 11 / 10)(random));
    const std::string label = "round " + std::to_string(round) + " (" + std::string(job_name(job)) + ", killed " +
                              std::to_string(after.count()) + " µs in)";
    const int failures_before = failure_count();
    ASSERT_NO_FATAL_FAILURE(prepare(job)) << label;
    const bool killed = run_and_kill(job, after);
    (killed ? counts[job].first : counts[job].second)++;
    check_after_kill(job, label);
    rerun_and_check(job, label);
    if (failure_count() > failures_before) ++failed_rounds;
  }
  for (const Job job : kJobs) {
    std::cout << job_name(job) << ": " << counts[job].first << " killed, " << counts[job].second
              << " finished before the kill\n";
  }
}

class PowerCutTest : public KillSoakTest {
 protected:
  // The folders a power cut is modelled in: the install folder's parent and
  // the stand-ins of the entry and the shortcuts.
  static constexpr std::array<const char*, 2> kWatched = {"Programs", "standin"};

  fs::path model() const { return root.path() / "model"; }

  void copy_watched(const fs::path& to) {
    fs::create_directories(to);
    for (const char* name : kWatched) {
      if (fs::exists(root.path() / name)) fs::copy(root.path() / name, to / name, fs::copy_options::recursive);
    }
  }

  // Runs the child's job to its end under strace and returns the crash states.
  nlohmann::json trace_states(const std::string& job) {
    fs::remove_all(model());
    sources_.clear();
    copy_watched(model() / "before");
    const fs::path trace = model() / "trace";
    auto program = child(job, kNoPoint);
    std::vector<os::Argument> arguments = {
        u"-f", u"-qq", u"-y", u"-s", u"0", u"-o", os::utf8_to_utf16(trace.string()).value(), u"-e",
        u"trace=openat,open,creat,pwrite64,write,ftruncate,fallocate,rename,renameat,renameat2,unlink,unlinkat,mkdir,"
        u"mkdirat,rmdir,link,linkat,symlink,symlinkat,fsync,fdatasync",
        os::utf8_to_utf16(program.program).value()};
    arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
    // LeakSanitizer can't run under ptrace; the suite itself checks for leaks.
    const auto sanitizer = os::environment_variable("ASAN_OPTIONS");
    os::set_environment_variable("ASAN_OPTIONS", sanitizer.value_or("") + (sanitizer ? ":" : "") + "detect_leaks=0");
    const auto code = os::run_process(os::ChildProgram{.program = "/usr/bin/strace", .arguments = arguments});
    os::set_environment_variable("ASAN_OPTIONS", sanitizer);
    EXPECT_EQ(code.value_or(1), 0u);
    copy_watched(model() / "after");
    const std::string command = std::string("python3 '") + TOLVA_POWER_CUT_MODEL + "' --trace '" + trace.string() +
                                "' --root '" + root.path().string() +
                                "' --watch Programs --watch standin --ordered standin --before '" +
                                (model() / "before").string() + "' --out '" + (model() / "states.json").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // Kept where asked, to look into a state that broke a rule.
    if (const auto keep = os::environment_variable("TOLVA_POWER_CUT_KEEP")) {
      fs::remove_all(fs::path(*keep) / job);
      fs::create_directories(*keep);
      fs::copy(model(), fs::path(*keep) / job, fs::copy_options::recursive);
    }
    std::ifstream in(model() / "states.json");
    return nlohmann::json::parse(in, nullptr, false);
  }

  // The files of the trees before and after the run, read once.
  const std::string& source_bytes(const fs::path& path) {
    auto [place, added] = sources_.try_emplace(path.string());
    if (added) place->second = testing::read_file(path);
    return place->second;
  }
  std::map<std::string, std::string> sources_;

  // Lays one crash state out in place of the watched folders.
  void lay_out(const nlohmann::json& state) {
    for (const char* name : kWatched) fs::remove_all(root.path() / name);
    for (const auto& entry : state) {
      const fs::path path = root.path() / entry[0].get<std::string>();
      if (entry[1] == "dir") {
        fs::create_directory(path);
        fs::permissions(path, fs::perms::owner_all);
        continue;
      }
      const auto size = entry[2].get<std::size_t>();
      const auto& pieces = entry[3];
      // A large file that is a whole copy (Setup's own program) is linked,
      // not copied: Setup replaces it by a rename, never writes into it.
      if (size > (1u << 20) && pieces.size() == 1 && pieces[0][0] == 0 && pieces[0][1] == size) {
        const fs::path source = model() / pieces[0][2].get<std::string>() / pieces[0][3].get<std::string>();
        if (fs::file_size(source) == size) {
          fs::create_hard_link(source, path);
          continue;
        }
      }
      std::string bytes(size, '\0');
      for (const auto& piece : pieces) {
        if (piece[2] == "unknown") continue;
        const std::string& source = source_bytes(model() / piece[2].get<std::string>() / piece[3].get<std::string>());
        const auto at = piece[0].get<std::size_t>();
        const auto length = piece[1].get<std::size_t>();
        source.copy(bytes.data() + at, length, piece[4].get<std::size_t>());
      }
      testing::write_file(path, bytes);
    }
  }

  // Every state: what must hold before anything runs again, then the run
  // again and its outcome. Returns the number of states that broke a rule.
  // With the suite, a spread of states; scripts/power-cut checks them all
  // (TOLVA_POWER_CUT_ALL).
  static std::size_t state_step(std::size_t states) {
    constexpr std::size_t kWithTheSuite = 20;
    if (os::environment_variable("TOLVA_POWER_CUT_ALL") || states <= kWithTheSuite) return 1;
    return states / kWithTheSuite;
  }

  std::size_t check_states(const nlohmann::json& states, Job job, const std::string& scenario) {
    std::size_t violations = 0;
    std::size_t checked = 0;
    const std::size_t step = state_step(states.size());
    for (std::size_t i = 0; i < states.size() && violations < 5; i += step, ++checked) {
      const std::string label = scenario + ", crash state " + std::to_string(i);
      const int failures_before = failure_count();
      lay_out(states[i]);
      if (job == Job::Update) check_after_kill(job, label);
      // An entry names a folder whose Tolva.exe can uninstall.
      if (auto key = os::RegistryKey::open(std::string(install::kUninstallKey), false)) {
        EXPECT_TRUE(fs::exists(folder_path() / "Tolva.exe")) << label;
      }
      if (job == Job::Uninstall) {
        // The user's next try: uninstall while the entry is there, the
        // clean-up in any case.
        if (os::RegistryKey::open(std::string(install::kUninstallKey), false)) {
          const auto again = install::run_uninstall(install::UninstallJob{folder(), state});
          EXPECT_TRUE(again) << label << ": " << (again ? "" : again.error().english());
          (void)state->take_removal();
        }
        if (fs::exists(folder_path())) {
          EXPECT_EQ(run_cleanup(cleanup_arguments()), 0) << label;
        }
        EXPECT_FALSE(fs::exists(folder_path())) << label;
        EXPECT_FALSE(os::RegistryKey::open(std::string(install::kUninstallKey), false)) << label;
        EXPECT_FALSE(fs::exists(shortcut_in(os::KnownFolder::Programs))) << label;
      } else {
        rerun_and_check(job, label);
      }
      if (failure_count() > failures_before) {
        ++violations;
        std::cout << label << " broke a rule; it was:\n" << states[i].dump() << "\n";
      }
    }
    std::cout << "power cut, " << scenario << ": " << states.size() << " distinct states, " << checked << " checked, "
              << violations << " broke a rule\n";
    return violations;
  }
};

TEST_F(PowerCutTest, EveryStateAnUpdateOrAnUninstallMayLeaveConverges) {
  if (testing::is_windows_build()) GTEST_SKIP() << "file system calls are traced natively";
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";

  ASSERT_NO_FATAL_FAILURE(prepare(Job::Update));
  const nlohmann::json update = trace_states("install");
  ASSERT_TRUE(update.is_array() && !update.empty());
  EXPECT_EQ(check_states(update, Job::Update, "update"), 0u);

  ASSERT_NO_FATAL_FAILURE(prepare(Job::Uninstall));
  const nlohmann::json removal = trace_states("remove");
  ASSERT_TRUE(removal.is_array() && !removal.empty());
  EXPECT_EQ(check_states(removal, Job::Uninstall, "uninstall and clean-up"), 0u);
}

}  // namespace
}  // namespace tolva::ui
