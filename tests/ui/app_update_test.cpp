// The app keeping itself current through Tolva.exe of its install: the
// check's answer, the update applied while the app runs from its build, the
// administrator's word, and the restart once the app has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "install/current_file.hpp"
#include "install/folder_lock.hpp"
#include "install/install_location.hpp"
#include "install/registration.hpp"
#include "install/registration_record.hpp"
#include "install/update_check.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "support/install_fixture.hpp"
#include "support/stand_in.hpp"
#include "ui/window/app.hpp"
#include "ui/core/launcher.hpp"
#include "ui/core/run_mode.hpp"

namespace tolva::ui {
namespace {

namespace fs = std::filesystem;
using install::Outcome;
using testing::read_file;

// The two builds share no file content: Tolva.exe has other words, and data.bin has both another
// letter and another length (5000 against 7000 bytes), so a file carried over from the wrong build
// shows in a comparison. Tests pick data.bin by its place, index 1, so keep the order.
const std::vector<std::pair<std::string, std::string>> kBuildA = {{"Tolva.exe", "the app, first build"},
                                                                  {"data.bin", std::string(5000, 'a')}};
const std::vector<std::pair<std::string, std::string>> kBuildB = {{"Tolva.exe", "the app, second build"},
                                                                  {"data.bin", std::string(7000, 'b')}};

// Every file under a folder, by its path inside it, with its bytes.
std::map<std::string, std::string> files_of(const fs::path& folder) {
  // A map keeps its keys sorted, so two snapshots compare with == whatever order the folder was
  // walked in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Only regular files are taken, so an empty folder that comes or goes doesn't show in a
    // comparison. The generic form spells nested paths with forward slashes.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = read_file(entry.path());
  }
  return files;
}

// Waits up to a minute for a file to appear.
bool appears(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!fs::exists(path)) {
    // The deadline is looked at only after the file was found missing, so a file that appears
    // during the last sleep still counts.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class AppUpdateTest : public testing::InstallTest {
 protected:
  std::expected<void, text::Failure> update() {
    install::InstallJob job{folder(), server.base_url(), true, state};
    // The run goes through the same run_install as an install does; this flag is what marks the
    // job as the app's own update.
    job.app_update = true;
    return install::run_install(job);
  }

  // The names directly under "app", sorted because a directory iterator promises no order.
  // Whatever a run leaves behind there shows up too, so comparing the whole list also proves that
  // nothing but the expected builds remains.
  std::vector<std::string> app_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_path() / "app")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path program_of(const std::string& build) const { return folder_path() / "app" / build / "Tolva.exe"; }

  // The stand-in as the app of this build, started as the launcher starts
  // it, reading data.bin, which it keeps open until it is let go.
  std::uint32_t start_app(const std::string& build) {
    // This overwrites the program the install put there. A snapshot meant to prove that the
    // running build stays untouched must therefore be taken after start_app, not before it.
    const fs::path program = program_of(build);
    testing::place_stand_in(program, "open data.bin\nhold 300");
    // The script names data.bin without a folder, so the process is started in the build's own
    // folder, where that file lies.
    const auto pid = os::start_process(
        os::ChildProgram{.program = program.string(), .working_folder = program.parent_path().string()});
    EXPECT_TRUE(pid) << pid.error().text();
    // Without this wait the update could run before data.bin is held open, and the test would no
    // longer show an update beside a running app. The ".opened" file lies in the build's folder,
    // so later snapshots contain it as well.
    EXPECT_TRUE(appears(program.string() + ".opened")) << "the app never opened its data";
    // A failed start gives 0. The checks above are EXPECT because gtest's ASSERT macros return
    // without a value and can't stand in a function that returns one.
    return pid.value_or(0);
  }

  static void end_app(testing::HeldStandIn& held, std::uint32_t pid) {
    held.release();
    os::wait_for_process_exit(pid, std::chrono::minutes(1));
  }
};

