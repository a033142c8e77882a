/*
 * Runs whole installs, repairs and updates through run_install, mostly against a local test
 * server, and checks what they leave in the install folder, the uninstall entry and the shortcuts.
 * A typical test publishes a build, calls the fixture's install() and reads the folder back;
 * publishing another build before a second install() makes that run an update, and not publishing
 * makes it a repair. The current file names the live build's folder under app, so tests of failed
 * runs check that it is absent or still names the earlier build. Server rules, the registration
 * and the shared state last from one run to the next within a test, so cases clear them where a
 * leftover would decide the result.
 */
#include "install/install_run.hpp"

#include <gtest/gtest.h>

#include "install/layout.hpp"
#include "install/registration.hpp"
#include "os/process.hpp"
#include "os/text.hpp"
#include "os/wine.hpp"
#include "support/stand_in.hpp"
#include "support/waiting.hpp"
#include "install/install_location.hpp"
#include "os/environment.hpp"
#include "ui/core/failure_advice.hpp"
#include "ui/core/texts.hpp"

#include <cstdlib>
#include <cstring>
#include <thread>
#include "support/install_fixture.hpp"
#include "support/short_locked_retry.hpp"
#include "support/one_certificate_server.hpp"

namespace tolva::install {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class InstallRunTest : public testing::InstallTest {};

// Only the word at the end of Tolva.exe tells this build's copy from the one in kBuildTwo; the
// 300000 bytes before it are the same in both.
const std::vector<std::pair<std::string, std::string>> kBuildOne = {
    {"Tolva.exe", std::string(300000, 'T') + "one"},
    {"resources/app.asar", std::string(70000, 'r')},
    {"locales/en-US.pak", "hello"},
};
// Differs from kBuildOne in the last three bytes of Tolva.exe, in the whole of app.asar and in
// having no locale file, so an update between the two has something to keep, something to replace
// and something to drop.
const std::vector<std::pair<std::string, std::string>> kBuildTwo = {
    {"Tolva.exe", std::string(300000, 'T') + "two"},
    {"resources/app.asar", std::string(80000, 's')},
};

TEST_F(InstallRunTest, FreshInstallLaysOutRegistersAndPublishes) {
  tools::Published published;
  // A fatal assertion inside a helper ends only the helper. The wrapper ends the test as well,
  // which would otherwise go on with an empty published record.
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne, "1.4.2", &published));
  const auto result = install();
  ASSERT_TRUE(result) << result.error();

  const fs::path build = folder_path() / "app" / published.build;
  EXPECT_EQ(read_file(build / "Tolva.exe"), kBuildOne[0].second);
  EXPECT_EQ(read_file(build / "resources" / "app.asar"), kBuildOne[1].second);
  EXPECT_EQ(read_file(folder_path() / "current"), published.build + "\n");
  // The build id's 40 characters and one newline make 41 bytes. The size comes from the file
  // system, so it holds whatever read_file might do with line ends.
  EXPECT_EQ(fs::file_size(folder_path() / "current"), 41u);
  const auto self = os::own_executable_path();
  ASSERT_TRUE(self) << self.error().text();
  // The root Tolva.exe is a copy of the program that runs the install, here the test binary
  // itself. The build's own Tolva.exe, checked above, stays in its folder under app.
  EXPECT_EQ(read_file(folder_path() / "Tolva.exe"), read_file(*self));
  // Any name beyond these four fails the test, which catches temporary files and set-aside
  // executables that a finished run should have cleared away.
  for (const auto& entry : fs::directory_iterator(folder_path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "app" || name == "current" || name == "sequence" || name == "Tolva.exe") << name;
  }
  // Exactly one entry under app means that no .partial or .trash folder stays beside the finished
  // build.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_path() / "app"), fs::directory_iterator()), 1);
  // Taken unsigned, the release's floor belongs to no key.
  EXPECT_EQ(read_file(folder_path() / "sequence"), std::to_string(published.sequence) + "\n");

  EXPECT_EQ(state->live_build(), (list::LiveBuild{published.build, "1.4.2", published.sequence, published.expires}));
  // Both counters must end at the release's total size, so that progress shown from them reaches
  // its end exactly.
  EXPECT_EQ(state->progress.bytes_done, published.total_size);
  EXPECT_EQ(state->progress.bytes_in_all, published.total_size);

  const std::string root = os::join_path(folder(), "Tolva.exe");
  auto key = os::RegistryKey::open(std::string(kUninstallKey), false);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->get_string("DisplayName"), "Tolva");
  EXPECT_EQ(key->get_string("DisplayVersion"), "1.4.2");
  EXPECT_EQ(key->get_string("Publisher"), "Tolva");
  EXPECT_EQ(key->get_string("DisplayIcon"), root);
  EXPECT_EQ(key->get_string("InstallLocation"), folder());
  // The quotes belong to the value: they keep a root path with spaces in it together as one
  // program name, apart from the options that follow.
  EXPECT_EQ(key->get_string("UninstallString"), "\"" + root + "\" --uninstall");
  EXPECT_EQ(key->get_string("QuietUninstallString"), "\"" + root + "\" --uninstall --silent");
  EXPECT_EQ(key->get_dword("NoModify"), 1u);
  EXPECT_EQ(key->get_dword("NoRepair"), 1u);
  // The size is in KiB, rounded down by the integer division, and counts the root executable on
  // top of the build because the two are separate files on disk.
  EXPECT_EQ(key->get_dword("EstimatedSize"), (fs::file_size(root) + published.total_size) / 1024);
  // English (United States), the locale id package managers read.
  EXPECT_EQ(key->get_dword("Language"), 1033u);
  EXPECT_EQ(key->get_string("ReleaseSequence"), std::to_string(published.sequence));
  // A floor without a key id is the bare number and a newline, the same text as in the sequence
  // file, so the entry and the folder tell the same floor.
  EXPECT_EQ(key->get_string("ReleaseFloors"), std::to_string(published.sequence) + "\n");

  // Both shortcuts must agree in every field, and both point at the root executable, whose path
  // stays the same when an update changes the build folder.
  for (const auto known : {os::KnownFolder::Programs, os::KnownFolder::Desktop}) {
    const auto shortcut = os::load_shortcut(shortcut_in(known));
    ASSERT_TRUE(shortcut) << shortcut.error().text();
    EXPECT_EQ(shortcut->target, root);
    EXPECT_EQ(shortcut->working_folder, folder());
    EXPECT_EQ(shortcut->icon_path, root);
    EXPECT_EQ(shortcut->icon_index, 0);
    EXPECT_EQ(shortcut->description, "Tolva");
    // Wine stores the property but can't read it back; Windows and the stand-in can.
    if (!os::wine_version()) {
      EXPECT_EQ(shortcut->app_user_model_id, "io.tolva.desktop");
    }
  }
}

