// The release looked for while the welcome screen waits for its button,
// against the test server: found before anybody asks, taken by the install
// without asking again, its failure told only once the button is pressed
// and then as the install tells it, and stopped at once by a closing window.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "download/sha256.hpp"
#include "install/early_release.hpp"
#include "list/build_manifest.hpp"
#include "publisher/publisher.hpp"
#include "support/headless_window.hpp"
#include "support/install_fixture.hpp"
#include "support/waiting.hpp"
#include "ui/access/access_model.hpp"
#include "ui/window/controls.hpp"
#include "ui/core/wind_down.hpp"
#include "os/account.hpp"

namespace tolva::testing {
namespace {

namespace fs = std::filesystem;
using Result = std::expected<void, std::string>;
using LaunchResult = std::expected<void, text::Message>;

const fs::path kCerts = TOLVA_TEST_CERTS_DIR;
constexpr std::string_view kPointer = "/downloads/rollout.json";
const std::string kContent = "the early build of Tolva";

ImVec2 install_button() {
  const ImRect content = ui::content_rectangle(ImVec2(ui::kWindowWidth, ui::kWindowHeight));
  const float width = ui::text_width("Install Tolva", ui::kBodyTextSize) + ui::kButtonPadding;
  return ImVec2(content.Max.x - width / 2, content.Max.y - ui::kControlHeight / 2);
}

const ui::AccessNode* node_named(std::string_view prefix) {
  for (const ui::AccessNode& node : ui::accessible_nodes()) {
    if (node.name.starts_with(prefix)) return &node;
  }
  return nullptr;
}

class EarlyRelease : public InstallTest {
 protected:
  // The window face of a fresh install into folder(), with the real runs
  // but a launch that only counts.
  ui::App window_app(std::string base_url, bool early = true) {
    ui::App app = ui::make_app(ui::RunStart{ui::RunMode::Install, {}}, std::move(base_url), state);
    app.options.folder_text = folder();
    app.actions.launch = [this](const std::string&) -> LaunchResult {
      ++launches;
      return {};
    };
    if (early) app.actions.early_release = install::start_early_release;
    return app;
  }
  std::string manifest() const { return list::manifest_url("", published.build); }
  std::string piece() const {
    return "/downloads/chunks/" + download::sha256_hex(std::span(kContent.data(), kContent.size())) + ".gz";
  }
  void publish_one() { ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", kContent}}, "1.4.2", &published)); }

  // Frames until the run has ended.
  static void run_to_end(HeadlessWindow& window) {
    ASSERT_TRUE(wait_until([&] {
      window.frame();
      return window.app().status.kind != ui::StatusKind::Working || window.app().close_requested;
    })) << "the run did not end";
  }

  tools::Published published;
  int launches = 0;
};

TEST_F(EarlyRelease, IsFoundWhileTheWelcomeScreenWaitsAndTheButtonStartsThePiecesAtOnce) {
  ASSERT_NO_FATAL_FAILURE(publish_one());
  HeadlessWindow window(window_app(server.base_url()));
  window.frame();
  // The pointer, its file list and nothing else, before any click.
  ASSERT_TRUE(wait_until([&] { return state->early && state->early->ended(); }));
  EXPECT_EQ(server.count(kPointer), 1);
  EXPECT_EQ(server.count(manifest()), 1);
  EXPECT_EQ(server.count(piece()), 0);
  EXPECT_FALSE(fs::exists(folder_path())) << "nothing is written before the button";
  window.frames(2);
  EXPECT_EQ(window.app().status.kind, ui::StatusKind::Idle);
  // Shown beside the button, and in what assistive technology reads.
  const ui::AccessNode* line = node_named("Tolva 1.4.2, ");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->name, "Tolva 1.4.2, 0.0 MB to download");
  EXPECT_TRUE(line->live) << "read out when it comes";
  const ui::AccessNode* button = node_named("Install Tolva");
  ASSERT_TRUE(button);
  EXPECT_LE(line->rect.Max.x, button->rect.Min.x);