TEST_F(AppUpdateTest, TheRunningBuildStaysUntouchedAndTheNextLaunchStartsTheNewOne) {
  tools::Published a;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildA, "1.0.0", &a));
  ASSERT_TRUE(install());
  const std::uint32_t app = start_app(a.build);
  testing::HeldStandIn held(program_of(a.build));
  const auto before = files_of(folder_path() / "app" / a.build);
  tools::Published b;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildB, "1.1.0", &b));

  const auto updated = update();
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(install::read_current_build_id(folder()), b.build);
  // Which of the two build ids sorts first isn't known beforehand, so min and max put the expected
  // pair in the sorted order app_entries gives.
  EXPECT_EQ(app_entries(), (std::vector<std::string>{std::min(a.build, b.build), std::max(a.build, b.build)}));
  EXPECT_EQ(files_of(folder_path() / "app" / a.build), before) << "the running build changed";
  EXPECT_EQ(read_file(folder_path() / "app" / b.build / "data.bin"), kBuildB[1].second);
  const install::RegistrationRecord registered = install::read_registration(folder());
  EXPECT_EQ(registered.version, "1.1.0");
  EXPECT_TRUE(registered.start_menu_shortcut);

  // The next launch, the app's own restart among them, starts the new build.
  testing::place_stand_in(program_of(b.build));
  const std::vector<os::Argument> arguments = {u"--from-the-app"};
  // The call names only the install folder, not a build. The record is then looked for beside the
  // new build's program, which proves that the current build was the one chosen.
  ASSERT_TRUE(launch_current_build(folder(), arguments));
  const auto record = testing::wait_for_stand_in(program_of(b.build));
  EXPECT_EQ(record.arguments, std::vector<std::string>{"--from-the-app"});

  // Once the app has ended, a later update, with nothing new to fetch,
  // retires the build it ran from.
  end_app(held, app);
  // Clears the request counts. The first update had to fetch this build, so without the reset the
  // check for zero requests below would count those as well.
  server.reset();
  ASSERT_TRUE(update());
  EXPECT_EQ(app_entries(), std::vector<std::string>{b.build});
  EXPECT_EQ(install::read_current_build_id(folder()), b.build);
  // Only the build's file list is held to zero here; the check makes no claim about the pointer,
  // which a run may ask for to learn that it is up to date.
  EXPECT_EQ(server.count("/downloads/builds/" + b.build + "/files-win-x64.json"), 0) << "up to date fetches nothing";
}

// The desktop as the user left it: a shortcut they deleted doesn't come back.
TEST_F(AppUpdateTest, TheDesktopShortcutStaysAsTheUserLeftIt) {
  ASSERT_NO_FATAL_FAILURE(publish(kBuildA, "1.0.0"));
  ASSERT_TRUE(install(/*desktop=*/true));
  // Plays the user deleting the shortcut, after an install that was asked to place one.
  fs::remove(shortcut_in(os::KnownFolder::Desktop));
  ASSERT_NO_FATAL_FAILURE(publish(kBuildB, "1.1.0"));
  ASSERT_TRUE(update());
  EXPECT_FALSE(fs::exists(shortcut_in(os::KnownFolder::Desktop)));
  // The Start menu shortcut is still expected, so the missing one on the desktop is the user's
  // choice kept and not shortcuts being dropped altogether.
  EXPECT_TRUE(fs::exists(shortcut_in(os::KnownFolder::Programs)));
}

// One run at a time on the folder: an update that meets the lock another
// run holds (an install, a second update) is "busy" and changes nothing.
TEST_F(AppUpdateTest, AnotherRunOnTheFolderIsBusy) {
  tools::Published a;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildA, "1.0.0", &a));
  ASSERT_TRUE(install());
  ASSERT_NO_FATAL_FAILURE(publish(kBuildB, "1.1.0"));
  {
    // The test itself plays the other run. The lock lasts as long as this object, so the inner
    // block's closing brace gives it up.
    auto held = install::lock_install_folder(folder());
    ASSERT_TRUE(held);
    const auto result = update();
    ASSERT_FALSE(result);
    // The failure is turned into a RunResult to check the number a caller of the program would
    // see, not just that the update failed.
    EXPECT_EQ(install::RunResult::failed(result.error()).exit_code(), 1618);
    EXPECT_EQ(install::read_current_build_id(folder()), a.build);
  }
  // The same update goes through once the lock is gone, so the refused run left nothing behind
  // that blocks the next one.
  ASSERT_TRUE(update());
}

