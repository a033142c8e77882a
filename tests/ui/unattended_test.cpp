// Setup without a person at the window: the command line, the outcome of a
// run and its exit code, the passive and silent faces, and the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "download/file_step_failure.hpp"
#include "download/parallel_download.hpp"
#include "install/folder_lock.hpp"
#include "install/install_run.hpp"
#include "install/run_outcome.hpp"
#include "os/environment.hpp"
#include "os/error.hpp"
#include "os/text.hpp"
#include "support/install_fixture.hpp"
#include "support/stand_in.hpp"
#include "support/temp_folder.hpp"
#include "ui/window/app.hpp"
#include "ui/core/run_log.hpp"
#include "ui/core/run_mode.hpp"

namespace tolva::ui {
namespace {

namespace fs = std::filesystem;
using install::Outcome;

std::vector<os::Argument> arguments_of(std::initializer_list<std::u16string_view> list) {
  return {list.begin(), list.end()};
}

struct CommandLineCase {
  std::vector<std::u16string_view> arguments;
  // "help", "bad", or the run: mode, face, folder, shortcut, log
  std::string kind;
  RunMode mode = RunMode::Install;
  Face face = Face::Window;
  std::optional<std::string> folder;
  bool desktop_shortcut = true;
  std::optional<std::string> log;
  std::optional<std::string> language;
};

TEST(CommandLine, SetupsOwnOptions) {
  const std::vector<CommandLineCase> cases = {
      {{}, "run"},
      {{u"--silent"}, "run", RunMode::Install, Face::Silent},
      {{u"--passive"}, "run", RunMode::Install, Face::Passive},
      {{u"--silent", u"--install-dir", u"D:\\Apps", u"--no-desktop-shortcut", u"--log", u"C:\\s.log"},
       "run", RunMode::Install, Face::Silent, "D:\\Apps", false, "C:\\s.log"},
      {{u"--install-dir=D:\\A b", u"--log=x.log"}, "run", RunMode::Install, Face::Window, "D:\\A b", true, "x.log"},
      {{u"--uninstall", u"--silent"}, "run", RunMode::Uninstall, Face::Silent},
      {{u"--silent", u"--uninstall"}, "run", RunMode::Uninstall, Face::Silent},
      {{u"--uninstall", u"--passive", u"--log", u"u.log"}, "run", RunMode::Uninstall, Face::Passive, {}, true, "u.log"},
      {{u"--help"}, "help"},
      {{u"--silent", u"--help"}, "help"},
      {{u"--silent", u"--passive"}, "bad"},
      {{u"--silent", u"--silent"}, "bad"},
      {{u"--silent", u"--quiet"}, "bad"},
      {{u"--silent", u"/S"}, "bad"},
      {{u"--install-dir"}, "bad"},
      {{u"--install-dir="}, "bad"},
      {{u"--log", u""}, "bad"},
      {{u"--silent=yes"}, "bad"},
      {{u"--uninstall", u"--install-dir", u"D:\\Apps"}, "bad"},
      {{u"--uninstall", u"--no-desktop-shortcut"}, "bad"},
      {{u"--uninstall", u"extra"}, "bad"},
      // A switch of another installer must not open a window that waits.
      {{u"/S"}, "bad"},
      {{u"-s"}, "bad"},
      {{u"--Silent"}, "bad"},
      // What isn't an option is still passed over, as it always was.
      {{u"x", u"--silent"}, "run"},
      {{u"--lang", u"de"}, "run", RunMode::Install, Face::Window, {}, true, {}, "de"},
      {{u"--silent", u"--lang=pt_BR"}, "run", RunMode::Install, Face::Silent, {}, true, {}, "pt_BR"},
      {{u"--uninstall", u"--lang", u"zh-Hant-TW"}, "run", RunMode::Uninstall, Face::Window, {}, true, {}, "zh-Hant-TW"},
      {{u"--lang"}, "bad"},
      {{u"--lang", u"de DE"}, "bad"},
      {{u"--lang", u"de--DE"}, "bad"},
      {{u"--lang", u"de-1996"}, "run", RunMode::Install, Face::Window, {}, true, {}, "de-1996"},
      {{u"--lang", u"muchtoolong"}, "bad"},
  };
  const std::string own = testing::is_windows_build() ? "C:\\Downloads\\tolva-setup.exe" : "/tmp/tolva-setup";
  for (const CommandLineCase& c : cases) {
    std::string shown;
    for (const auto argument : c.arguments) shown += os::utf16_to_utf8_lossy(argument) + " ";
    SCOPED_TRACE(shown);
    std::vector<os::Argument> arguments(c.arguments.begin(), c.arguments.end());
    const Behaviour behaviour = choose_behaviour(arguments, own);
    if (c.kind == "help") {
      EXPECT_TRUE(std::holds_alternative<ShowHelp>(behaviour));
    } else if (c.kind == "bad") {
      ASSERT_TRUE(std::holds_alternative<BadCommandLine>(behaviour));
      EXPECT_FALSE(std::get<BadCommandLine>(behaviour).reason.empty());
    } else {
      ASSERT_TRUE(std::holds_alternative<RunStart>(behaviour));
      const RunStart& start = std::get<RunStart>(behaviour);
      EXPECT_EQ(start.mode, c.mode);
      EXPECT_EQ(start.face, c.face);
      EXPECT_EQ(start.chosen_folder, c.folder);
      EXPECT_EQ(start.desktop_shortcut, c.desktop_shortcut);
      EXPECT_EQ(start.log_file, c.log);
      EXPECT_EQ(start.language, c.language);
    }
  }
}

TEST(CommandLine, ReasonsNameWhatWasWrong) {
  const std::string own = testing::is_windows_build() ? "C:\\Downloads\\tolva-setup.exe" : "/tmp/tolva-setup";
  const auto reason = [&](std::initializer_list<std::u16string_view> list) {
    const auto behaviour = choose_behaviour(arguments_of(list), own);
    return std::holds_alternative<BadCommandLine>(behaviour) ? std::get<BadCommandLine>(behaviour).reason : "";
  };
  EXPECT_EQ(reason({u"/S"}), "Setup doesn't know the option /S.");
  EXPECT_EQ(reason({u"--log", u"a", u"--log", u"b"}), "--log was given twice.");
  EXPECT_EQ(reason({u"--silent", u"--install-dir"}), "--install-dir needs a value after it.");
  EXPECT_EQ(reason({u"--passive", u"--silent"}), "--silent and --passive can't be given together.");
  EXPECT_EQ(reason({u"--lang", u"en/GB"}), "--lang needs a language tag such as de or pt-BR: en/GB");
}

// Where the release comes from, as the command line names it, and what
// can't go together.
TEST(CommandLine, SourceOfflineAndLayout) {
  const bool windows = testing::is_windows_build();
  const std::string own = windows ? "C:\\Downloads\\tolva-setup.exe" : "/tmp/tolva-setup";
  const std::u16string folder = windows ? u"E:\\Tolva release\\" : u"/media/stick/Tolva release/";
  const std::string folder_spelled = windows ? "E:\\Tolva release" : "/media/stick/Tolva release";
  const auto start_of = [&](std::initializer_list<std::u16string_view> list) -> std::optional<RunStart> {
    const auto behaviour = choose_behaviour(arguments_of(list), own);
    if (!std::holds_alternative<RunStart>(behaviour)) return std::nullopt;
    return std::get<RunStart>(behaviour);
  };
  const auto reason = [&](std::initializer_list<std::u16string_view> list) {
    const auto behaviour = choose_behaviour(arguments_of(list), own);
    return std::holds_alternative<BadCommandLine>(behaviour) ? std::get<BadCommandLine>(behaviour).reason : "";
  };
  const auto mirror = start_of({u"--silent", u"--source", u"https://mirror.example.test/tolva/"});
  ASSERT_TRUE(mirror);
  EXPECT_EQ(mirror->source, "https://mirror.example.test/tolva");
  EXPECT_FALSE(mirror->offline);
  const auto carried = start_of({u"--source", folder, u"--offline", u"--allow-expired"});
  ASSERT_TRUE(carried);
  EXPECT_EQ(carried->source, folder_spelled);
  EXPECT_TRUE(carried->offline);
  EXPECT_TRUE(carried->allow_expired);
  const auto offline = start_of({u"--offline"});
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->source, std::nullopt);
  const auto layout = start_of({u"--layout", folder});
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->layout_folder, folder_spelled);