// reg.exe, a witness outside our own registry code, sees the same entry.
TEST_F(InstallRunTest, RegExeSeesTheEntry) {
  if (!testing::is_windows_build()) GTEST_SKIP() << "reg.exe exists only on Windows";
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne, "2.0.1"));
  ASSERT_TRUE(install());
  const std::string exported = (root.path() / "entry.reg").string();
  const auto key = os::utf8_to_utf16(std::string(kUninstallKey));
  const auto file = os::utf8_to_utf16(exported);
  ASSERT_TRUE(key && file) << exported;
  // With /y reg.exe overwrites its output file without asking, so the run can't stop at a question
  // that nobody answers.
  const auto code = os::run_process(os::ChildProgram{
      .program = "C:\\windows\\system32\\reg.exe", .arguments = {u"export", u"HKCU\\" + *key, *file, u"/y"}});
  ASSERT_TRUE(code);
  ASSERT_EQ(*code, 0u);
  const std::string raw = read_file(exported);
  // The export is UTF-16 text. Its bytes are copied into a char16_t string rather than read
  // through a cast pointer, which would break the aliasing rules; an odd last byte would be
  // dropped by the division.
  std::u16string wide(raw.size() / 2, u'\0');
  std::memcpy(wide.data(), raw.data(), wide.size() * 2);
  const std::string text = os::utf16_to_utf8_lossy(wide);
  EXPECT_NE(text.find("\"DisplayName\"=\"Tolva\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"DisplayVersion\"=\"2.0.1\""), std::string::npos) << text;
  // The .reg format writes a dword as eight hexadecimal digits, so the value 1 appears as
  // 00000001.
  EXPECT_NE(text.find("\"NoModify\"=dword:00000001"), std::string::npos) << text;
  // Quotes inside a value are escaped with a backslash in a .reg file. The command begins with a
  // quote, so the text holds an opening quote followed at once by an escaped one.
  EXPECT_NE(text.find("\"UninstallString\"=\"\\\""), std::string::npos) << text;
}