// A pointer older than the one installed is refused as an install refuses it.
TEST_F(AppUpdateTest, ABuildBelowTheFloorIsRefused) {
  tools::Published a;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildA, "1.0.0", &a));
  const fs::path pointer = fs::path(server.served_folder()) / "downloads";
  const fs::path saved = root.path() / "first-release";
  // Must come before the second publish, while the folder still holds the first release alone.
  fs::copy(pointer, saved, fs::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(publish(kBuildB, "1.1.0"));
  // Installs the second release, as both are published by now. That makes the saved first release
  // the older one.
  ASSERT_TRUE(install());
  const std::string installed = *install::read_current_build_id(folder());
  // The first release's pointer, served again.
  for (const auto& entry : fs::directory_iterator(saved)) {
    // Only files directly in the folder are put back; subfolders stay as the second publish left
    // them. copy_file reports an error when its target exists unless it is told to overwrite.
    if (entry.is_regular_file()) fs::copy_file(entry.path(), pointer / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  const auto result = update();
  ASSERT_FALSE(result);
  EXPECT_EQ(install::outcome_of(result.error().row), Outcome::ReleaseRejected) << result.error();
  EXPECT_EQ(install::read_current_build_id(folder()), installed);
  // The check has to refuse the old pointer just as the update does, or the app would be offered
  // an update that can't be applied.
  const auto check = install::check_for_update(folder(), server.base_url(), os::UpdatePolicy::Automatic);
  EXPECT_EQ(check.result.outcome, Outcome::ReleaseRejected);
  EXPECT_FALSE(check.update_available());
}

// One situation and the line expected for it: the policy, the pointer served and whether the
// server answers go in, and the remaining fields are compared with the JSON.
struct CheckCase {
  std::string name;
  os::UpdatePolicy policy;
  bool newer_published;
  bool unreachable;
  // What the line says.
  bool live;
  // Manual only still expects true here, since that policy doesn't hide a newer build. With the
  // policy off or the server out of reach no live build is known, so it is false.
  bool available;
  std::string policy_word;
  // Also decides whether an "error" member is expected: it is there exactly when this isn't 0.
  // Policy off counts as a good answer, with 0 and no error.
  int exit_code;
};

// The install stays at the first build throughout, and each case writes its own pointer before
// checking. The cases therefore don't depend on each other's order.
TEST_F(AppUpdateTest, TheChecksLine) {
  const std::vector<CheckCase> cases = {
      {"up to date", os::UpdatePolicy::Automatic, false, false, true, false, "automatic", 0},
      {"update available", os::UpdatePolicy::Automatic, true, false, true, true, "automatic", 0},
      {"manual only", os::UpdatePolicy::ManualOnly, true, false, true, true, "manual", 0},
      {"policy off", os::UpdatePolicy::Off, true, false, false, false, "off", 0},
      {"server unreachable", os::UpdatePolicy::Automatic, true, true, false, false, "automatic", 12029},
  };
  tools::Published a;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildA, "1.0.0", &a));
  ASSERT_TRUE(install());
  // The pointer with its signature, as each release left it.
  const fs::path pointer_path = fs::path(server.served_folder()) / "downloads" / "rollout.json";
  const fs::path signature_path = pointer_path.string() + ".sig";
  // Read now because the next publish replaces both files. Pointer and signature are kept as a
  // pair, since a signature only fits the bytes it was made for.
  const std::pair first_pointer{read_file(pointer_path), read_file(signature_path)};
  tools::Published b;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildB, "1.1.0", &b));
  const std::pair second_pointer{read_file(pointer_path), read_file(signature_path)};
  // Compared again after all the cases, to prove that a check leaves the install as it found it.
  const auto files_before = files_of(folder_path());

  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& served = c.newer_published ? second_pointer : first_pointer;
    testing::write_file(pointer_path, served.first);
    testing::write_file(signature_path, served.second);
    server.reset();
    // Nothing is expected to listen on port 1 of this machine, so the connection fails without any
    // outside network. The error text checked below names this host and port.
    const std::string base = c.unreachable ? "https://127.0.0.1:1" : server.base_url();
    const install::UpdateCheck check = install::check_for_update(folder(), base, c.policy);
    EXPECT_EQ(check.result.exit_code(), c.exit_code) << check.result.message;
    const std::string line = install::update_check_json(check);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json["installed"], (nlohmann::json{{"build", a.build}, {"version", "1.0.0"}}));
    if (c.live) {
      const tools::Published& live = c.newer_published ? b : a;
      EXPECT_EQ(json["live"], (nlohmann::json{{"build", live.build}, {"version", c.newer_published ? "1.1.0" : "1.0.0"}}));
    } else {
      // Null covers two cases, the server not asked and the server not reached; the "error" member
      // tells them apart.
      EXPECT_TRUE(json["live"].is_null());
    }
    EXPECT_EQ(json["update_available"], c.available);
    EXPECT_EQ(json["policy"], c.policy_word);
    // Follows from the policy alone: still true when the server can't be reached, and true for
    // manual only.
    EXPECT_EQ(json["update_allowed"], c.policy != os::UpdatePolicy::Off);
    EXPECT_EQ(json.contains("error"), c.exit_code != 0);
    if (c.unreachable) {
      EXPECT_EQ(json["error"], "Couldn't reach 127.0.0.1:1: connection failed.");
    }
    // With updates off the server isn't asked at all.
    EXPECT_EQ(server.count("/downloads/rollout.json") > 0, c.live) << line;
  }
  // One line exactly, members in this order.
  install::UpdateCheck off;
  // Filled in by hand without a version, which shows that an unknown version is written as null
  // and not left out. The comparison is on the raw text because parsed JSON wouldn't show the
  // order of the members.
  off.installed_build = a.build;
  off.policy = os::UpdatePolicy::Off;
  EXPECT_EQ(install::update_check_json(off), "{\"installed\":{\"build\":\"" + a.build +
                                                 "\",\"version\":null},\"live\":null,\"update_available\":false,"
                                                 "\"policy\":\"off\",\"update_allowed\":false}");
  EXPECT_EQ(files_of(folder_path()), files_before) << "the check wrote something";

  // A folder with no install still gets a line that parses, with a null build, beside an exit code
  // of its own.
  testing::TempFolder empty;
  const auto nothing = install::check_for_update(empty.path().string(), server.base_url(), os::UpdatePolicy::Automatic);
  EXPECT_EQ(nothing.result.exit_code(), 1605);
  EXPECT_TRUE(nlohmann::json::parse(install::update_check_json(nothing))["installed"]["build"].is_null());
}