  EXPECT_EQ(reason({u"--source", u"http://mirror.example.test"}),
            "--source needs an https:// address or a full folder path: http://mirror.example.test");
  EXPECT_EQ(reason({u"--source", u"release"}), "--source needs an https:// address or a full folder path: release");
  EXPECT_EQ(reason({u"--source", u"https://"}), "--source needs an https:// address or a full folder path: https://");
  EXPECT_EQ(reason({u"--offline", u"--source", u"https://mirror.example.test"}),
            "--offline needs a release folder, not an https:// --source.");
  EXPECT_EQ(reason({u"--allow-expired", u"--source", u"https://mirror.example.test"}),
            "--allow-expired applies to a release folder only; a server's release is never taken past its expiry.");
  EXPECT_EQ(reason({u"--layout", u"copy"}), "--layout needs a full folder path: copy");
  EXPECT_EQ(reason({u"--layout", folder, u"--offline"}),
            "--layout downloads the release, so it can't be given with --offline.");
  EXPECT_EQ(reason({u"--uninstall", u"--source", folder}), "--source can't be given with --uninstall.");
  EXPECT_EQ(reason({u"--uninstall", u"--offline"}), "--offline can't be given with --uninstall.");
}

// The runs' own failures, with the row their makers gave them: the exit code
// comes from the row, whatever the words.
TEST(Outcome, EveryFailureHasItsRowAndCode) {
  using text::Row;
  const std::string disk_full = "Couldn't create C:\\T\\app\\x.partial\\a.bin: " + os::no_room_error().text();
  const std::vector<std::tuple<text::Failure, Outcome, int>> cases = {
      {install::lock_failure({install::FolderLockProblem::Busy}),
       Outcome::FolderBusy, 1618},
      {text::failure(Row::TolvaRunning, std::string(install::kRunningFromFolder)), Outcome::TolvaRunning, 15618},
      {text::failure(Row::Cancelled, std::string(download::kCancelledText)), Outcome::Cancelled, 1602},
      {text::failure(Row::SystemAccount, std::string(install::kSystemAccountText)), Outcome::SystemAccount, 50},
      {download::file_step_failure(text::Text::CouldntCreate, "C:\\T\\app\\x.partial\\a.bin", os::no_room_error()), Outcome::NoRoom, 112},
      {text::failure(Row::Unreachable, "Couldn't reach 127.0.0.1:9: couldn't connect to the server."),
       Outcome::Unreachable, 12029},
      {text::failure(Row::ReleaseRejected, "127.0.0.1:9 offers an older release than the one installed here. Try "
                                           "again later."),
       Outcome::ReleaseRejected, 1620},
      {text::failure(Row::NotInstalled, "C:\\Elsewhere doesn't hold a Tolva install."), Outcome::NotInstalled, 1605},
      {text::failure(Row::BlockedByPolicy, std::string(install::kUpdatesOffText)), Outcome::BlockedByPolicy, 1625},
      {text::failure(Row::Failed, "Tolva can't write to that folder. Pick one you own."), Outcome::Failed, 1603},
      {unexpected_problem(), Outcome::Failed, 1603},
  };
  for (const auto& [failure, outcome, code] : cases) {
    SCOPED_TRACE(failure.english());
    const install::RunResult result = install::RunResult::failed(failure);
    EXPECT_EQ(result.outcome, outcome);
    EXPECT_EQ(result.exit_code(), code);
    EXPECT_EQ(result.message, failure.english());
  }
  EXPECT_EQ(download::file_step_failure(text::Text::CouldntCreate, "C:\\T\\app\\x.partial\\a.bin", os::no_room_error()), disk_full);
  // The step's words are translated; the path and the system's reason stay as they are.
  EXPECT_EQ(download::file_step_failure(text::Text::CouldntCreate, "C:\\T\\app\\x.partial\\a.bin", os::no_room_error())
                .message.in("ja"),
            "C:\\T\\app\\x.partial\\a.bin を作成できませんでした: " + os::no_room_error().text());
  // In another language the words change and the code doesn't.
  const text::Failure unreachable = text::failure(
      Row::Unreachable, text::Text::CouldntReach,
      {text::arg("server", "127.0.0.1:9"), text::arg("reason", "couldn't connect to the server")});
  EXPECT_EQ(unreachable.message.in("de"), "127.0.0.1:9 ist nicht erreichbar: couldn't connect to the server.");
  EXPECT_EQ(unreachable.message.in("ja"), "127.0.0.1:9 に接続できませんでした: couldn't connect to the server。");
  text::set_language("de");
  const install::RunResult in_german = install::RunResult::failed(unreachable);
  const install::RunResult busy_in_german = install::RunResult::failed(install::lock_failure({install::FolderLockProblem::Busy}));
  text::set_language("en");
  EXPECT_EQ(in_german.exit_code(), 12029);
  EXPECT_EQ(in_german.message, "Couldn't reach 127.0.0.1:9: couldn't connect to the server.");  // the log's
  EXPECT_EQ(busy_in_german.exit_code(), 1618);
  EXPECT_EQ(busy_in_german.words.in("de"),
            "Setup arbeitet bereits an diesem Ordner. Schließen Sie das andere Setup-Fenster und versuchen Sie es dann "
            "erneut.");
  // Words that once named another row change nothing: only the maker's row counts.
  EXPECT_EQ(install::RunResult::failed(text::failure(Row::Failed, std::string(install::kFolderBusy))).exit_code(), 1603);
  EXPECT_EQ(install::RunResult::done().exit_code(), 0);
  EXPECT_EQ(install::exit_code(Outcome::BadCommandLine), 1639);
  EXPECT_EQ(install::exit_code(Outcome::WindowFailed), 1);
}