  window.click(install_button());
  ASSERT_NO_FATAL_FAILURE(run_to_end(window));
  EXPECT_TRUE(window.app().close_requested) << window.app().status.message;
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(server.count(kPointer), 1) << "the pointer was fetched again";
  EXPECT_EQ(server.count(manifest()), 1) << "the file list was fetched again";
  EXPECT_EQ(server.count(piece()), 1);
  EXPECT_EQ(read_file(folder_path() / "app" / published.build / "Tolva.exe"), kContent);
  // Taken once: the line goes, and a later run would look again.
  EXPECT_FALSE(state->early->summary());
}

// A failure before the button shows nothing; pressing it then ends as the
// same run without the early look ends: message, advice and exit code.
TEST_F(EarlyRelease, AFailureShowsNothingUntilTheButtonThenWhatTheInstallShows) {
  const std::vector<std::string> test_key = {read_file(kCerts / "release-signing.pub.pem")};
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string base_url;
    bool signed_release = false;
  };
  const Case cases[] = {
      {"the server answers 503", [&] { server.add_rule({{"path", kPointer}, {"action", "status"}, {"code", 503},
                                                        {"times", 100}}); },
       server.base_url()},
      {"the pointer's signature is bad",
       [&] { write_file(fs::path(server.served_folder()) / "downloads/rollout.json.sig", "garbage\n"); },
       server.base_url(), true},
      {"the server drops every connection",
       [&] { server.add_rule({{"path", kPointer}, {"action", "close"}, {"times", 100}}); }, server.base_url()},
      {"the file list is missing", [&] { server.add_rule({{"path", manifest()}, {"action", "status"}, {"code", 404},
                                                          {"times", 100}}); },
       server.base_url()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Seen {
      std::string message;
      std::string advice;
      int exit_code = 0;
    };
    std::vector<Seen> seen;
    for (const bool early : {true, false}) {
      server.reset();
      if (c.signed_release) {
        TempFolder build;
        write_file(build.path() / "Tolva.exe", kContent);
        ASSERT_TRUE(tools::publish_release({build.path(), server.served_folder(), "1.4.3",
                                            tools::kPublishedPieceSize, {kCerts / "release-signing"}}));
      } else {
        ASSERT_NO_FATAL_FAILURE(publish_one());
      }
      c.arrange();
      state = std::make_shared<ui::SetupState>();
      ui::App app = window_app(c.base_url, early);
      if (c.signed_release) app.release_keys = test_key;
      HeadlessWindow window(std::move(app));
      window.frame();
      if (early) {
        ASSERT_TRUE(state->early);
        ASSERT_TRUE(wait_until([&] { return state->early->ended(); }));
        window.frames(2);
        EXPECT_EQ(window.app().status.kind, ui::StatusKind::Idle);
        EXPECT_FALSE(node_named("Tolva 1.4")) << "a release that failed is not shown";
        EXPECT_FALSE(node_named("Couldn't")) << "a failure before the button is not shown";
        EXPECT_FALSE(node_named(c.name.substr(0, 3)));
      }
      window.click(install_button());
      ASSERT_NO_FATAL_FAILURE(run_to_end(window));
      ASSERT_EQ(window.app().status.kind, ui::StatusKind::Failed);
      seen.push_back({window.app().status.message, window.app().status.advice,
                      ui::window_exit_code(window.app(), std::nullopt)});
    }
    EXPECT_EQ(seen[0].message, seen[1].message);
    EXPECT_EQ(seen[0].advice, seen[1].advice);
    EXPECT_EQ(seen[0].exit_code, seen[1].exit_code);
    EXPECT_NE(seen[0].exit_code, 0);
  }
}

// Pressed while the early look is still on its way: the install waits for
// it rather than asking again.
TEST_F(EarlyRelease, TheButtonPressedDuringTheLookWaitsForIt) {
  ASSERT_NO_FATAL_FAILURE(publish_one());
  server.add_rule({{"path", kPointer}, {"action", "stall_headers"}, {"seconds", 2}, {"times", 1}});
  HeadlessWindow window(window_app(server.base_url()));
  window.frame();
  ASSERT_TRUE(wait_until([&] { return server.count(kPointer) >= 1; }));
  ASSERT_FALSE(state->early->ended());
  window.click(install_button());
  ASSERT_NO_FATAL_FAILURE(run_to_end(window));
  EXPECT_TRUE(window.app().close_requested) << window.app().status.message;
  // The stalled attempt and the early look's retry; none of the install's.
  EXPECT_EQ(server.count(kPointer), 2);
  EXPECT_GE(state->retries.load(), 1u) << "the window hears the retry of the look it waits for";
  EXPECT_EQ(server.count(manifest()), 1);
  EXPECT_EQ(server.count(piece()), 1);
}

// A release found longer ago than the install takes one: the screen stops
// naming it, and the button asks again.
TEST_F(EarlyRelease, AReleaseFoundTooLongAgoIsAskedForAgain) {
  ASSERT_NO_FATAL_FAILURE(publish_one());
  ui::App app = window_app(server.base_url());
  app.actions.early_release = [](install::InstallJob job, std::function<void(std::string_view)> log) {
    return std::make_shared<install::EarlyRelease>(std::move(job), std::move(log), std::chrono::seconds(0));
  };
  HeadlessWindow window(std::move(app));
  window.frame();
  ASSERT_TRUE(wait_until([&] { return state->early->ended(); }));
  ASSERT_EQ(server.count(kPointer), 1);
  window.frames(2);
  EXPECT_FALSE(node_named("Tolva 1.4.2, "));
  window.click(install_button());
  ASSERT_NO_FATAL_FAILURE(run_to_end(window));
  EXPECT_TRUE(window.app().close_requested) << window.app().status.message;
  EXPECT_EQ(server.count(kPointer), 2);
  EXPECT_EQ(server.count(manifest()), 2);
}

// A look the button waited for that then failed is the install's own
// asking: its failure is told as the install's, and nothing is asked again.
TEST_F(EarlyRelease, AFailedLookTheButtonWaitedForIsTheInstallsOwn) {
  ASSERT_NO_FATAL_FAILURE(publish_one());
  std::vector<std::pair<std::string, std::string>> seen;
  for (const bool early : {true, false}) {
    server.reset();
    server.add_rule({{"path", kPointer}, {"action", "stall_headers"}, {"seconds", 1}, {"times", 3}});
    state = std::make_shared<ui::SetupState>();
    HeadlessWindow window(window_app(server.base_url(), early));
    window.frame();
    if (early) {
      ASSERT_TRUE(wait_until([&] { return server.count(kPointer) >= 1; }));
      ASSERT_FALSE(state->early->ended());
    }
    window.click(install_button());
    ASSERT_NO_FATAL_FAILURE(run_to_end(window));
    ASSERT_EQ(window.app().status.kind, ui::StatusKind::Failed);
    EXPECT_EQ(server.count(kPointer), 3);
    seen.emplace_back(window.app().status.message, window.app().status.advice);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

// The window closed while the look waits on a server that doesn't answer:
// Setup ends at once, not when the server's time runs out.
TEST_F(EarlyRelease, ClosingTheWindowStopsTheLookAtOnce) {
  ASSERT_NO_FATAL_FAILURE(publish_one());
  server.add_rule({{"path", kPointer}, {"action", "stall_headers"}, {"seconds", 60}, {"times", 1}});
  HeadlessWindow window(window_app(server.base_url()));
  window.frame();
  ASSERT_TRUE(wait_until([&] { return server.count(kPointer) >= 1; }));
  const auto closed = std::chrono::steady_clock::now();
  const std::optional<ui::WorkerOutcome> still_running = ui::wind_down_state(*state);
  EXPECT_LT(std::chrono::steady_clock::now() - closed, kCancelAllowance);
  EXPECT_FALSE(still_running);
  EXPECT_TRUE(state->early->ended());
  EXPECT_EQ(ui::window_result(window.app(), still_running).outcome, install::Outcome::Cancelled);
  EXPECT_FALSE(fs::exists(folder_path()));
}

// A release folder, offline: found early from the folder, installed from it,
// the server never asked.
TEST_F(EarlyRelease, AReleaseFolderIsFoundEarlyOffline) {
  TempFolder release;
  TempFolder build;
  write_file(build.path() / "Tolva.exe", kContent);
  ASSERT_TRUE(tools::publish_release({build.path(), release.path(), "2.0.0"}));
  ui::App app = window_app(release.path().string());
  app.offline = true;
  HeadlessWindow window(std::move(app));
  window.frame();
  ASSERT_TRUE(wait_until([&] { return state->early->ended(); }));
  window.frames(2);
  EXPECT_TRUE(node_named("Tolva 2.0.0, 0.0 MB to download"));
  window.click(install_button());
  ASSERT_NO_FATAL_FAILURE(run_to_end(window));
  EXPECT_TRUE(window.app().close_requested) << window.app().status.message;
  EXPECT_EQ(read_file(folder_path() / "current").substr(0, 40).size(), 40u);
  EXPECT_EQ(server.count(kPointer), 0);
}

// Only a window with a person at it looks early: never the unattended
// faces, the app's update, an uninstall or another account's Setup.
TEST_F(EarlyRelease, OnlyTheWindowsInstallAndRepairLookEarly) {
  ASSERT_NO_FATAL_FAILURE(publish_one());
  struct Case {
    std::string name;
    std::function<void(ui::App&)> arrange;
    bool looks;
  };
  const Case cases[] = {
      {"install", [](ui::App&) {}, true},
      {"repair", [&](ui::App& app) { app.mode = ui::RunMode::Repair; app.options.fixed_folder = folder(); }, true},
      {"uninstall", [&](ui::App& app) { app.mode = ui::RunMode::Uninstall; app.options.fixed_folder = folder(); },
       false},
      {"passive", [](ui::App& app) { app.face = ui::Face::Passive; }, false},
      {"silent", [](ui::App& app) { app.face = ui::Face::Silent; }, false},
      {"the app's update", [](ui::App& app) { app.app_update = true; }, false},
      {"another account", [](ui::App& app) { app.other_account = os::OtherAccount{"Administrator", "ada"}; },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = std::make_shared<ui::SetupState>();
    ui::App app = window_app(server.base_url());
    c.arrange(app);
    ui::begin_early_release(app);
    ui::begin_early_release(app);
    EXPECT_EQ(static_cast<bool>(state->early), c.looks);
    if (state->early) {
      ASSERT_TRUE(wait_until([&] { return state->early->ended(); }));
      EXPECT_TRUE(state->early->summary());
    }
  }
  EXPECT_EQ(server.count(kPointer), 2) << "once for each window that looks, and once only";
}

}  // namespace
}  // namespace tolva::testing
