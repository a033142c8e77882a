#include "os/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "os/environment.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/text.hpp"
#include "os/wine.hpp"
#include "os_test_support.hpp"
#include "support/temp_folder.hpp"

#ifdef _WIN32
#include "os/win32_path.hpp"
#endif

namespace tolva::os {
namespace {

using testing::await_file;
using testing::child_program_path;
using testing::from_utf8;
using testing::kWindowsRules;
using testing::read_text;
using testing::utf8;

// An empty wait_handle means the child wasn't asked to wait, which differs from false, where it
// was asked and the handle didn't name the process. waited_ms has a meaning only when wait_handle
// holds a value.
struct Report {
  std::uint32_t pid = 0;
  std::string working_folder;
  std::vector<std::string> arguments;  // after the three that steer the child
  std::optional<bool> wait_handle;     // whether a handed wait handle named its process
  std::int64_t waited_ms = 0;
};

// Gives nothing for an unreadable file, broken JSON or too few arguments, so tests assert on the
// result before using it. A member that is missing or of the wrong type throws instead, which the
// test framework reports as a failure.
std::optional<Report> read_report(const std::filesystem::path& path) {
  const auto text = read_text(path);
  if (!text) return std::nullopt;
  // The false turns parse exceptions off: broken text gives a discarded value, which is no object
  // and so is refused by the next check.
  const auto document = nlohmann::json::parse(*text, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  Report report;
  report.pid = document.at("pid").get<std::uint32_t>();
  report.working_folder = document.at("working_folder").get<std::string>();
  const auto all = document.at("arguments").get<std::vector<std::string>>();
  // The copy below starts at begin() + 3, which would lie past the end of a shorter list. With
  // "7", the report path, "-" and "plain", the report keeps just "plain".
  if (all.size() < 3) return std::nullopt;
  report.arguments.assign(all.begin() + 3, all.end());
  if (document.contains("wait_handle")) {
    report.wait_handle = document.at("wait_handle").get<bool>();
    report.waited_ms = document.at("waited_ms").get<std::int64_t>();
  }
  return report;
}

Argument wide(std::string_view text) { return utf8_to_utf16(text).value(); }

// The order is fixed: exit code, report path, stop path, then the extras. read_report drops
// exactly three arguments, so another steering argument here needs a change there too.
ChildProgram child(std::uint32_t exit_code, const std::string& report, const std::string& stop,
                   const std::vector<std::string>& extra = {}) {
  ChildProgram program;
  program.program = child_program_path();
  program.arguments = {wide(std::to_string(exit_code)), wide(report), wide(stop)};
  for (const std::string& argument : extra) program.arguments.push_back(wide(argument));
  return program;
}

class ProcessTest : public ::testing::Test {
 protected:
  tolva::testing::TempFolder temp_;
  // Built from temp_, which must stay declared above it: members are initialised in the order of
  // declaration.
  std::string report_ = utf8(temp_.path() / "report.json");
};

// Lowered in a child copy of this test program, so that the other tests
// keep their priority: the child says by its exit code whether its priority
// is the background one, before and after.
constexpr const char* kPriorityChild = "TOLVA_PRIORITY_CHILD";
constexpr int kLowered = 42;  // not what a test program that ran no test ends with

TEST(BackgroundPriorityChild, LowersItself) {
  if (!environment_variable(kPriorityChild)) GTEST_SKIP() << "started by BackgroundPriority only";
  if (at_background_priority()) std::_Exit(3);
  if (!enter_background_priority()) std::_Exit(4);
  std::thread later([] { std::_Exit(at_background_priority() ? kLowered : 5); });
  later.join();
}

TEST(BackgroundPriority, IsTheProcesssAndItsLaterThreads) {
  set_environment_variable(kPriorityChild, "1");
  const auto code = run_process(ChildProgram{.program = own_executable_path().value(),
                                             .arguments = {u"--gtest_filter=BackgroundPriorityChild.*"}});
  set_environment_variable(kPriorityChild, {});
  ASSERT_TRUE(code) << code.error().text();
  EXPECT_EQ(*code, static_cast<std::uint32_t>(kLowered));
}

TEST_F(ProcessTest, RunProcessReturnsTheExitCode) {
  // 255 is the largest exit code that works on both systems, since a Linux exit status keeps just
  // the low eight bits.
  for (const std::uint32_t code : {0u, 1u, 2u, 42u, 255u}) {
    const auto result = run_process(child(code, "-", "-"));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, code);
  }
}

TEST_F(ProcessTest, ArgumentsArriveUnchanged) {
  // Windows hands a process one command line, so the list has to be quoted in a way the child's
  // splitting undoes. The hard cases are the empty argument, quotes, and backslashes before a
  // quote: in "C:\Some Folder\" the last backslash must be doubled, or it would escape the closing
  // quote and swallow what follows.
  const std::vector<std::vector<std::string>> cases = {
      {"plain", "--uninstall"},
      {"with space", "", "tab\there"},
      {"q\"uote", "\"", "\"\"", "a\\\"b"},
      {"trail\\", "C:\\Some Folder\\", "\\\\", "C:\\a\\\\b"},
      {"\xc3\xa9t\xc3\xa9 \xe4\xb8\xad", "_?=C:\\Some Folder"},
  };
  for (const auto& arguments : cases) {
    // Without this a child that wrote no report would be judged by the one from the case before.
    std::filesystem::remove(from_utf8(report_));
    const auto result = run_process(child(7, report_, "-", arguments));
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, 7u);
    const auto report = read_report(from_utf8(report_));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->arguments, arguments);
  }
}

