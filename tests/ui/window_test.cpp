/*
 * Drives the setup window without a display and checks what it does with clicks, keys and the
 * results of runs. A test builds an App whose run actions are fakes, hands it to a HeadlessWindow,
 * draws a few frames and acts by caption, position or key. Starting a run moves the status to
 * Working, and run_worker then draws frames until the status changes or the window asks to close.
 * Results are read from the app's status and options, the fakes' records, the accessible nodes of
 * the last frame, or the draw data. The fakes are held by pointer, so they are declared before the
 * window and outlive it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <fstream>
#include <thread>

#include "os/desktop.hpp"
#include "support/headless_window.hpp"
#include "support/stand_in.hpp"
#include "support/temp_folder.hpp"
#include "ui/access/access_announcer.hpp"
#include "ui/access/access_model.hpp"
#include "ui/window/controls.hpp"
#include "ui/window/install_controls.hpp"
#include "ui/core/texts.hpp"

namespace tolva::ui {
namespace {

using testing::HeadlessWindow;
using Result = std::expected<void, std::string>;
using LaunchResult = std::expected<void, text::Message>;

// The size the look tests hand to content_rectangle; their fixed coordinates, such as a panel
// reaching (768, 640), hold for this size alone.
const ImVec2 kWindowSize(768, 640);

// A fake run's failure: a row of no consequence here, the words as given.
std::expected<void, text::Failure> as_run(const Result& result) {
  // Success carries no value, so only a failure needs converting: its words go into the failure
  // unchanged, which lets tests compare the status message with the very string they set.
  if (result) return {};
  return std::unexpected(text::failure(text::Row::Failed, result.error()));
}

// What the fake runs were asked, and what they answer.
struct FakeRuns {
  // Held while an install or uninstall is recorded and answered. Tests read the records without
  // it, so they must do so before a run starts or after run_worker has seen it end.
  std::mutex mutex;
  std::vector<install::InstallJob> installs;
  int uninstalls = 0;
  std::vector<std::string> launches;
  // The answers are read when an action is called, not when actions() is, so a test can change one
  // between two runs of the same window. Left alone, each one means success.
  Result install_result;
  Result uninstall_result;
  LaunchResult launch_result;
  bool install_throws = false;

  RunActions actions() {
    // The lambdas capture this, so the FakeRuns must stay at its address and outlive every App
    // that holds the returned actions.
    RunActions actions;
    actions.install = [this](const install::InstallJob& job) -> std::expected<void, text::Failure> {
      std::lock_guard lock(mutex);
      // Recorded before the throw and before the answer is looked at, so failed and throwing runs
      // count in installs too.
      installs.push_back(job);
      if (install_throws) throw std::runtime_error("boom");
      return as_run(install_result);
    };
    actions.uninstall = [this](const install::UninstallJob&) -> std::expected<void, text::Failure> {
      std::lock_guard lock(mutex);
      ++uninstalls;
      return as_run(uninstall_result);
    };
    actions.launch = [this](const std::string& folder) -> LaunchResult {
      launches.push_back(folder);
      return launch_result;
    };
    return actions;
  }
};

App make_test_app(RunMode mode, const std::string& folder, FakeRuns& runs) {
  // The folder travels by one of two ways. Repair and Uninstall get it as part of the RunStart,
  // while Install starts with an empty one and finds the folder in the editable text, as if a user
  // had typed it.
  App app = make_app(RunStart{mode, mode == RunMode::Install ? std::string() : folder}, "https://127.0.0.1:9/",
                     std::make_shared<SetupState>());
  if (mode == RunMode::Install) app.options.folder_text = folder;
  app.actions = runs.actions();
  return app;
}

// Frames until the status leaves Working (or the window asks to close).
void run_worker(HeadlessWindow& window) {
  // Real time, since the run ends by the real clock whatever the window's own clock does. Ten
  // seconds only bound a run that never ends; a normal one leaves the loop within a few frames.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Both conditions are needed: an install that succeeds asks the window to close and leaves the
  // status at Working, while a failure or a finished uninstall changes the status. If the status
  // isn't Working on entry, the loop draws nothing and returns at once.
  while (window.app().status.kind == StatusKind::Working && !window.app().close_requested &&
         std::chrono::steady_clock::now() < deadline) {
    window.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A fatal assertion in a helper returns from the helper only, not from the test that called it,
  // so callers check the status again before relying on it.
  ASSERT_TRUE(window.app().status.kind != StatusKind::Working || window.app().close_requested)
      << "the worker did not end";
}

TEST(SetupWindow, InstallFailureTryAgainKeepsTheOptions) {
  FakeRuns runs;
  runs.install_result = std::unexpected(std::string("Couldn't reach 127.0.0.1: timeout"));
  testing::TempFolder root;
  const std::string folder = (root.path() / "Tolva").string();
  HeadlessWindow window(make_test_app(RunMode::Install, folder, runs));
  window.frames(2);
  window.click("Add a desktop shortcut");  // untick
  // The option starts ticked, so one click clears it. The same value is looked for later in the
  // job and after the retry.
  EXPECT_FALSE(window.app().options.desktop_shortcut);
  window.click("Install Tolva");
  run_worker(window);
  ASSERT_EQ(window.app().status.kind, StatusKind::Failed);
  EXPECT_EQ(window.app().status.message, "Couldn't reach 127.0.0.1: timeout");
  ASSERT_EQ(runs.installs.size(), 1u);
  EXPECT_EQ(runs.installs[0].install_folder, folder);
  EXPECT_EQ(runs.installs[0].base_url, "https://127.0.0.1:9");
  EXPECT_FALSE(runs.installs[0].desktop_shortcut);

  window.click("Try again");
  // The reset happens within the click itself: no worker has to end first, so the status can be
  // read straight away.
  EXPECT_EQ(window.app().status.kind, StatusKind::Idle);
  EXPECT_TRUE(window.app().status.message.empty());
  EXPECT_EQ(window.app().options.folder_text, folder);
  EXPECT_FALSE(window.app().options.desktop_shortcut);
  // A failed install must not go on to start the program.
  EXPECT_TRUE(runs.launches.empty());
}

// The install is told which language Setup spoke, for the Apps & features
// entry; the texts of the screens and the failure's words follow it too.
TEST(SetupWindow, TheInstallCarriesTheLanguageSpoken) {
  testing::TempFolder root;
  const std::string folder = (root.path() / "Tolva").string();
  // Each case holds the language tag, the language id expected in the job, the install button's
  // caption and the message for a folder that isn't a full path. English comes last, so the
  // language left set at the end is the one the other tests' captions are in.
  for (const auto& [tag, id, button, full_path] :
       {std::tuple{"de", 1031u, "Tolva installieren", "Wählen Sie einen vollständigen Ordnerpfad für Tolva."},
        std::tuple{"zh-Hant", 1028u, "安裝 Tolva", "請為 Tolva 選擇完整的資料夾路徑。"},
        std::tuple{"en", 1033u, "Install Tolva", "Choose a full folder path for Tolva."}}) {
    SCOPED_TRACE(tag);
    // Set before the window is made, so that its first frame already has the captions the clicks
    // look for.
    set_language(tag);
    FakeRuns runs;
    HeadlessWindow window(make_test_app(RunMode::Install, folder, runs));
    window.frames(2);
    window.click(button);
    run_worker(window);
    ASSERT_EQ(runs.installs.size(), 1u);
    EXPECT_EQ(runs.installs[0].language_id, id);
    // The successful run left close_requested set and the status at Working. Both are put back by
    // hand, so the same window shows its welcome screen again and the second half can press the
    // same button.
    window.app().close_requested = false;
    window.app().status = {StatusKind::Idle, {}};
    // A relative path is turned down before any worker starts, so the message can be read right
    // after the click, with no run_worker in between.
    window.app().options.folder_text = "Apps";
    window.frames(2);
    window.click(button);
    EXPECT_EQ(window.app().status.message, full_path);
  }
}

TEST(SetupWindow, NotAFullPathFailsWithoutAWorker) {
  FakeRuns runs;
  HeadlessWindow window(make_test_app(RunMode::Install, "Apps", runs));
  window.frames(2);
  window.click("Install Tolva");
  // Checked straight after the click: the path is refused on the spot, and the empty installs
  // below shows that the action was never called.
  ASSERT_EQ(window.app().status.kind, StatusKind::Failed);
  EXPECT_EQ(window.app().status.message, "Choose a full folder path for Tolva.");
  EXPECT_TRUE(runs.installs.empty());
  window.click("Try again");
  EXPECT_EQ(window.app().status.kind, StatusKind::Idle);
  // Going back keeps the refused text, so the user can mend it instead of typing it anew.
  EXPECT_EQ(window.app().options.folder_text, "Apps");
  // The text is still "Apps", so this press fails again and brings back the failure screen, whose
  // "Close" is then tried.
  window.click("Install Tolva");
  window.click("Close");
  EXPECT_TRUE(window.app().close_requested);
}

TEST(SetupWindow, WorkerOutcomesBecomeStatuses) {
  testing::TempFolder root;
  const std::string folder = (root.path() / "Tolva").string();
  // One row per way an install run can end: what the fakes do, then the status, message and close
  // request that must follow.
  struct Case {
    bool throws;
    Result install;
    LaunchResult launch;
    StatusKind status;
    std::string message;
    bool closes;
  };
  // An exception shows the general message and not its own "boom". A launch that fails counts as a
  // failure although the install worked, and says so with the reason filled in. When both succeed
  // the status never leaves Working and the window asks to close.
  const Case cases[] = {
      {true, {}, {}, StatusKind::Failed, std::string(kUnexpectedProblem), false},
      {false, {}, std::unexpected(text::Message(text::Text::LaunchFailed, {text::arg("reason", "no file")})),
       StatusKind::Failed, "Tolva is installed but didn't start: no file", false},
      {false, {}, {}, StatusKind::Working, "", true},
  };
  for (const Case& c : cases) {
    FakeRuns runs;
    runs.install_throws = c.throws;
    runs.install_result = c.install;
    runs.launch_result = c.launch;
    HeadlessWindow window(make_test_app(RunMode::Install, folder, runs));
    window.frames(2);
    window.click("Install Tolva");
    run_worker(window);
    EXPECT_EQ(window.app().status.kind, c.status) << c.message;
    EXPECT_EQ(window.app().status.message, c.message);
    EXPECT_EQ(window.app().close_requested, c.closes) << c.message;
    // Where the install returned success, the launch must have been asked for once, with the
    // folder that was installed to.
    if (!c.throws) {
      ASSERT_EQ(runs.launches.size(), 1u);
      EXPECT_EQ(runs.launches[0], folder);
    }
  }
}

TEST(SetupWindow, UninstallConfirmFailureDoneAndClose) {
  testing::TempFolder root;
  FakeRuns runs;
  runs.uninstall_result = std::unexpected(std::string("Couldn't delete x: denied"));
  HeadlessWindow window(make_test_app(RunMode::Uninstall, root.string(), runs));
  window.frames(2);
  window.click("Uninstall");
  run_worker(window);
  ASSERT_EQ(window.app().status.kind, StatusKind::Failed);
  window.click("Try again");
  EXPECT_EQ(window.app().status.kind, StatusKind::Idle);

  // No run is under way here, as the status is Idle, so the answer can be changed without the
  // lock.
  runs.uninstall_result = {};
  window.click("Uninstall");
  run_worker(window);
  ASSERT_EQ(window.app().status.kind, StatusKind::Done);
  // Two, because the failed attempt counts as well as the one that succeeded.
  EXPECT_EQ(runs.uninstalls, 2);
  // Unlike an install, a finished uninstall stays on a screen of its own until the user closes it.
  EXPECT_FALSE(window.app().close_requested);
  window.click("Close");
  EXPECT_TRUE(window.app().close_requested);

}

TEST(SetupWindow, KeepTolvaClosesWithoutUninstalling) {
  testing::TempFolder root;
  FakeRuns runs;
  HeadlessWindow window(make_test_app(RunMode::Uninstall, root.string(), runs));
  window.frames(2);
  window.click("Keep Tolva");
  EXPECT_TRUE(window.app().close_requested);
  EXPECT_EQ(runs.uninstalls, 0);
  // The window closes from the welcome screen as it stands; no run was started and no outcome
  // recorded.
  EXPECT_EQ(window.app().status.kind, StatusKind::Idle);
}

TEST(SetupWindow, KeyboardTabsToTheCheckboxAndSpaceFlipsIt) {
  FakeRuns runs;
  testing::TempFolder root;
  HeadlessWindow window(make_test_app(RunMode::Install, (root.path() / "Tolva").string(), runs));
  window.frames(2);
  // Field, "Change…", then the checkbox.
  for (int i = 0; i < 3; ++i) window.press(testing::kTabKey);
  // Space acts on whatever has focus, so the option changing proves that the three Tabs ended on
  // the checkbox. They start from the install button, which has focus when the screen opens, and
  // so wrap round to the top.
  window.press(testing::kSpaceKey);
  EXPECT_FALSE(window.app().options.desktop_shortcut);
  window.press(testing::kSpaceKey);
  EXPECT_TRUE(window.app().options.desktop_shortcut);
  window.click("Add a desktop shortcut");
  EXPECT_FALSE(window.app().options.desktop_shortcut);
  window.click("Add a desktop shortcut");
  EXPECT_TRUE(window.app().options.desktop_shortcut);
  // The click left focus on the checkbox; Tab moves on to the install button.
  window.press(testing::kTabKey);
  window.press(testing::kEnterKey);
  run_worker(window);
  // Exactly one: Enter on the focused button must not also fire as the screen's default key.
  EXPECT_EQ(runs.installs.size(), 1u);
}

// Focus moves in reading order, left to right along the button row, so Tab
// then Enter on "Uninstall Tolva?" keeps Tolva rather than removing it.
TEST(SetupWindow, TabFollowsReadingOrder) {
  testing::TempFolder root;
  FakeRuns runs;
  HeadlessWindow window(make_test_app(RunMode::Uninstall, root.string(), runs));
  window.frames(2);
  // The screen opens with "Uninstall" focused, so this Tab moves focus to the other button, "Keep
  // Tolva".
  window.press(testing::kTabKey);
  window.press(testing::kEnterKey);
  EXPECT_EQ(runs.uninstalls, 0);
  EXPECT_TRUE(window.app().close_requested);
}

// The name of the control that has keyboard focus in the last whole frame.
std::string focused_control() {
  // The nodes are those of the last frame drawn, so a change made by a key press may need another
  // frame before it shows here. An empty result means that nothing has focus, which is how one
  // test below uses it.
  for (const AccessNode& node : accessible_nodes()) {
    if (node.focused) return node.name;
  }
  return {};
}

// Every screen opens with its primary button focused, so Enter presses it.
TEST(SetupKeys, EachScreenOpensWithItsPrimaryButtonFocused) {
  testing::TempFolder root;
  const std::string folder = (root.path() / "Tolva").string();
  struct Case {
    RunMode mode;
    Result result;
    std::string primary;  // of the screen that opens
    std::string after;    // of the screen after it is pressed
  };
  // The installing rows all fail on purpose: a successful install asks to close and has no next
  // screen to look at. Uninstall has a screen for both outcomes, hence its two rows.
  const Case cases[] = {
      {RunMode::Install, std::unexpected(std::string("Couldn't reach 127.0.0.1: timeout")), "Install Tolva",
       "Try again"},
      {RunMode::Repair, std::unexpected(std::string("Disk full.")), "Repair Tolva", "Try again"},
      {RunMode::Uninstall, {}, "Uninstall", "Close"},
      {RunMode::Uninstall, std::unexpected(std::string("Couldn't delete x: denied")), "Uninstall", "Try again"},
  };
  for (const Case& c : cases) {
    FakeRuns runs;
    // Both answers are set, as the mode decides which action is called: Install and Repair go
    // through install, Uninstall through uninstall.
    runs.install_result = c.result;
    runs.uninstall_result = c.result;
    HeadlessWindow window(make_test_app(c.mode, folder, runs));
    window.frames(2);
    EXPECT_EQ(focused_control(), c.primary);
    window.press(testing::kEnterKey);
    run_worker(window);
    // run_worker stops as soon as the status changes; these frames draw the new screen and let its
    // button take focus.
    window.frames(2);
    EXPECT_EQ(focused_control(), c.after) << c.primary;
    // The sum covers both kinds of run, so it also catches a wrong action being called or one
    // Enter starting two runs.
    EXPECT_EQ(runs.installs.size() + static_cast<std::size_t>(runs.uninstalls), 1u) << c.primary;
  }
}

// A failure retried with one key: Enter on "Try again" returns to a welcome
// screen whose install button has focus, and Enter installs again.
TEST(SetupKeys, EnterRetriesAFailedInstall) {
  FakeRuns runs;
  runs.install_result = std::unexpected(std::string("Couldn't reach 127.0.0.1: timeout"));
  testing::TempFolder root;
  HeadlessWindow window(make_test_app(RunMode::Install, (root.path() / "Tolva").string(), runs));
  window.frames(2);
  window.press(testing::kEnterKey);
  run_worker(window);
  ASSERT_EQ(window.app().status.kind, StatusKind::Failed);
  window.press(testing::kEnterKey);
  ASSERT_EQ(window.app().status.kind, StatusKind::Idle);
  // The press changed the status to Idle; this frame draws the welcome screen, so that the nodes
  // describe it and not the failure.
  window.frame();
  EXPECT_EQ(focused_control(), "Install Tolva");
  runs.install_result = {};
  window.press(testing::kEnterKey);
  run_worker(window);
  // One failed run and one that succeeded, each started by a single Enter.
  EXPECT_EQ(runs.installs.size(), 2u);
  EXPECT_TRUE(window.app().close_requested);
}

// With focus taken away by a click on nothing, Enter still presses the
// screen's default button.
TEST(SetupKeys, EnterPressesTheDefaultWhenNothingHasFocus) {
  FakeRuns runs;
  testing::TempFolder root;
  HeadlessWindow window(make_test_app(RunMode::Uninstall, root.string(), runs));
  window.frames(2);
  window.click(ImVec2(400, 480));  // the panel, between the text and the buttons
  // Checked first, as otherwise the Enter below could pass by pressing a button that had kept its
  // focus.
  ASSERT_EQ(focused_control(), "");
  window.press(testing::kEnterKey);
  run_worker(window);
  EXPECT_EQ(runs.uninstalls, 1);
}

// Escape is "Close" or "Keep Tolva" where the screen has one, and nothing
// where it hasn't.
TEST(SetupKeys, EscapeClosesOrKeeps) {
  testing::TempFolder root;
  const std::string folder = (root.path() / "Tolva").string();
  struct Case {
    RunMode mode;
    Result result;
    bool run_first;  // Escape on the screen the first run ends on
    bool closes;
  };
  // The install that runs first has to fail: a successful one would have set close_requested
  // before Escape was pressed, and the row would prove nothing.
  const Case cases[] = {
      {RunMode::Install, {}, false, false},                                       // welcome: no such button
      {RunMode::Uninstall, {}, false, true},                                      // "Keep Tolva"
      {RunMode::Install, std::unexpected(std::string("Disk full.")), true, true}, // failure: "Close"
      {RunMode::Uninstall, {}, true, true},                                       // uninstalled: "Close"
  };
  for (const Case& c : cases) {
    FakeRuns runs;
    runs.install_result = c.result;
    runs.uninstall_result = c.result;
    HeadlessWindow window(make_test_app(c.mode, folder, runs));
    window.frames(2);
    if (c.run_first) {
      window.press(testing::kEnterKey);
      run_worker(window);
      window.frames(2);
    }
    // Taken just before Escape, since rows with run_first already count one run. The number must
    // not change, so Escape never starts another.
    const std::size_t runs_before = runs.installs.size() + static_cast<std::size_t>(runs.uninstalls);
    window.press(testing::kEscapeKey);
    EXPECT_EQ(window.app().close_requested, c.closes) << static_cast<int>(c.mode) << c.run_first;
    EXPECT_EQ(runs.installs.size() + static_cast<std::size_t>(runs.uninstalls), runs_before);
    EXPECT_NE(window.app().status.kind, StatusKind::Working);
  }
}

// The text of the last whole frame's live status, if any.
std::string live_status() {
  // Returns the first live node of the last frame, or an empty string when the screen has nothing
  // live to say.
  for (const AccessNode& node : accessible_nodes()) {
    if (node.live) return node.name;
  }
  return {};
}

// A request that waits says so under the label within seconds of the
// window's clock, and again when it is tried again; each is read out once.
TEST(SetupProgress, SaysItIsStillWaitingAndTryingAgain) {
  // The mutex, the condition and the flag are used by the worker through references, so they are
  // declared before the window and destroyed after it.
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  FakeRuns runs;
  testing::TempFolder root;
  HeadlessWindow window(make_test_app(RunMode::Install, (root.path() / "Tolva").string(), runs));
  // Replaces the fake's install with one that blocks until the test releases it, which keeps the
  // window in Working for as long as the test needs. FakeRuns therefore records no install here.
  window.app().actions.install = [&](const install::InstallJob&) -> std::expected<void, text::Failure> {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return release; });
    // The failure is decided only after the release, so nothing of it can reach the status while
    // the waiting texts are being checked.
    return as_run(std::unexpected(std::string("Couldn't reach 127.0.0.1:9: timeout: per read.")));
  };
  AccessAnnouncer announcer;
  std::vector<std::string> said;
  // Draws one frame and gives its nodes to the announcer, as a frame loop would, keeping only what
  // would be spoken. Each frame must pass through here, because the announcer compares one frame
  // with those before it.
  const auto frame = [&] {
    window.frame();
    const std::string words = announcer.after_frame(accessible_nodes()).announcement;
    if (!words.empty()) said.push_back(words);
  };
  window.frames(2);
  window.press(testing::kEnterKey);
  ASSERT_EQ(window.app().status.kind, StatusKind::Working);
  ImGuiIO& io = ImGui::GetIO();
  // The window's clock moves by DeltaTime at each frame, so half a second per frame covers seconds
  // of waiting with no real delay.
  io.DeltaTime = 0.5f;
  for (int i = 0; i < 4; ++i) frame();  // two seconds: nothing to add yet
  EXPECT_EQ(live_status(), "");
  // Three more frames bring the clock to 3.5 seconds since the wait began, so the line has to
  // appear somewhere after 2 and by 3.5 seconds.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(live_status(), "Still waiting for 127.0.0.1:9\u2026");
  window.app().state->note_retry(2, 3);  // as the run's HTTP agent tells of a retry
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(live_status(), "Still waiting for 127.0.0.1:9\u2026 trying again (2 of 3)");
  // The text stayed on screen for several frames but may be spoken once. std::count compares whole
  // strings, so the longer retry line isn't counted here.
  EXPECT_EQ(std::count(said.begin(), said.end(), "Still waiting for 127.0.0.1:9\u2026"), 1);
  EXPECT_EQ(std::count(said.begin(), said.end(), "Still waiting for 127.0.0.1:9\u2026 trying again (2 of 3)"), 1);
  {
    // Changed under the lock, so the worker can't test the flag, miss the change and then go to
    // sleep after the notification. The lock is dropped before notifying, so the woken worker
    // needn't wait for it.
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  // Back to an ordinary frame time before run_worker, which may draw many frames. The release has
  // to come first, or those frames would run into the deadline.
  io.DeltaTime = 1.0f / 60.0f;
  run_worker(window);
  EXPECT_EQ(window.app().status.kind, StatusKind::Failed);
}

// The download's share and time left under the label, and "Waiting for the
// server…" once no bytes have come for a while.
TEST(SetupProgress, ShowsTheShareTheTimeLeftAndAStall) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  FakeRuns runs;
  testing::TempFolder root;
  HeadlessWindow window(make_test_app(RunMode::Install, (root.path() / "Tolva").string(), runs));
  // Blocks as in the test above, so the worker itself reports no progress and the test can play
  // the download's part by writing to the shared state.
  window.app().actions.install = [&](const install::InstallJob&) -> std::expected<void, text::Failure> {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return release; });
    return {};
  };
  window.frames(2);
  window.press(testing::kEnterKey);
  SetupState& state = *window.app().state;
  // The version given here is the "2.0.0" that the label shows.
  state.publish_live_build({"1a2b3c4d5e6f1a2b3c4d5e6f1a2b3c4d5e6f1a2b", "2.0.0"});
  state.progress.bytes_in_all = 100000000;
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = 1.0f;
  // One frame per second with 1,000,000 more bytes each time gives the window a steady pace to
  // measure. After five, 5,000,000 of 100,000,000 bytes are done: "5.0 of 100.0 MB" and 5%. The
  // other 95,000,000 would take 95 seconds, shown as about 2 minutes.
  for (int second = 1; second <= 5; ++second) {
    state.progress.bytes_done = static_cast<std::uint64_t>(second) * 1000000;
    window.frame();
  }
  // Collects the names of plain text nodes only, leaving out buttons and other controls, in the
  // order the nodes are listed; the label comes before the line under it.
  const auto texts = [] {
    std::vector<std::string> out;
    for (const AccessNode& node : accessible_nodes()) {
      if (node.role == AccessRole::Text) out.push_back(node.name);
    }
    return out;
  };
  // A mebibyte a second, 95 left: about two minutes.
  EXPECT_EQ(texts(), (std::vector<std::string>{"Downloading Tolva 2.0.0 \u2014 5.0 of 100.0 MB",
                                               "5% \u2014 about 2 minutes left"}));
  // Three seconds in which bytes_done stays the same are enough to count as a stall, and the
  // waiting line takes the place of the share and time left.
  for (int i = 0; i < 3; ++i) window.frame();
  EXPECT_EQ(texts().back(), "Waiting for the server\u2026");
  EXPECT_EQ(live_status(), "Waiting for the server\u2026");
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  io.DeltaTime = 1.0f / 60.0f;
  run_worker(window);
}

// Under the failure's message, unchanged, one line of advice picked by the
// kind of failure the run noted; none for a kind with nothing to add.
TEST(SetupAdvice, TheFailureScreenAdvisesByKind) {
  const std::string message = "Couldn't reach 127.0.0.1:9: the server answered 503.";
  struct Case {
    install::FailureFacts facts;
    std::string advice;
  };
  using net::FailureKind;
  // Sizes are rounded against the user's hopes, so the advice never promises too much room: 300
  // MiB and one byte needed becomes 301, while 120 MiB and 1048575 bytes free, one byte short of
  // 121, stays 120. The Unknown row expects no advice at all.
  const Case cases[] = {
      {{FailureKind::NoConnection}, "Check that this computer is connected to the internet, then try again."},
      {{FailureKind::Proxy}, "Check the proxy settings in Windows' settings, or ask whoever looks after this network."},
      {{FailureKind::Certificate},
       "If this network has a sign-in page, as hotels and caf\u00e9s do, sign in with a browser first; otherwise try "
       "another network."},
      {{FailureKind::Clock}, "In Windows' Date & time settings, turn on \u201cSet time automatically\u201d."},
      {{FailureKind::ServerError}, "The server has a problem of its own: wait a few minutes, then try again."},
      {{FailureKind::SignInPage},
       "This network wants you to sign in first: open a browser, sign in to the network, then try again."},
      {{FailureKind::DiskFull, 300 * 1048576 + 1, 120 * 1048576 + 1048575},
       "Tolva needs 301 MiB on this disk and 120 MiB are free: make room, or choose a folder on another disk, then try "
       "again."},
      {{FailureKind::FolderNotWritable},
       "Choose a folder inside your user folder, which only you can change, then try again."},
      {{FailureKind::DamagedDownload},
       "Part of the download arrived damaged, often through a poor connection or a network filter: try again, or try "
       "another network."},
      {{FailureKind::Unknown}, ""},
  };
  for (const Case& c : cases) {
    FakeRuns runs;
    testing::TempFolder root;
    HeadlessWindow window(make_test_app(RunMode::Install, (root.path() / "Tolva").string(), runs));
    window.app().actions.install = [&](const install::InstallJob& job) -> std::expected<void, text::Failure> {
      // Noted before the failure is returned, so the facts are there when the outcome becomes a
      // status. as_run gives each case the same row and message, so the difference in advice can
      // only come from these facts.
      job.context->note_failure(c.facts);
      return as_run(std::unexpected(message));
    };
    window.frames(2);
    window.press(testing::kEnterKey);
    run_worker(window);
    window.frames(2);
    std::vector<std::string> texts;
    for (const AccessNode& node : accessible_nodes()) {
      if (node.role == AccessRole::Text) texts.push_back(node.name);
    }
    // The whole list is compared, so an empty line of advice or a stray extra text would fail as
    // surely as a wrong one.
    std::vector<std::string> expected = {message};
    if (!c.advice.empty()) expected.push_back(c.advice);
    EXPECT_EQ(texts, expected) << static_cast<int>(c.facts.kind);
    // Try again clears it with the failure.
    window.press(testing::kEnterKey);
    EXPECT_TRUE(window.app().status.advice.empty());
  }
}

// A key held down activates once, whatever the keyboard's repeat rate.
TEST(SetupWindow, AHeldKeyActivatesOnce) {
  FakeRuns runs;
  testing::TempFolder root;
  HeadlessWindow window(make_test_app(RunMode::Install, (root.path() / "Tolva").string(), runs));
  window.frames(2);
  window.click("Add a desktop shortcut");
  // The start must be known: from unticked, one activation ends ticked, and a second would undo
  // it.
  ASSERT_FALSE(window.app().options.desktop_shortcut);
  ImGuiIO& io = ImGui::GetIO();
  // Set directly instead of through press, so that the key stays down over many frames.
  io.KeysDown[testing::kSpaceKey] = true;
  window.frames(90);  // a second and a half, far past the repeat delay
  io.KeysDown[testing::kSpaceKey] = false;
  // One frame after letting go, so the window sees the release and anything it does on a release
  // is counted too.
  window.frame();
  EXPECT_TRUE(window.app().options.desktop_shortcut);
}

// Enter in the folder field settles the text as leaving the field does.
TEST(SetupWindow, EnterInTheFolderFieldResolvesTheText) {
  FakeRuns runs;
  HeadlessWindow window(make_test_app(RunMode::Install, "", runs));
  const bool windows = testing::is_windows_build();
  // Spaces at both ends, a doubled slash and a trailing one: all of them must be gone from the
  // settled text, which on Windows also gets backslashes.
  window.app().options.folder_text = windows ? " C:/Users/me//Tolva/ " : " /home/me//Tolva/ ";
  window.frames(2);
  window.press(testing::kTabKey);  // into the field
  window.frame();
  window.press(testing::kEnterKey);
  EXPECT_EQ(window.app().options.folder_text, windows ? "C:\\Users\\me\\Tolva" : "/home/me/Tolva");
  // Enter belongs to the field while it has focus and must not press the screen's default button
  // as well.
  EXPECT_TRUE(runs.installs.empty());
}

TEST(SetupWindow, FocusLossResolvesTheFolderText) {
  FakeRuns runs;
  HeadlessWindow window(make_test_app(RunMode::Install, "", runs));
  const bool windows = testing::is_windows_build();
  window.app().options.folder_text = windows ? " C:/Users/me//Tolva/ " : " /home/me//Tolva/ ";
  window.frames(2);
  window.press(testing::kTabKey);  // into the field
  // Leaving the field is what settles the text; until then it stays as typed.
  window.press(testing::kTabKey);  // and out again
  EXPECT_EQ(window.app().options.folder_text, windows ? "C:\\Users\\me\\Tolva" : "/home/me/Tolva");

  window.app().options.folder_text = "Apps";
  window.press(testing::kTabKey, true);  // back into the field
  window.frame();  // the field takes keys from the frame after focus arrives
  window.type("x");
  // Read back instead of spelled out, so the check holds whether the "x" replaced the old text or
  // was added to it.
  const std::string typed = window.app().options.folder_text;
  EXPECT_NE(typed.find('x'), std::string::npos);
  window.press(testing::kTabKey);
  // A relative path names no folder: the text stays as typed.
  EXPECT_EQ(window.app().options.folder_text, typed);
}

TEST(SetupWindow, RepairLocksTheFolderRow) {
  testing::TempFolder root;
  FakeRuns runs;
  HeadlessWindow window(make_test_app(RunMode::Repair, root.string(), runs));
  window.frames(2);
  // The focus chain is field, checkbox, button: no "Change…" in between.
  window.press(testing::kTabKey);
  window.frame();
  // The field can still take focus, so its text can be read by keyboard, but typing leaves it
  // unchanged.
  window.type("zzz");
  EXPECT_EQ(window.app().options.folder_text, root.string());
  window.press(testing::kTabKey);
  // Space flipping the option shows that the second Tab came straight to the checkbox; with
  // another button in between it would have landed there.
  window.press(testing::kSpaceKey);
  EXPECT_FALSE(window.app().options.desktop_shortcut);
  window.app().options.folder_text = "Apps";  // the fixed folder wins whatever the text says
  window.click("Repair Tolva");
  run_worker(window);
  // A repair runs through the install action, with the folder the run was started with.
  ASSERT_EQ(runs.installs.size(), 1u);
  EXPECT_EQ(runs.installs[0].install_folder, root.string());
}

TEST(SetupWindow, ChangeTakesThePickedFolderThroughTheFolderRules) {
  if (testing::is_windows_build()) GTEST_SKIP() << "the real picker would wait for a user";
  testing::TempFolder root;
  FakeRuns runs;
  HeadlessWindow window(make_test_app(RunMode::Install, "/somewhere/Tolva", runs));
  window.frames(2);
  // A folder with something in it is needed: the file written next is what makes "busy" unsuitable
  // as an install folder of its own.
  std::filesystem::create_directories(root.path() / "busy");
  { std::ofstream(root.path() / "busy" / "file.txt") << "x"; }
  // The answer has to be set before the click that asks for it. No answer means that the user
  // cancelled, and the old text must survive.
  os::set_folder_picker_answer(std::nullopt);  // cancelled
  window.click("Change…");
  EXPECT_EQ(window.app().options.folder_text, "/somewhere/Tolva");
  os::set_folder_picker_answer((root.path() / "busy").string());
  window.click("Change…");
  // Since the picked folder isn't empty, a "Tolva" folder inside it is proposed, so the program's
  // files don't mix with what is there.
  EXPECT_EQ(window.app().options.folder_text, (root.path() / "busy" / "Tolva").string());
}

TEST(SetupWindowLook, PanelAndPrimaryButtonFollowTheTheme) {
  struct Case {
    Theme theme;
    ImU32 panel;
    ImU32 primary;
  };
  for (const Case c : {Case{Theme::Light, IM_COL32(0xFF, 0xFF, 0xFF, 0xFF), IM_COL32(0x17, 0x3A, 0x33, 0xFF)},
                       Case{Theme::Dark, IM_COL32(0x14, 0x14, 0x18, 0xFF), IM_COL32(0x3A, 0x7A, 0x37, 0xFF)}}) {
    FakeRuns runs;
    HeadlessWindow window(make_test_app(RunMode::Install, "/x/Tolva", runs), c.theme);
    // A pointer over the button could change its fill, and the search by exact colour would then
    // miss it.
    window.move_mouse_away();
    // The draw data belongs to ImGui and is valid until the next frame begins, so all checks on it
    // come before another frame is drawn.
    const ImDrawData& data = window.frame();
    // Finds a part by its fill colour, taking the largest shape painted in it. The panel spans the
    // full width and the lowest 208 pixels, from 432 to 640.
    const auto panel = HeadlessWindow::largest(data, c.panel);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->Min, ImVec2(0, 432));
    EXPECT_EQ(panel->Max, ImVec2(768, 640));
    const auto primary = HeadlessWindow::largest(data, c.primary);
    ASSERT_TRUE(primary);
    const ImRect content = content_rectangle(kWindowSize);
    // The button sits in the bottom right corner of the content area, so only its left edge moves
    // with the length of the label.
    EXPECT_EQ(primary->Max, content.Max);
    EXPECT_EQ(primary->GetHeight(), 36.0f);
    // The label's width plus 36, painted on whole pixels.
    EXPECT_NEAR(primary->GetWidth(), text_width("Install Tolva", kBodyTextSize) + 36.0f, 0.5f);
    EXPECT_EQ(primary->Min.x, std::round(primary->Min.x));
    // White label inside the button.
    bool white_text = false;
    // In the light theme the panel is white too, so colour alone proves nothing; the shape must
    // also lie within the button.
    for (const auto& shape : HeadlessWindow::shapes(data)) {
      white_text |= shape.colour == kWhite && primary->Contains(shape.box);
    }
    EXPECT_TRUE(white_text);
  }
}

// In high contrast the panel and controls take the system's colours, and
// follow the setting as it changes; the scene stays as drawn.
TEST(SetupWindowLook, HighContrastUsesTheSystemColours) {
  // Every colour here is different, even the near-black highlight_text and the black window, so a
  // shape's colour tells which setting it came from.
  const os::HighContrastColours system{.window = 0x000000, .window_text = 0xFFFF00, .highlight = 0x1AEBFF,
                                       .highlight_text = 0x000001, .button_face = 0x101010, .gray_text = 0x3FF23F,
                                       .hotlight = 0x8080FF};
  // Turns 0xRRGGBB into ImGui's packed colour, fully opaque: 0xFFFF00 becomes red FF, green FF,
  // blue 00.
  const auto col = [](std::uint32_t hex) { return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF, 0xFF); };
  FakeRuns runs;
  HeadlessWindow window(make_test_app(RunMode::Install, "/x/Tolva", runs));
  // Set once the window exists, so the test also shows that a running window takes up the change.
  set_high_contrast(system);
  ASSERT_EQ(theme_in_force(), Theme::HighContrast);
  window.move_mouse_away();
  window.press(testing::kTabKey);  // focus on the folder field: a ring in hot-light
  const ImDrawData& data = window.frame();
  const auto panel = HeadlessWindow::largest(data, col(system.window));
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->Min, ImVec2(0, 432));
  const auto primary = HeadlessWindow::largest(data, col(system.highlight));
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->Max, content_rectangle(kWindowSize).Max);
  // Gathered in one pass over the shapes. The search for old colours starts at the panel's top
  // edge, because the scene above it keeps its own.
  bool label = false, body_text = false, focus_ring = false, old_colour = false;
  for (const auto& shape : HeadlessWindow::shapes(data)) {
    label |= shape.colour == col(system.highlight_text) && primary->Contains(shape.box);
    body_text |= shape.colour == col(system.window_text);
    focus_ring |= shape.colour == col(system.hotlight);
    // Below the scene, nothing keeps the theme's own colours.
    old_colour |= shape.box.Min.y >= panel->Min.y &&
                  (shape.colour == kWhite || shape.colour == palette_for(Theme::Light).accent ||
                   shape.colour == palette_for(Theme::Light).text);
  }
  EXPECT_TRUE(label);
  EXPECT_TRUE(body_text);
  EXPECT_TRUE(focus_ring);
  EXPECT_FALSE(old_colour);

  // Switching the setting off brings the light theme back, and also leaves no high contrast behind
  // for the tests that follow.
  set_high_contrast(std::nullopt);
  EXPECT_EQ(theme_in_force(), Theme::Light);
  EXPECT_TRUE(HeadlessWindow::largest(window.frame(), palette_for(Theme::Light).surface));
}

TEST(SetupWindowLook, EmptyButtonContentAndProgressBar) {
  FakeRuns runs;
  HeadlessWindow window(make_test_app(RunMode::Install, "/x/Tolva", runs));
  // The callback draws inside the frame, at a known place, so the button can be picked out by its
  // top left corner.
  const ImDrawData& with_button = window.frame([] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    button("", false);
  });
  bool found = false;
  for (const auto& shape : HeadlessWindow::shapes(with_button)) {
    if (shape.colour == palette().surface && shape.box.Min == ImVec2(100, 100)) {
      // An empty label adds no width, which leaves the fixed 36 by 36: from (100, 100) to (136,
      // 136).
      EXPECT_EQ(shape.box.Max, ImVec2(136, 136));
      found = true;
    }
  }
  EXPECT_TRUE(found);

  const ImRect content = content_rectangle(kWindowSize);
  EXPECT_EQ(content.GetWidth(), 704.0f);
  EXPECT_EQ(content.GetHeight(), 168.0f);

  // Set by hand, so the progress screen appears with no worker behind it and the numbers change
  // only when the test changes them.
  window.app().status.kind = StatusKind::Working;
  auto& progress = window.app().state->progress;
  struct Case {
    std::uint64_t done, in_all;
    float fill_width;
  };
  // The fill is the share of the 704 wide track, but at least 10, the bar's height: 0 of 1000
  // gives 10, 500 of 1000 gives 352 and 1000 of 1000 gives 704. A total of 0, meaning not yet
  // known, must also give 10 and not a division by zero.
  for (const Case c : {Case{0, 0, 10.0f}, Case{0, 1000, 10.0f}, Case{500, 1000, 352.0f}, Case{1000, 1000, 704.0f}}) {
    progress.bytes_in_all = c.in_all;
    progress.bytes_done = c.done;
    const ImDrawData& data = window.frame();
    const auto track = HeadlessWindow::largest(data, palette().line);
    const auto fill = HeadlessWindow::largest(data, palette().accent);
    ASSERT_TRUE(track && fill);
    // From (32, 606) to (736, 616): as wide as the content area and 10 high.
    EXPECT_EQ(track->Min, ImVec2(32, 640 - 20 - 4 - 10));
    EXPECT_EQ(track->Max, ImVec2(736, 640 - 20 - 4));
    EXPECT_EQ(fill->Min, track->Min);
    EXPECT_FLOAT_EQ(fill->GetWidth(), c.fill_width) << c.done << "/" << c.in_all;
  }
}

TEST(SetupWindowLook, LongFailureMessageScrollsAboveTheButtons) {
  FakeRuns runs;
  HeadlessWindow window(make_test_app(RunMode::Install, "/x/Tolva", runs));
  std::string message;
  // Sixty sentences are far more than fit between the panel's top and the buttons, so the text has
  // to scroll.
  for (int i = 0; i < 60; ++i) message += "Couldn't write a rather long path name number " + std::to_string(i) + ". ";
  window.app().status = {StatusKind::Failed, message};
  window.move_mouse_away();
  const ImDrawData& data = window.frame();
  const ImRect content = content_rectangle(kWindowSize);
  // Every draw of muted text is clipped above the button row.
  int muted_draws = 0;
  for (int list = 0; list < data.CmdListsCount; ++list) {
    const ImDrawList& draw = *data.CmdLists[list];
    for (const ImDrawCmd& command : draw.CmdBuffer) {
      bool muted = false;
      // Indices start at the command's IdxOffset and count from its VtxOffset, so both must be
      // added to reach the right vertex. One muted vertex is enough to mark the command.
      for (unsigned i = 0; i < command.ElemCount && !muted; ++i) {
        muted = draw.VtxBuffer[draw.IdxBuffer[command.IdxOffset + i] + command.VtxOffset].col == palette().text_muted;
      }
      if (!muted) continue;
      ++muted_draws;
      // ClipRect holds left, top, right and bottom, so w is the lower edge. It must stay above the
      // 36 high buttons and a gap of 8.
      EXPECT_LE(command.ClipRect.w, content.Max.y - 36 - 8);
    }
  }
  // Without this, a frame that drew no muted text at all would pass the loop unchecked.
  EXPECT_GT(muted_draws, 0);
  const auto try_again = HeadlessWindow::largest(data, palette().accent);
  ASSERT_TRUE(try_again);
  // The long text must not push the button from its corner.
  EXPECT_EQ(try_again->Max, content.Max);
}

TEST(Fonts, CharactersGeistLacksComeFromASystemFont) {
  if (os::fallback_font_files("en").empty()) GTEST_SKIP() << "no system font with other scripts here";
  FakeRuns runs;
  HeadlessWindow window(make_test_app(RunMode::Install, "/x/Tolva", runs));
  // Cyrillic, Greek and Chinese in one path, so that a single rebuild has to cover several
  // scripts.
  window.app().options.folder_text = "C:\\Users\\Юрий\\Αθηνά\\中文\\Tolva";
  window.frame();
  // The first frame only finds out which characters are missing; the glyphs are there after the
  // next one, which is why the flag must be set here and clear below.
  EXPECT_TRUE(fonts_need_rebuild());
  window.frame();
  EXPECT_FALSE(fonts_need_rebuild());
  // Ю, Α and 中, one from each script in the path. The lookup without fallback returns null for a
  // missing glyph where the usual one would hand back a substitute, and both fonts are checked as
  // each has glyphs of its own.
  for (const ImWchar c : {0x042E, 0x0391, 0x4E2D}) {
    EXPECT_NE(body_font()->FindGlyphNoFallback(c), nullptr) << std::hex << c;
    EXPECT_NE(heading_font()->FindGlyphNoFallback(c), nullptr) << std::hex << c;
  }
}

}  // namespace
}  // namespace tolva::ui