TEST_F(InstallRunTest, DesktopOptionOffLeavesAnExistingDesktopShortcutAlone) {
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne));
  const std::string desktop = shortcut_in(os::KnownFolder::Desktop);
  // The shortcut has the name Setup would use but a target outside the install folder, so an
  // overwrite would show in the target read back below.
  ASSERT_TRUE(os::save_shortcut(desktop, os::Shortcut{.target = "C:\\Elsewhere\\Tolva.exe", .description = "mine"}));
  ASSERT_TRUE(install(/*desktop=*/false));
  const auto kept = os::load_shortcut(desktop);
  ASSERT_TRUE(kept) << kept.error().text();
  EXPECT_EQ(kept->target, "C:\\Elsewhere\\Tolva.exe");
  EXPECT_TRUE(os::load_shortcut(shortcut_in(os::KnownFolder::Programs)));
}

// Something that isn't a shortcut in a shortcut's place, which Setup won't
// replace: a desktop shortcut that can't be made is passed over, a
// Start-menu one still fails the install before the entry is written.
TEST_F(InstallRunTest, ADesktopShortcutThatCantBeMadeDoesntFailTheInstall) {
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne));
  const std::string desktop = shortcut_in(os::KnownFolder::Desktop);
  // A folder now sits at the shortcut's own path. The folder inside keeps it from being empty, so
  // a plain remove of that path fails too.
  fs::create_directories(fs::path(desktop) / "mine");
  const auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(fs::is_directory(fs::path(desktop) / "mine"));
  EXPECT_TRUE(os::load_shortcut(shortcut_in(os::KnownFolder::Programs)));
  EXPECT_TRUE(install::is_registered_at(folder()));

  // The first run has registered this folder. Without forgetting that, the check after the refused
  // run would find the old entry and prove nothing about the second one.
  forget_registration();
  const std::string programs = shortcut_in(os::KnownFolder::Programs);
  fs::create_directories(fs::path(programs) / "mine");
  const auto refused = install();
  ASSERT_FALSE(refused);
  // Only the start of the message is compared, because what follows the colon is the reason for
  // the failure, which can differ between systems.
  EXPECT_TRUE(refused.error().english().starts_with("Couldn't create " + programs + ": ")) << refused.error();
  EXPECT_FALSE(install::is_registered_at(folder()));
  // Takes the obstacle away again: under Wine the Programs folder belongs to the prefix and would
  // carry it into later tests.
  fs::remove_all(programs);
}

// A Start menu whose Programs folder isn't there yet (Windows names only
// folders that exist) gets it, and its shortcut: with a desktop that refuses
// the shortcut too, the install once succeeded with neither.
TEST_F(InstallRunTest, AMissingStartMenuFolderIsMadeForItsShortcut) {
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne));
  const fs::path programs = os::known_folder(os::KnownFolder::Programs).value();
  // Under Wine the prefix's own folder goes aside for the test and comes back.
  const fs::path aside = programs.string() + ".aside";
  if (testing::is_windows_build()) {
    fs::rename(programs, aside);
  } else {
    fs::remove_all(programs);
    write_file(programs.parent_path() / "Programs.missing", "");
  }
  // Puts the folder back when the test's scope ends, also when an ASSERT leaves early. It does
  // nothing unless the aside folder exists, which is so only after the Wine branch. The folder
  // that the install made is deleted first, since a rename can't take the place of a folder with
  // files in it, and the error_code forms keep the destructor from throwing.
  struct Restore {
    fs::path programs, aside;
    ~Restore() {
      if (!fs::exists(aside)) return;
      std::error_code ignored;
      fs::remove_all(programs, ignored);
      fs::rename(aside, programs, ignored);
    }
  } restore{programs, aside};
  // The test means something only if the lookup really fails now; otherwise the install would
  // simply use the existing folder.
  ASSERT_FALSE(os::known_folder(os::KnownFolder::Programs)) << "the Programs folder is still there";
  const std::string desktop = shortcut_in(os::KnownFolder::Desktop);
  // With the desktop shortcut blocked as well, the install can succeed only by making the
  // Start-menu folder.
  fs::create_directories(fs::path(desktop) / "mine");

  const auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  // The path is built from the name read before the folder went away, so the shortcut must be at
  // the old place and not merely somewhere that a new lookup would name.
  const auto shortcut = os::load_shortcut((programs / "Tolva.lnk").string());
  ASSERT_TRUE(shortcut) << shortcut.error().text();
  EXPECT_EQ(shortcut->target, os::join_path(folder(), "Tolva.exe"));
  EXPECT_TRUE(install::is_registered_at(folder()));
  fs::remove_all(desktop);
}