// The tail is not quoted: a child that splits its command line by the
// Windows rules sees the space in it as a separator.
TEST_F(ProcessTest, VerbatimTailIsPassedAsItStands) {
  ChildProgram program = child(0, report_, "-", {"/S"});
  program.verbatim_tail = u"_?=C:\\Some Folder";
  const auto result = run_process(program);
  ASSERT_TRUE(result) << result.error().text();
  const auto report = read_report(from_utf8(report_));
  ASSERT_TRUE(report);
  // Under the Windows rules the tail falls apart at its space into two arguments; elsewhere it
  // arrives as one. Either way it comes after "/S", so the tail follows the ordinary arguments.
  const std::vector<std::string> expected =
      kWindowsRules ? std::vector<std::string>{"/S", "_?=C:\\Some", "Folder"}
                    : std::vector<std::string>{"/S", "_?=C:\\Some Folder"};
  EXPECT_EQ(report->arguments, expected);
}

TEST_F(ProcessTest, ChildRunsInTheGivenWorkingFolder) {
  const std::filesystem::path folder = temp_.path() / "work folder";
  std::filesystem::create_directories(folder);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {utf8(folder), utf8(folder)},
      {"", utf8(std::filesystem::current_path())},  // none given: ours
  };
  for (const auto& [given, expected] : cases) {
    ChildProgram program = child(0, report_, "-");
    program.working_folder = given;
    ASSERT_TRUE(run_process(program));
    const auto report = read_report(from_utf8(report_));
    ASSERT_TRUE(report);
    // Both sides go through final_path, so resolved folders are compared rather than spellings,
    // which may differ when the temp folder is reached through a link.
    const auto reported = final_path(report->working_folder);
    ASSERT_TRUE(reported) << report->working_folder;
    EXPECT_EQ(reported, final_path(expected)) << "given \"" << given << "\"";
  }
}