// Policy off: in either face the update does nothing, says why and ends with
// its own code; the server hears nothing.
TEST_F(AppUpdateTest, PolicyOffDoesNothingAndSaysSo) {
  tools::Published a;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildA, "1.0.0", &a));
  ASSERT_TRUE(install());
  ASSERT_NO_FATAL_FAILURE(publish(kBuildB, "1.1.0"));
  const auto files_before = files_of(folder_path());
  server.reset();
  for (const Face face : {Face::Silent, Face::Passive}) {
    RunStart start{RunMode::Repair, folder(), face};
    start.app_update = true;
    App app = make_app(start, server.base_url(), state);
    // Set on the App directly, so the outcome doesn't hang on the policy of the machine the test
    // runs on.
    app.update_policy = os::UpdatePolicy::Off;
    if (face == Face::Silent) {
      // Without a window the refusal comes back as the run's result. With one, start_run returns
      // false and leaves the words in the app's status, from which window_exit_code gets the same
      // number.
      const install::RunResult result = run_without_window(app);
      EXPECT_EQ(result.outcome, Outcome::BlockedByPolicy);
      EXPECT_EQ(result.exit_code(), 1625);
      EXPECT_EQ(result.message, install::kUpdatesOffText);
    } else {
      EXPECT_FALSE(start_run(app));
      EXPECT_EQ(app.status.kind, StatusKind::Failed);
      EXPECT_EQ(app.status.message, install::kUpdatesOffText);
      EXPECT_EQ(window_exit_code(app, std::nullopt), 1625);
    }
  }
  // Counted over both faces, as the last reset was before the loop.
  EXPECT_EQ(server.count("/downloads/rollout.json"), 0);
  EXPECT_EQ(files_of(folder_path()), files_before);
  EXPECT_EQ(install::read_current_build_id(folder()), a.build);

  // Manual only lets the app's own request through.
  RunStart start{RunMode::Repair, folder(), Face::Silent};
  start.app_update = true;
  App app = make_app(start, server.base_url(), state);
  app.update_policy = os::UpdatePolicy::ManualOnly;
  const install::RunResult result = run_without_window(app);
  EXPECT_TRUE(result.ok()) << result.message;
  // A newer build has been published since the install, so a run that really updated must have
  // moved the current id away from the first build.
  EXPECT_NE(install::read_current_build_id(folder()), a.build);
}