// A Start-menu folder Windows can't name at all: the desktop shortcut, when
// there is one, stands in; without any shortcut the install fails before the
// entry is written.
TEST_F(InstallRunTest, NoShortcutAtAllFailsTheInstall) {
  if (testing::is_windows_build()) GTEST_SKIP() << "a known folder made unavailable through the stand-in";
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne));
  const fs::path known = fs::path(os::known_folder(os::KnownFolder::Desktop).value()).parent_path();
  // This marker differs from the Programs.missing of the test above: there the folder could be
  // made and the install went through, here no Start-menu shortcut comes about in any of the
  // cases.
  write_file(known / "Programs.unavailable", "");
  struct Case {
    bool desktop_option;
    bool desktop_refuses;
    bool succeeds;
  };
  // Desktop wanted and free: its shortcut is enough and the install succeeds. Desktop wanted but
  // blocked, or not wanted at all: no shortcut is left to make, and the install fails.
  for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    // The first case registers the folder, so the entry has to go before each case for the check
    // below to speak of that case alone.
    forget_registration();
    const std::string desktop = shortcut_in(os::KnownFolder::Desktop);
    if (c.desktop_refuses) fs::create_directories(fs::path(desktop) / "mine");
    const auto result = install(c.desktop_option);
    EXPECT_EQ(result.has_value(), c.succeeds) << c.desktop_option << c.desktop_refuses;
    EXPECT_EQ(install::is_registered_at(folder()), c.succeeds);
    // The second condition guards error(), which may be called only on a failed result. If a case
    // succeeds against expectation, the EXPECT above reports it and this block is skipped.
    if (!c.succeeds && !result) {
      EXPECT_TRUE(result.error().english().starts_with(kNoStartMenuText)) << result.error();
    }
    if (c.succeeds) {
      EXPECT_TRUE(os::load_shortcut(desktop));
    }
    // Clears whatever the case left at the path. After the first case that is a shortcut file, and
    // the second case needs to make a folder there.
    fs::remove_all(desktop);
  }
}

// An open Repair or Uninstall window runs the root Tolva.exe, which Windows
// won't let an update replace but lets it rename: the running one goes aside
// and the new one takes its name; a later run deletes the old once it has
// ended. (Linux replaces a running program's name as any other.)
TEST_F(InstallRunTest, ARunningRootExecutableIsSetAsideForTheNewOne) {
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne));
  ASSERT_TRUE(install());
  const fs::path root_exe = folder_path() / "Tolva.exe";
  testing::place_stand_in(root_exe, "hold 120");
  testing::HeldStandIn held(root_exe);
  ASSERT_TRUE(os::start_process(os::ChildProgram{.program = root_exe.string(), .arguments = {u"--uninstall"}}));
  // The update must not start before the program runs, or the file wouldn't be in use yet and the
  // rename aside would never be tried.
  ASSERT_TRUE(testing::wait_for_stand_in(root_exe).ran);

  const auto updated = install();
  ASSERT_TRUE(updated) << updated.error();
  const auto self = os::own_executable_path();
  ASSERT_TRUE(self);
  EXPECT_EQ(read_file(root_exe), read_file(*self));
  // The name given to the set-aside file isn't fixed here, so the folder is searched with the same
  // predicate that the install code offers for such names.
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(folder_path())) {
    if (install::is_root_executable_aside_name(entry.path().filename().string())) {
      aside.push_back(entry.path().filename().string());
    }
  }
  if (testing::is_windows_build()) {
    ASSERT_EQ(aside.size(), 1u) << "the running one, aside";
    // Once it has ended, the next run deletes it.
    held.release();
    // A released program takes a moment to end. The next run is started only once the file is no
    // longer in use, because until then it couldn't be deleted.
    ASSERT_TRUE(testing::wait_until([&] { return !install::is_in_use((folder_path() / aside[0]).string()); }));
    ASSERT_TRUE(install());
    EXPECT_FALSE(fs::exists(folder_path() / aside[0]));
  } else {
    EXPECT_TRUE(aside.empty());
  }
}