// The faces with runs of a test's own making.
class FaceTest : public ::testing::Test {
 protected:
  App app_for(RunMode mode, Face face, std::function<std::expected<void, text::Failure>()> run) {
    RunStart start{mode, mode == RunMode::Install ? std::string() : folder.string(), face};
    start.chosen_folder = mode == RunMode::Install ? std::optional(folder.string()) : std::nullopt;
    App app = make_app(start, "https://127.0.0.1:9/", std::make_shared<SetupState>());
    app.actions.install = [run](const install::InstallJob&) { return run(); };
    app.actions.uninstall = [run](const install::UninstallJob&) { return run(); };
    app.actions.launch = [this](const std::string&) -> std::expected<void, text::Message> {
      ++launches;
      return {};
    };
    return app;
  }
  // Frames as the window draws them, until the run has been collected.
  static void frames_until_collected(App& app, double now) {
    for (int frame = 0; frame < 2000 && !app.last_result; ++frame) {
      if (app.face == Face::Passive) passive_frame(app, now);
      poll_worker(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(app.last_result) << "the run never ended";
  }

  testing::TempFolder root;
  fs::path folder = root.path() / "Tolva";
  int launches = 0;
};

TEST_F(FaceTest, SilentRunsOnceAndNeverStartsTheApp) {
  int runs = 0;
  App app = app_for(RunMode::Install, Face::Silent, [&]() -> std::expected<void, text::Failure> {
    ++runs;
    return {};
  });
  const install::RunResult result = run_without_window(app);
  EXPECT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(launches, 0);

  App failing = app_for(RunMode::Install, Face::Silent,
                        [] { return std::expected<void, text::Failure>(std::unexpect, install::lock_failure({install::FolderLockProblem::Busy})); });
  const install::RunResult busy = run_without_window(failing);
  EXPECT_EQ(busy.outcome, Outcome::FolderBusy);
  EXPECT_EQ(busy.message, install::kFolderBusy);

  App throwing = app_for(RunMode::Uninstall, Face::Silent, []() -> std::expected<void, text::Failure> {
    throw std::runtime_error("bug");
  });
  const install::RunResult unexpected = run_without_window(throwing);
  EXPECT_EQ(unexpected.exit_code(), 1603);
  EXPECT_EQ(unexpected.message, kUnexpectedProblem);
}

TEST_F(FaceTest, PassiveStartsAtOnceAndClosesWithoutTheApp) {
  App app = app_for(RunMode::Install, Face::Passive, []() -> std::expected<void, text::Failure> { return {}; });
  ASSERT_NO_FATAL_FAILURE(frames_until_collected(app, 0.0));
  EXPECT_TRUE(app.close_requested);
  EXPECT_EQ(launches, 0);
  EXPECT_EQ(window_exit_code(app, std::nullopt), 0);

  App uninstall = app_for(RunMode::Uninstall, Face::Passive, []() -> std::expected<void, text::Failure> { return {}; });
  ASSERT_NO_FATAL_FAILURE(frames_until_collected(uninstall, 0.0));
  passive_frame(uninstall, 0.1);
  EXPECT_TRUE(uninstall.close_requested);
}

TEST_F(FaceTest, PassiveShowsAFailureForAWhileThenCloses) {
  App app = app_for(RunMode::Install, Face::Passive, [] {
    return std::expected<void, text::Failure>(std::unexpect,
                                             text::failure(text::Row::TolvaRunning, std::string(install::kRunningFromFolder)));
  });
  ASSERT_NO_FATAL_FAILURE(frames_until_collected(app, 10.0));
  EXPECT_EQ(app.status.kind, StatusKind::Failed);
  passive_frame(app, 10.0);
  passive_frame(app, 10.0 + kPassiveFailureSeconds - 0.1);
  EXPECT_FALSE(app.close_requested);
  passive_frame(app, 10.0 + kPassiveFailureSeconds);
  EXPECT_TRUE(app.close_requested);
  EXPECT_EQ(window_exit_code(app, std::nullopt), 15618);
}

TEST_F(FaceTest, TheWindowsExitCodeIsItsLastRuns) {
  // Closed before anything ran: cancelled.
  App idle = app_for(RunMode::Install, Face::Window, []() -> std::expected<void, text::Failure> { return {}; });
  EXPECT_EQ(window_exit_code(idle, std::nullopt), 1602);

  // Closed on the failure screen: that failure.
  App failed = app_for(RunMode::Install, Face::Window, [] {
    return std::expected<void, text::Failure>(std::unexpect,
                                             text::failure(text::Row::Unreachable, "Couldn't reach 127.0.0.1:9: no route."));
  });
  ASSERT_TRUE(start_run(failed));
  ASSERT_NO_FATAL_FAILURE(frames_until_collected(failed, 0.0));
  EXPECT_EQ(failed.status.kind, StatusKind::Failed);
  EXPECT_EQ(window_exit_code(failed, std::nullopt), 12029);

  // A success in the window starts the app, and ends with 0.
  App done = app_for(RunMode::Install, Face::Window, []() -> std::expected<void, text::Failure> { return {}; });
  ASSERT_TRUE(start_run(done));
  ASSERT_NO_FATAL_FAILURE(frames_until_collected(done, 0.0));
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(window_exit_code(done, std::nullopt), 0);

  // Closed while a run went on: how that run ended, which wind_down waited for.
  // A run the close stopped was cancelled, in whatever words its step said so.
  for (const text::Failure& stopped :
       {text::failure(text::Row::Cancelled, std::string(download::kCancelledText)),
        text::failure(text::Row::Unreachable, "Couldn't download Tolva: the request was stopped.")}) {
    EXPECT_EQ(window_exit_code(idle, WorkerOutcome{std::unexpected(stopped)}), 1602) << stopped;
    EXPECT_EQ(window_result(idle, WorkerOutcome{std::unexpected(stopped)}).message, stopped.english());
  }
  // One that ended well despite the close (it was past the download) did its work.
  EXPECT_EQ(window_exit_code(failed, WorkerOutcome{}), 0);
}

TEST_F(FaceTest, TheSystemAccountIsRefusedInEveryFace) {
  os::set_environment_variable("TOLVA_TEST_OWN_ACCOUNT", "S-1-5-18");
  int runs = 0;
  const auto run = [&]() -> std::expected<void, text::Failure> {
    ++runs;
    return {};
  };
  App silent = app_for(RunMode::Install, Face::Silent, run);
  const install::RunResult refused = run_without_window(silent);
  App window = app_for(RunMode::Uninstall, Face::Window, run);
  const bool started = start_run(window);
  os::set_environment_variable("TOLVA_TEST_OWN_ACCOUNT", std::nullopt);

  EXPECT_EQ(refused.outcome, Outcome::SystemAccount);
  EXPECT_EQ(refused.exit_code(), 50);
  EXPECT_FALSE(started);
  EXPECT_EQ(window.status.message, install::kSystemAccountText);
  EXPECT_EQ(window_exit_code(window, std::nullopt), 50);
  EXPECT_EQ(runs, 0);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RunLog, LinesWithTheirTimeAndNoProxyPassword) {
  testing::TempFolder root;
  os::set_environment_variable("HTTPS_PROXY", "http://deploy:s3cr%40t-pw@127.0.0.1:3128");
  auto log = RunLog::open((root.path() / "setup.log").string());
  os::set_environment_variable("HTTPS_PROXY", std::nullopt);
  ASSERT_TRUE(log) << log.error();
  (*log)->line("Couldn't reach 127.0.0.1: proxy http://deploy:s3cr%40t-pw@127.0.0.1:3128 said s3cr@t-pw\nno");
  (*log)->line("outcome: done");
  const std::string text = read_text(root.path() / "setup.log");
  EXPECT_EQ(text.find("s3cr"), std::string::npos) << text;
  EXPECT_NE(text.find("proxy http://[hidden]@127.0.0.1:3128 said [hidden] no\r\n"), std::string::npos) << text;
  // Two lines, each "YYYY-MM-DD HH:MM:SS.mmmZ text".
  const std::size_t second = text.find("\r\n") + 2;
  EXPECT_EQ(text.substr(second + 24), " outcome: done\r\n");
  EXPECT_EQ(text[10], ' ');
  EXPECT_EQ(text[23], 'Z');

  const auto refused = RunLog::open((root.path() / "missing" / "setup.log").string());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Couldn't write the log ")) << refused.error();
}

TEST(RunLog, StrikesEverySecretLongestFirst) {
  const std::vector<std::string> secrets = {"user:pw", "pw"};
  EXPECT_EQ(strike_out("a user:pw b pw pwpw", secrets), "a [hidden] b [hidden] [hidden][hidden]");
  EXPECT_EQ(strike_out("nothing", {}), "nothing");
}

// A silent install for real, from the test release server: the build in
// place, the entry with its quiet uninstall command, and no app started.
class SilentInstallTest : public testing::InstallTest {};

TEST_F(SilentInstallTest, InstallsAndRegistersWithoutTheApp) {
  tools::Published published;
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "the app"}, {"data.txt", "data"}}, "3.1.4", &published));
  RunStart start{RunMode::Install, {}, Face::Silent};
  start.chosen_folder = folder();
  start.desktop_shortcut = false;
  App app = make_app(start, server.base_url(), state);
  int launches = 0;
  app.actions.launch = [&](const std::string&) -> std::expected<void, text::Message> {
    ++launches;
    return {};
  };
  const install::RunResult result = run_without_window(app);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(launches, 0);
  EXPECT_EQ(testing::read_file(folder_path() / "current"), published.build + "\n");
  const auto key = os::RegistryKey::open(std::string(install::kUninstallKey), false);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->get_string("DisplayVersion"), "3.1.4");
  const std::string root_exe = os::join_path(folder(), "Tolva.exe");
  EXPECT_EQ(key->get_string("QuietUninstallString"), "\"" + root_exe + "\" --uninstall --silent");
  // The run made them on its own thread; this one reads them through COM too.
  os::initialize_com();
  EXPECT_FALSE(os::load_shortcut(shortcut_in(os::KnownFolder::Desktop)));
  EXPECT_TRUE(os::load_shortcut(shortcut_in(os::KnownFolder::Programs)));
}