// A program deeper than the longest path Windows starts is handed over in
// its short form, which comes back from Windows in long-path form: on a share
// "\\\\?\\UNC\\server\\share", which must become "\\\\server\\share", never
// "UNC\\server\\share" relative to the working folder.
TEST(LongPathPrefix, ComesOffSoThatThePathStaysAbsolute) {
#ifdef _WIN32
  const std::pair<std::u16string, std::u16string> forms[] = {
      {u"\\\\?\\UNC\\server\\share\\TOLVA~1\\Tolva.exe", u"\\\\server\\share\\TOLVA~1\\Tolva.exe"},
      {u"\\\\?\\C:\\Users\\TOLVA~1\\Tolva.exe", u"C:\\Users\\TOLVA~1\\Tolva.exe"},
      {u"\\\\server\\share\\Tolva.exe", u"\\\\server\\share\\Tolva.exe"},
      {u"C:\\Tolva.exe", u"C:\\Tolva.exe"},
  };
  for (const auto& [given, expected] : forms) {
    EXPECT_EQ(without_long_path_prefix(given), expected) << utf16_to_utf8_lossy(given);
  }
#else
  GTEST_SKIP() << "Linux paths have no long-path form";
#endif
}

TEST_F(ProcessTest, StartProcessDoesNotWaitAndWaitForExitDoes) {
  const std::filesystem::path stop = temp_.path() / "stop";
  // A real stop path in place of "-" is what keeps this child running after it has written its
  // report.
  ASSERT_TRUE(start_process(child(0, report_, utf8(stop))));
  // The child keeps running until told to stop, so start_process returned before it ended.
  ASSERT_TRUE(await_file(from_utf8(report_)));
  const auto report = read_report(from_utf8(report_));
  ASSERT_TRUE(report);
  EXPECT_NE(report->pid, current_process_id());
  // The marker must be missing at this point, or finding it after the wait would prove nothing.
  EXPECT_FALSE(std::filesystem::exists(from_utf8(report_ + ".done")));

  testing::write_text(stop, "");
  // The limit keeps a stuck child from hanging the tests. If the wait gave up or returned too
  // early, the check for the marker below would fail.
  wait_for_process_exit(report->pid, std::chrono::minutes(2));
  // The child leaves this file only just before it exits, well after the stop file.
  EXPECT_TRUE(std::filesystem::exists(from_utf8(report_ + ".done")));
}

TEST_F(ProcessTest, WaitForAProcessThatHasEndedReturns) {
  // run_process returns after the exit, so the id read from the report belongs to a process that
  // has already ended.
  ASSERT_TRUE(run_process(child(0, report_, "-")));
  const auto report = read_report(from_utf8(report_));
  ASSERT_TRUE(report);
  // Without its return the test would hang here.
  wait_for_process_exit(report->pid, std::chrono::hours(1));
}

// Both ways of starting must give the same kind of error, so a caller can tell a missing program
// from other failures whichever one it uses.
TEST_F(ProcessTest, MissingProgramIsReportedAsNotFound) {
  ChildProgram program;
  program.program = utf8(temp_.path() / "no such program.exe");
  const auto started = start_process(program);
  ASSERT_FALSE(started);
  EXPECT_EQ(error_kind(started.error()), ErrorKind::NotFound) << started.error().text();
  const auto ran = run_process(program);
  ASSERT_FALSE(ran);
  EXPECT_EQ(error_kind(ran.error()), ErrorKind::NotFound) << ran.error().text();
}

TEST_F(ProcessTest, OwnExecutableIsThisTestProgram) {
  const auto self = own_executable_path();
  ASSERT_TRUE(self) << self.error().text();
  EXPECT_TRUE(from_utf8(*self).is_absolute()) << *self;
  EXPECT_EQ(path_kind(*self), PathKind::File) << *self;
}