TEST_F(InstallRunTest, NewerBuildRetiresTheOldOnesAndLeftovers) {
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne, "1.0.0", &one));
  ASSERT_TRUE(install());
  // Forty characters and .trash give the folder the look of a retired build whose deletion was cut
  // short, with a file in it so that it isn't empty.
  write_file(folder_path() / "app" / (std::string(40, 'e') + ".trash") / "x", "leftover");
  tools::Published two;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildTwo, "1.1.0", &two));
  ASSERT_TRUE(install());
  EXPECT_EQ(read_file(folder_path() / "current"), two.build + "\n");
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder_path() / "app")) entries.push_back(entry.path().filename().string());
  // Comparing the whole list covers three things at once: the new build is there, the old one is
  // gone, and so is the leftover.
  EXPECT_EQ(entries, std::vector<std::string>{two.build});
  auto entry = os::RegistryKey::open(std::string(kUninstallKey), false);
  ASSERT_TRUE(entry) << entry.error().text();
  EXPECT_EQ(entry->get_string("DisplayVersion"), "1.1.0");
  EXPECT_NE(one.build, two.build);
}

TEST_F(InstallRunTest, AnOldBuildThatCantBeRenamedStaysAndTheInstallSucceeds) {
  // On Windows a running program's folder refuses the rename; Wine allows it,
  // so the refusal is made natively with the immutable attribute.
  if (testing::is_windows_build()) GTEST_SKIP() << "Wine renames a folder whose program runs";
  const testing::ShortLockedRetry held_for_good;
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne, "1.0.0", &one));
  ASSERT_TRUE(install());
  const std::string old_build = (folder_path() / "app" / one.build).string();
  // The immutable attribute stops even root from renaming the folder. Setting it needs a privilege
  // of its own, so the test fails here, and not in a puzzling way later, when it runs without it.
  ASSERT_EQ(std::system(("chattr +i '" + old_build + "'").c_str()), 0);
  tools::Published two;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildTwo, "1.1.0", &two));
  const auto result = install();
  // The attribute is cleared before the result is asserted, because a failed ASSERT would leave
  // behind a folder that no clean-up could delete.
  std::system(("chattr -i '" + old_build + "'").c_str());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(folder_path() / "current"), two.build + "\n");
  // The old build keeps its files as well as its name: a folder that can't be retired isn't half
  // emptied.
  EXPECT_TRUE(fs::exists(fs::path(old_build) / "Tolva.exe"));
}

TEST_F(InstallRunTest, FailedDownloadKeepsThePreviousBuildCurrent) {
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne, "1.0.0", &one));
  ASSERT_TRUE(install());
  tools::Published two;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildTwo, "1.1.0", &two));
  // Every piece of the new build is missing.
  server.add_piece_rule({{"action", "status"}, {"code", 404}});
  EXPECT_EQ(install(), std::unexpected(std::string("Couldn't download Tolva: the server answered 404.")));
  EXPECT_EQ(read_file(folder_path() / "current"), one.build + "\n");
  // The new build's .partial folder is removed by the failed run itself, without waiting for a
  // later one.
  EXPECT_FALSE(fs::exists(folder_path() / "app" / (two.build + ".partial")));
  EXPECT_TRUE(fs::exists(folder_path() / "app" / one.build / "Tolva.exe"));
}