// A downloaded Setup uninstalls the install Windows knows of; an install's
// own Tolva.exe, its own folder.
TEST_F(SilentInstallTest, UninstallFromADownloadFindsTheRegisteredInstall) {
  const std::vector<os::Argument> arguments = {u"--uninstall", u"--silent"};
  const std::string downloaded = os::join_path((root.path() / "Downloads").string(), "tolva-setup.exe");
  const auto without = choose_behaviour(arguments, downloaded);
  ASSERT_TRUE(std::holds_alternative<RunStart>(without));
  EXPECT_EQ(std::get<RunStart>(without).install_folder, (root.path() / "Downloads").string());

  auto key = os::RegistryKey::create(std::string(install::kUninstallKey));
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->set_string("InstallLocation", folder()));
  const auto with = choose_behaviour(arguments, downloaded);
  ASSERT_TRUE(std::holds_alternative<RunStart>(with));
  EXPECT_EQ(std::get<RunStart>(with).mode, RunMode::Uninstall);
  EXPECT_EQ(std::get<RunStart>(with).face, Face::Silent);
  EXPECT_EQ(std::get<RunStart>(with).install_folder, folder());

  const std::string elsewhere = (root.path() / "Elsewhere").string();
  const auto own = choose_behaviour(arguments, os::join_path(elsewhere, "Tolva.exe"));
  ASSERT_TRUE(std::holds_alternative<RunStart>(own));
  EXPECT_EQ(std::get<RunStart>(own).install_folder, elsewhere);
}

// The log of a run that had to try again names each retry and its cause.
TEST_F(SilentInstallTest, TheLogNamesEachRetry) {
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", "the app"}}, "3.1.5"));
  server.add_rule({{"path", "/downloads/rollout.json"}, {"action", "status"}, {"code", 503}, {"times", 1}});
  const std::string log_path = (root.path() / "setup.log").string();
  auto log = RunLog::open(log_path);
  ASSERT_TRUE(log) << log.error();
  state->log = *log;
  RunStart start{RunMode::Install, {}, Face::Silent};
  start.chosen_folder = folder();
  App app = make_app(start, server.base_url(), state);
  const install::RunResult result = run_without_window(app);
  ASSERT_TRUE(result.ok()) << result.message;
  const std::string text = testing::read_file(log_path);
  EXPECT_NE(text.find(" attempt 1 at " + server.base_url() + "/downloads/rollout.json failed ("), std::string::npos)
      << text;
  EXPECT_NE(text.find(" live release: Tolva 3.1.5, build "), std::string::npos) << text;
}

}  // namespace
}  // namespace tolva::ui