// A small change with the app running: only the changed piece travels, the
// rest comes from the running build's own files, which stay as they were.
TEST_F(AppUpdateTest, ASmallChangeFetchesOnlyItsPieces) {
  // A fixed seed gives the same bytes, and so the same pieces, on every run.
  std::mt19937 random(34);
  // 3 << 20 is 3,145,728 bytes, large beside the two other files, so fetching big.bin again would
  // stand out.
  std::string big(3 << 20, '\0');
  for (char& c : big) c = static_cast<char>(random());
  std::vector<std::pair<std::string, std::string>> files = {{"Tolva.exe", "the app"}, {"data.bin", "first"}, {"big.bin", big}};
  tools::Published a;
  ASSERT_NO_FATAL_FAILURE(publish(files, "1.0.0", &a));
  ASSERT_TRUE(install());
  const std::uint32_t app = start_app(a.build);
  testing::HeldStandIn held(program_of(a.build));
  files[1].second = "second";
  tools::Published b;
  ASSERT_NO_FATAL_FAILURE(publish(files, "1.0.1", &b));
  // From here on the counts belong to the update alone, without what the install fetched.
  server.reset();
  const auto started = std::chrono::steady_clock::now();
  const auto updated = update();
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(updated) << updated.error();
  std::uint64_t piece_bytes = 0;
  int piece_requests = 0;
  for (const std::string& piece : server.piece_paths()) {
    const int count = server.count(piece);
    piece_requests += count;
    // A piece asked for twice counts twice: 100 bytes requested two times add 200. The leading
    // slash is cut off because joining a path that starts at the root would drop the served folder
    // in front of it.
    piece_bytes += static_cast<std::uint64_t>(count) * fs::file_size(fs::path(server.served_folder()) / piece.substr(1));
  }
  // data.bin's one piece, and the app's program, which this test replaced
  // with the stand-in: its published bytes are nowhere on this disk.
  EXPECT_EQ(piece_requests, 2);
  // Its pieces weren't downloaded this time, so this shows that the copy put together from local
  // files is whole.
  EXPECT_EQ(read_file(folder_path() / "app" / b.build / "big.bin"), big);
  EXPECT_EQ(install::read_current_build_id(folder()), b.build);
  // Printed for the reader only; neither the byte count nor the time is checked.
  std::cout << "update of a " << b.total_size << "-byte build with the app running: " << piece_requests
            << " piece(s), " << piece_bytes << " bytes of pieces, "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  end_app(held, app);
}