// A first install that fails or is cancelled once the download has begun
// leaves no app folder of its own behind; an app folder that was there stays.
TEST_F(InstallRunTest, AFirstInstallThatFailsOrIsCancelledLeavesNoAppFolder) {
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne));
  server.add_piece_rule({{"action", "status"}, {"code", 404}});
  EXPECT_EQ(install(), std::unexpected(std::string("Couldn't download Tolva: the server answered 404.")));
  EXPECT_TRUE(fs::is_directory(folder_path()));
  EXPECT_FALSE(fs::exists(folder_path() / "app"));

  // Made by someone else: it stays, empty as it was.
  fs::create_directories(folder_path() / "app");
  EXPECT_FALSE(install());
  EXPECT_TRUE(fs::is_directory(folder_path() / "app"));
  fs::remove(folder_path() / "app");

  // Cancelled while the pieces trickle in.
  server.reset();
  server.add_piece_rule({{"action", "trickle"}, {"bytes", 1024}, {"interval", 0.2}});
  // The flag is raised once the total size is known, which is after the release has been read. An
  // earlier cancel would end the run before there was an app folder to clean up.
  testing::CancelWhen canceller(state->cancel, [&] { return state->progress.bytes_in_all.load() != 0; });
  EXPECT_EQ(install(), std::unexpected(std::string("Setup was cancelled.")));
  ASSERT_TRUE(canceller.finish());
  EXPECT_FALSE(fs::exists(folder_path() / "app"));
}

TEST_F(InstallRunTest, RepairReplacesTheBuildFolderWhole) {
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne, "1.0.0", &one));
  ASSERT_TRUE(install());
  write_file(folder_path() / "app" / one.build / "stray.txt", "not part of the build");
  write_file(folder_path() / "app" / (one.build + ".partial") / "half.bin", "left by a killed run");
  // Nothing new was published, so this run installs the build that is already live. A repair that
  // only rewrote the listed files would leave stray.txt in place; its absence below shows that the
  // folder is replaced as a whole.
  ASSERT_TRUE(install());
  EXPECT_FALSE(fs::exists(folder_path() / "app" / one.build / "stray.txt"));
  EXPECT_FALSE(fs::exists(folder_path() / "app" / (one.build + ".partial")));
  EXPECT_EQ(read_file(folder_path() / "app" / one.build / "Tolva.exe"), kBuildOne[0].second);
  EXPECT_EQ(read_file(folder_path() / "current"), one.build + "\n");
}

TEST_F(InstallRunTest, UnreachableServerStopsBeforeTheFolderChanges) {
  // Calls run_install directly because the job needs an address other than the test server's.
  // Nothing listens on that port, so the connection is refused.
  const auto result = install::run_install(install::InstallJob{folder(), "https://127.0.0.1:1", true, state});
  EXPECT_EQ(result, std::unexpected(std::string("Couldn't reach 127.0.0.1:1: connection failed.")));
  EXPECT_FALSE(fs::exists(folder_path() / "current"));
  EXPECT_TRUE(fs::is_directory(folder_path()));
}