// A running program's file can't be opened for writing: the sharing
// violation on Windows, "text file busy" on Linux.
TEST_F(ProcessTest, RunningProgramFileIsInUse) {
  const std::string held = utf8(temp_.path() / ("held" + from_utf8(child_program_path()).extension().string()));
  ASSERT_TRUE(copy_file(child_program_path(), held));
  const std::filesystem::path stop = temp_.path() / "stop";
  ChildProgram program = child(0, report_, utf8(stop));
  program.program = held;
  ASSERT_TRUE(start_process(program));
  ASSERT_TRUE(await_file(from_utf8(report_)));

  const auto while_running = File::open_for_writing(held);
  ASSERT_FALSE(while_running);
  EXPECT_EQ(error_kind(while_running.error()), ErrorKind::SharingViolation) << while_running.error().text();
  // Who holds it tells a running program from a reader: the Restart
  // Manager on Windows, whose list under Wine is always empty.
  const auto runs = program_runs_from(held);
  if (!runs && wine_version()) {
    std::cout << "Wine's Restart Manager names no holders: a hold is waited out instead\n";
  } else {
    EXPECT_EQ(runs, std::optional<bool>(true));
    const auto reader = File::open_for_reading(child_program_path());
    ASSERT_TRUE(reader);
    EXPECT_NE(program_runs_from(child_program_path()), std::optional<bool>(true));
  }
  EXPECT_EQ(program_runs_from(utf8(temp_.path() / "missing.exe")), std::nullopt);

  testing::write_text(stop, "");
  const auto report = read_report(from_utf8(report_));
  ASSERT_TRUE(report);
  wait_for_process_exit(report->pid, std::chrono::minutes(2));
  const auto after_exit = File::open_for_writing(held);
  EXPECT_TRUE(after_exit) << after_exit.error().text();
}

// The clean-up copy waits on a handle of the uninstaller instead of its id,
// which Windows may give to another process once the uninstaller has ended.
TEST_F(ProcessTest, OnlyTheChildHandedTheWaitHandleCanWaitOnIt) {
  const auto handle = own_process_wait_handle();
  ASSERT_TRUE(handle) << handle.error().text();
  EXPECT_EQ(own_process_wait_handle().value_or(0), *handle);  // one handle for the process's life
  // Tells the child the handle's number, the process id it should name and a limit of 300 ms. The
  // check on waited_ms asks for 250, which leaves room for timer rounding.
  const std::vector<std::string> wait = {"wait-handle", std::to_string(*handle), std::to_string(current_process_id()),
                                         "300"};

  ChildProgram handed = child(0, report_, "-", wait);
  handed.inherited_wait_handle = *handle;
  ASSERT_TRUE(run_process(handed));
  auto report = read_report(from_utf8(report_));
  ASSERT_TRUE(report && report->wait_handle);
  EXPECT_TRUE(*report->wait_handle);
  // This process is alive: the wait lasts until its limit.
  EXPECT_GE(report->waited_ms, 250);

  // The same arguments, but without inherited_wait_handle: the child knows the number, yet holds
  // no such handle, so the number alone must not be enough.
  ASSERT_TRUE(run_process(child(0, report_, "-", wait)));
  report = read_report(from_utf8(report_));
  ASSERT_TRUE(report && report->wait_handle);
  EXPECT_FALSE(*report->wait_handle);
}

// The handle names this process, so each pairing below is wrong in its own way: our own id, the id
// of an ended child, or a number that isn't our handle. With a limit of an hour, a call that
// waited anyway would show up as a hang.
TEST_F(ProcessTest, AWaitHandleCountsOnlyForTheProcessItNames) {
  const auto handle = own_process_wait_handle();
  ASSERT_TRUE(handle) << handle.error().text();
  ASSERT_TRUE(run_process(child(0, report_, "-")));
  const auto other = read_report(from_utf8(report_));
  ASSERT_TRUE(other);
  // Each returns at once: none of these is a handle on that process.
  EXPECT_FALSE(wait_for_process_handle(*handle, current_process_id(), std::chrono::hours(1)));  // itself
  EXPECT_FALSE(wait_for_process_handle(*handle, other->pid, std::chrono::hours(1)));
  EXPECT_FALSE(wait_for_process_handle(0, other->pid, std::chrono::hours(1)));
  // All bits set is INVALID_HANDLE_VALUE on 64-bit Windows, the same value GetCurrentProcess
  // returns as its pudo handle, so it must not be taken for a real one.
  EXPECT_FALSE(wait_for_process_handle(~std::uint64_t{0}, other->pid, std::chrono::hours(1)));
  EXPECT_FALSE(wait_for_process_handle(4242, other->pid, std::chrono::hours(1)));
}

}  // namespace
}  // namespace tolva::os