// The restart: the current build starts with the app's arguments only once
// the app has ended.
TEST_F(AppUpdateTest, StartWhenDoneWaitsForTheAppThenStartsTheCurrentBuild) {
  tools::Published a;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildA, "1.0.0", &a));
  ASSERT_TRUE(install());
  const fs::path waiting_for = root.path() / "running" / "Tolva.exe";
  testing::place_stand_in(waiting_for, "hold 300");
  testing::HeldStandIn held(waiting_for);
  const auto pid = os::start_process(os::ChildProgram{.program = waiting_for.string()});
  ASSERT_TRUE(pid) << pid.error().text();
  testing::place_stand_in(program_of(a.build));

  // "two words" holds a space, so it arrives as one argument only if the command line is quoted
  // properly on the way.
  StartWhenDone start{folder(), *pid, std::nullopt, {u"--restarted", u"two words"}};
  // std::launch::async forces a thread of its own. Under the default policy the call might be put
  // off until get(), and wait_for would then report "deferred" instead of a timeout.
  auto started = std::async(std::launch::async, [start] { return start_when_done(start); });
  // While the app runs nothing starts (a start that didn't wait would be
  // done well within this).
  EXPECT_EQ(started.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  EXPECT_FALSE(testing::read_stand_in_record(program_of(a.build)).ran);
  held.release();
  ASSERT_EQ(started.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_EQ(started.get(), 0);
  // The new process writes its record in its own time, possibly after start_when_done has
  // returned, so the test waits for it.
  const auto record = testing::wait_for_stand_in(program_of(a.build));
  EXPECT_EQ(record.arguments, (std::vector<std::string>{"--restarted", "two words"}));
  EXPECT_TRUE(install::same_folder(record.working_folder, (folder_path() / "app" / a.build).string()))
      << record.working_folder;
}

// The defaults let a row name only what matters to it. Face, log and language are compared for
// "update" rows; pid, handle and app_arguments for "start" rows.
struct AppOptionCase {
  std::vector<std::u16string_view> arguments;
  std::string kind;  // "check", "update", "start", "bad"
  Face face = Face::Silent;
  std::optional<std::string> log;
  std::uint32_t pid = 0;
  std::optional<std::uint32_t> handle;
  std::vector<std::string> app_arguments;
  std::optional<std::string> language;
};

// Needs no server and no real install: a build folder and a "current" file naming it are enough to
// make the folder look like one.
TEST(AppOptions, TolvaExeOfAnInstallKeepsThemForItself) {
  testing::TempFolder root;
  const fs::path folder = root.path() / "Tolva";
  fs::create_directories(folder / "app" / std::string(40, 'a'));
  testing::write_file(folder / "current", std::string(40, 'a') + "\n");
  // Only the path is handed over; no file is ever written there.
  const std::string own = (folder / "Tolva.exe").string();
  // Without a face option the update is silent, and a log may be given as two arguments or with
  // "=". Repeated, conflicting, unknown or incomplete options are refused, as is a process id of 0
  // or a handle without a process id. After the first "--" everything belongs to the app, even
  // words that look like options: "--", "a b", "--tolva-setup-update", "--" passes on the last
  // three.
  const std::vector<AppOptionCase> cases = {
      {{u"--tolva-setup-check"}, "check"},
      {{u"--tolva-setup-check", u"--log", u"x"}, "bad"},
      {{u"--tolva-setup-update"}, "update"},
      {{u"--tolva-setup-update", u"--silent"}, "update"},
      {{u"--tolva-setup-update", u"--passive", u"--log", u"u.log"}, "update", Face::Passive, "u.log"},
      {{u"--tolva-setup-update", u"--log=u.log"}, "update", Face::Silent, "u.log"},
      {{u"--tolva-setup-update", u"--passive", u"--lang", u"de"}, "update", Face::Passive, {}, 0, {}, {}, "de"},
      {{u"--tolva-setup-update", u"--lang", u"not a tag"}, "bad"},
      {{u"--tolva-setup-update", u"--silent", u"--passive"}, "bad"},
      {{u"--tolva-setup-update", u"--passive", u"--passive"}, "bad"},
      {{u"--tolva-setup-update", u"--log"}, "bad"},
      {{u"--tolva-setup-update", u"--uninstall"}, "bad"},
      {{u"--tolva-setup-update", u"--install-dir", u"D:\\T"}, "bad"},
      {{u"--tolva-setup-update", u"--app-option"}, "bad"},
      {{u"--tolva-setup-start-when-done", u"--wait-pid", u"4242"}, "start", Face::Silent, {}, 4242},
      {{u"--tolva-setup-start-when-done", u"--wait-pid", u"12", u"--wait-handle", u"40", u"--", u"a b",
        u"--tolva-setup-update", u"--"},
       "start", Face::Silent, {}, 12, 40, {"a b", "--tolva-setup-update", "--"}},
      {{u"--tolva-setup-start-when-done"}, "bad"},
      {{u"--tolva-setup-start-when-done", u"--wait-pid"}, "bad"},
      {{u"--tolva-setup-start-when-done", u"--wait-pid", u"x"}, "bad"},
      {{u"--tolva-setup-start-when-done", u"--wait-pid", u"0"}, "bad"},
      {{u"--tolva-setup-start-when-done", u"--wait-pid", u"5", u"extra"}, "bad"},
      {{u"--tolva-setup-start-when-done", u"--wait-handle", u"5", u"--", u"a"}, "bad"},
      {{u"--tolva-setup-start-when-done", u"--wait-pid", u"5", u"--wait-pid", u"6"}, "bad"},
  };
  for (const AppOptionCase& c : cases) {
    std::string shown;
    // The lossy conversion is good enough here, as the text only labels a failing row.
    for (const auto argument : c.arguments) shown += os::utf16_to_utf8_lossy(argument) + " ";
    SCOPED_TRACE(shown);
    const std::vector<os::Argument> arguments(c.arguments.begin(), c.arguments.end());
    const Behaviour behaviour = choose_behaviour(arguments, own);
    if (c.kind == "bad") {
      // An ASSERT, because std::get on the wrong alternative throws.
      ASSERT_TRUE(std::holds_alternative<BadCommandLine>(behaviour));
      EXPECT_FALSE(std::get<BadCommandLine>(behaviour).reason.empty());
    } else if (c.kind == "check") {
      ASSERT_TRUE(std::holds_alternative<CheckForUpdate>(behaviour));
      EXPECT_TRUE(install::same_folder(std::get<CheckForUpdate>(behaviour).install_folder, folder.string()));
    } else if (c.kind == "update") {
      ASSERT_TRUE(std::holds_alternative<RunStart>(behaviour));
      const RunStart& start = std::get<RunStart>(behaviour);
      EXPECT_TRUE(start.app_update);
      EXPECT_EQ(start.mode, RunMode::Repair);
      EXPECT_EQ(start.face, c.face);
      EXPECT_EQ(start.log_file, c.log);
      EXPECT_EQ(start.language, c.language);
      EXPECT_TRUE(install::same_folder(start.install_folder, folder.string()));
    } else {
      // The kind left over is "start".
      ASSERT_TRUE(std::holds_alternative<StartWhenDone>(behaviour));
      const StartWhenDone& start = std::get<StartWhenDone>(behaviour);
      EXPECT_EQ(start.process_id, c.pid);
      EXPECT_EQ(start.wait_handle, c.handle);
      std::vector<std::string> passed;
      for (const auto& argument : start.arguments) passed.push_back(os::utf16_to_utf8_lossy(argument));
      EXPECT_EQ(passed, c.app_arguments);
    }
  }
  // Only Tolva.exe of an install has an install to look after.
  const std::vector<os::Argument> check = {u"--tolva-setup-check"};
  // Right folder, wrong program name; the check after it has the right name in a folder without an
  // install. Each is refused, so both conditions have to hold.
  EXPECT_TRUE(std::holds_alternative<BadCommandLine>(choose_behaviour(check, (folder / "tolva-setup.exe").string())));
  testing::TempFolder elsewhere;
  EXPECT_TRUE(std::holds_alternative<BadCommandLine>(choose_behaviour(check, (elsewhere.path() / "Tolva.exe").string())));
}

}  // namespace
}  // namespace tolva::ui