// Each failure met for real tells the window its kind beside its words, and
// the kind picks the advice under the message.
TEST_F(InstallRunTest, EachFailureTellsItsKindAndItsAdvice) {
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne));
  const std::string pointer = "/downloads/rollout.json";
  write_file(root.path() / "a-file", "not a folder");
  // A server whose certificate is sound but for its dates, as a computer
  // whose clock is a month out sees every server.
  const testing::Leaf expired =
      testing::issue_leaf(TOLVA_TEST_CERTS_DIR, "root", -20 * testing::kDay, -10 * testing::kDay, "IP:127.0.0.1");
  ASSERT_TRUE(expired.certificate);
  const testing::OneCertificateServer out_of_date(expired);
  // One failure to bring about: arrange prepares the server or the environment, and the last two
  // fields are the kind and the advice that must come of it.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string base_url;        // empty: the test server's
    std::string install_folder;  // empty: the fixture's
    net::FailureKind kind;
    std::string_view advice;
  };
  const Case cases[] = {
      {"nothing listening", [] {}, "https://127.0.0.1:1", "", net::FailureKind::NoConnection,
       ui::english(ui::Text::AdviceNoConnection)},
      {"server error", [&] { server.add_rule({{"path", pointer}, {"action", "status"}, {"code", 503}}); }, "", "",
       net::FailureKind::ServerError, ui::english(ui::Text::AdviceServerError)},
      {"sign-in page",
       [&] {
         // A network's sign-in page answers every address with the same HTML, so the signature's
         // path gets the page as well as the pointer's.
         server.add_rule({{"path", pointer}, {"action", "body"}, {"content_type", "text/html"},
                          {"body", "<!DOCTYPE html><html><body>Welcome! Sign in to Hotel Wi-Fi</body></html>"}});
         server.add_rule({{"path", pointer + ".sig"}, {"action", "body"}, {"content_type", "text/html"},
                          {"body", "<!DOCTYPE html><html><body>Welcome! Sign in to Hotel Wi-Fi</body></html>"}});
       },
       "", "", net::FailureKind::SignInPage, ui::english(ui::Text::AdviceSignInPage)},
      {"untrusted certificate", [] {}, server.untrusted_base_url(), "", net::FailureKind::Certificate,
       ui::english(ui::Text::AdviceCertificate)},
      {"wrong clock", [] {}, "https://127.0.0.1:" + std::to_string(out_of_date.port()), "", net::FailureKind::Clock,
       ui::english(ui::Text::AdviceClock)},
      {"proxy not there", [] { os::set_environment_variable("HTTPS_PROXY", "http://127.0.0.1:1"); }, "", "",
       net::FailureKind::Proxy, ui::english(ui::Text::AdviceProxy)},
      {"damaged pieces", [&] { server.add_piece_rule({{"action", "corrupt"}}); }, "", "", net::FailureKind::DamagedDownload,
       ui::english(ui::Text::AdviceDamagedDownload)},
      {"folder under a file", [] {}, "", (root.path() / "a-file" / "Tolva").string(),
       net::FailureKind::FolderNotWritable, ui::english(ui::Text::AdviceFolderNotWritable)},
  };
  for (const Case& c : cases) {
    // The rules of the case before must go before arrange adds new ones, or an earlier failure
    // could hide the one meant here.
    server.reset();
    c.arrange();
    const auto result = run_install(InstallJob{c.install_folder.empty() ? folder() : c.install_folder,
                                               c.base_url.empty() ? server.base_url() : c.base_url, true, state});
    // Cleared straight after the run and before the ASSERT can leave the test, so the dead proxy
    // never reaches a later case.
    os::set_environment_variable("HTTPS_PROXY", std::nullopt);
    ASSERT_FALSE(result) << c.name;
    // The facts are read from the shared state after the run has failed; the result itself carries
    // only the words.
    const FailureFacts facts = state->take_failure_facts();
    EXPECT_EQ(facts.kind, c.kind) << c.name << ": " << result.error();
    EXPECT_EQ(ui::failure_advice(facts), c.advice) << c.name;
  }
}

// The run needs nothing of the window's Setup state: any holder of the
// counters, the flag and the live build serves.
class RecordingContext final : public RunContext {
 public:
  // This and cancel_flag hand out references to members, so the context has to live as long as the
  // run. The job holds it through a shared pointer.
  download::ProgressCounters& progress_counters() override { return progress; }
  const std::atomic<bool>& cancel_flag() const override { return cancel; }
  // Appends instead of overwriting, so that a test can see how often a live build was published as
  // well as which one.
  void publish_live_build(list::LiveBuild live) override { published.push_back(std::move(live)); }
  void leave_removal(RemovalHandOver hand_over) override { removals.push_back(std::move(hand_over)); }

  download::ProgressCounters progress;
  // Nothing in this class lowers the flag again: once a test has raised it, each later run with
  // the same context sees it raised.
  std::atomic<bool> cancel{false};
  std::vector<list::LiveBuild> published;
  std::vector<RemovalHandOver> removals;
};

TEST_F(InstallRunTest, RunsWithAContextOfItsOwn) {
  tools::Published published;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne, "3.0.0", &published));
  auto context = std::make_shared<RecordingContext>();
  const auto result = run_install(InstallJob{folder(), server.base_url(), false, context});
  ASSERT_TRUE(result) << result.error();
  // The list must hold exactly one item: a successful run publishes its live build once.
  EXPECT_EQ(context->published,
            (std::vector<list::LiveBuild>{{published.build, "3.0.0", published.sequence, published.expires}}));
  EXPECT_EQ(context->progress.bytes_done, published.total_size);

  // Raised before the run begins, unlike the cancel during a download tested above; the update
  // must end without touching the live build.
  context->cancel = true;
  tools::Published next;
  ASSERT_NO_FATAL_FAILURE(publish(kBuildTwo, "3.1.0", &next));
  EXPECT_EQ(run_install(InstallJob{folder(), server.base_url(), false, context}),
            std::unexpected(std::string("Setup was cancelled.")));
  EXPECT_EQ(read_file(folder_path() / "current"), published.build + "\n");
  // If both builds had the same id, the check of the current file would pass even after an update
  // that went through.
  EXPECT_NE(next.build, published.build);

  // The cancel flag is still raised here, and the uninstall succeeds all the same.
  ASSERT_TRUE(run_uninstall(UninstallJob{folder(), context}));
  // The uninstall gives the context one hand-over for the removal, which names the folder it is
  // about.
  ASSERT_EQ(context->removals.size(), 1u);
  EXPECT_EQ(context->removals[0].install_folder, folder());
}

TEST(EstimatedSize, KibOfRootAndBuild) {
  testing::TempFolder folder;
  write_file(folder.path() / "Tolva.exe", std::string(2097152, 'x'));
  // 2097152 bytes of root executable and 10485760 of build are 12582912 bytes, which is 12288 KiB.
  EXPECT_EQ(estimated_size_kib(folder.string(), 10485760), 12288u);
  // A missing root executable counts as zero bytes, and the rest rounds down: 2047 / 1024 gives 1.
  EXPECT_EQ(estimated_size_kib((folder.path() / "missing").string(), 2047), 1u);
  // 2^50 bytes are 2^40 KiB, too much for the registry's 32-bit value, so the result stops at the
  // largest one instead of wrapping round.
  EXPECT_EQ(estimated_size_kib(folder.string(), std::uint64_t{1} << 50), 0xFFFFFFFFu);
}

// Links planted at the names of Setup's temporary files (the current file's,
// the root executable's copy, the write probe) are removed as links; nothing
// is written through them to the files they point at.
TEST_F(InstallRunTest, LinksAtTemporaryNamesAreNeverWrittenThrough) {
  if (testing::is_windows_build()) GTEST_SKIP() << "Wine makes no symbolic links";
  ASSERT_NO_FATAL_FAILURE(publish(kBuildOne, "1.4.2"));
  testing::TempFolder elsewhere;
  // The write probe's name ends in the process id. The install runs inside this test's process, so
  // the name can be worked out beforehand.
  const std::vector<std::string> names = {"current.tmp", "Tolva.exe.tmp",
                                          ".tolva-setup-" + std::to_string(os::current_process_id())};
  // The links have to be in place before the run, so the test makes the install folder itself.
  fs::create_directories(folder_path());
  for (const std::string& name : names) {
    write_file(elsewhere.path() / name, "the user's own " + name);
    fs::create_symlink(elsewhere.path() / name, folder_path() / name);
  }
  const auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  for (const std::string& name : names) {
    // Each target holds a text of its own, so a write through any of the links would show here.
    EXPECT_EQ(read_file(elsewhere.path() / name), "the user's own " + name) << name;
    // is_symlink is false for a missing file too, so a temporary name may be gone or may have
    // become a plain file, but not be a link.
    EXPECT_FALSE(fs::is_symlink(folder_path() / name)) << name;
  }
  EXPECT_TRUE(fs::is_regular_file(folder_path() / "current"));
  // is_regular_file above follows links, so it can't tell a link to a file from the file; this
  // check looks at the name itself.
  EXPECT_FALSE(fs::is_symlink(folder_path() / "Tolva.exe"));
}

}  // namespace
}  // namespace tolva::install
