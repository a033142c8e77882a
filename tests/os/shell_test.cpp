#include "os/shell.hpp"

#include <gtest/gtest.h>

#include "os/filesystem.hpp"
#include "os/wine.hpp"
#include "os_test_support.hpp"
#include "support/temp_folder.hpp"

namespace tolva::os {
namespace {

using testing::from_utf8;
using testing::utf8;

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    // Shell links are COM objects, so COM has to be ready on this thread before a shortcut is
    // saved or loaded.
    initialize_com();
    set_shell_standin_root(utf8(temp_.path() / "standin"));
  }
  // Takes and returns UTF-8, as the functions under test do. An empty name gives the temp folder
  // itself with a trailing separator.
  std::string at(std::string_view name) const { return utf8(temp_.path() / from_utf8(std::string(name))); }

  tolva::testing::TempFolder temp_;
};

TEST_F(ShellTest, ShortcutRoundTrip) {
  std::filesystem::create_directories(from_utf8(at("Install Folder")));
  testing::write_text(from_utf8(at("Install Folder")) / "Tolva.exe", "stand-in program");
  const std::string root_executable = utf8(from_utf8(at("Install Folder")) / "Tolva.exe");
  const std::vector<Shortcut> cases = {
      {root_executable, at("Install Folder"), root_executable, 0, "Tolva", "io.tolva.desktop"},
      {root_executable, at("Install Folder"), root_executable, 3, "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad", "other.id"},
  };
  const auto wine = wine_version();
  for (const Shortcut& shortcut : cases) {
    // Both cases use one path, so the second save must replace the first file; its icon index of 3
    // and its other description would expose stale content.
    const std::string path = at("Tolva.lnk");
    const auto saved = save_shortcut(path, shortcut);
    ASSERT_TRUE(saved) << saved.error().text();
    const auto loaded = load_shortcut(path);
    ASSERT_TRUE(loaded) << loaded.error().text();
    EXPECT_EQ(loaded->target, shortcut.target);
    EXPECT_EQ(loaded->working_folder, shortcut.working_folder);
    EXPECT_EQ(loaded->icon_path, shortcut.icon_path);
    EXPECT_EQ(loaded->icon_index, shortcut.icon_index);
    EXPECT_EQ(loaded->description, shortcut.description);
    // Leaves out this one comparison under Wine. The skip itself waits until after the loop
    // because GTEST_SKIP ends the test at once, and the other five fields would then go unchecked.
    if (!wine) {
      EXPECT_EQ(loaded->app_user_model_id, shortcut.app_user_model_id);
    }
  }
  // Wine's shell links accept property values and keep none (GetValue answers E_NOTIMPL).
  if (wine) GTEST_SKIP() << "the other five fields came back; the AppUserModel id was not checked: Wine " << *wine
                         << " keeps none in shell links";
}

TEST_F(ShellTest, ShortcutFailuresCarryTheSystemsMessage) {
  const auto missing = load_shortcut(at("missing.lnk"));
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().message.empty());

  const Shortcut shortcut{at("Tolva.exe"), at(""), at("Tolva.exe"), 0, "Tolva", "io.tolva.desktop"};
  // The parent folder doesn't exist, so saving has to fail: save_shortcut isn't expected to create
  // it.
  const auto unsaved = save_shortcut(utf8(temp_.path() / "no such folder" / "Tolva.lnk"), shortcut);
  ASSERT_FALSE(unsaved);
  EXPECT_FALSE(unsaved.error().message.empty());
  EXPECT_NE(unsaved.error().code, 0u);
}

TEST_F(ShellTest, StartMenuAndDesktopAreExistingFolders) {
  std::vector<std::string> found;
  for (const KnownFolder folder : {KnownFolder::Programs, KnownFolder::Desktop}) {
    const auto path = known_folder(folder);
    ASSERT_TRUE(path) << static_cast<int>(folder) << ": " << path.error().text();
    found.push_back(*path);
    EXPECT_TRUE(from_utf8(*path).is_absolute()) << *path;
    // A folder, or a link to one: Wine links the desktop to the Unix home.
    const PathKind kind = path_kind(*path);
    // Other is accepted for the path as given because a link isn't reported as a Folder; the check
    // after final_path then demands that it leads to a real one.
    EXPECT_TRUE(kind == PathKind::Folder || kind == PathKind::Other) << *path;
    const auto resolved = final_path(*path);
    ASSERT_TRUE(resolved) << *path;
    EXPECT_EQ(path_kind(*resolved), PathKind::Folder) << *resolved;
  }
  // Two lookups that both succeed could still return the same folder if the identifiers were mixed
  // up.
  EXPECT_NE(found[0], found[1]);
}

// The per-user programs folder need not exist before the first install.
TEST_F(ShellTest, UserProgramFilesIsAbsolute) {
  const auto path = known_folder(KnownFolder::UserProgramFiles);
  // Skips when Wine fails the lookup, not merely because it is Wine: a Wine that knows the folder
  // goes through all the checks.
  if (const auto wine = wine_version(); wine && !path) {
    GTEST_SKIP() << "Wine " << *wine << " doesn't know FOLDERID_UserProgramFiles: " << path.error().text();
  }
  ASSERT_TRUE(path) << path.error().text();
  EXPECT_TRUE(from_utf8(*path).is_absolute()) << *path;
  // Programs is the Start menu's folder of shortcuts, easily mistaken for the folder that programs
  // are installed in, so the two must differ.
  const auto programs = known_folder(KnownFolder::Programs);
  ASSERT_TRUE(programs) << programs.error().text();
  EXPECT_NE(*path, *programs);
}

TEST_F(ShellTest, StandInDesktopCanBeMadeUnavailable) {
  if (shell_standin_root().empty()) GTEST_SKIP() << "the real shell has no stand-in to steer";
  const std::filesystem::path known = from_utf8(shell_standin_root()) / "known";
  std::filesystem::create_directories(known);
  // The marker is named after the folder it blocks. Programs must still be found while it exists,
  // and Desktop must come back once it is removed, so an answer can't be kept from an earlier
  // call.
  testing::write_text(known / "Desktop.unavailable", "");
  EXPECT_FALSE(known_folder(KnownFolder::Desktop));
  EXPECT_TRUE(known_folder(KnownFolder::Programs));
  std::filesystem::remove(known / "Desktop.unavailable");
  EXPECT_TRUE(known_folder(KnownFolder::Desktop));
}

}  // namespace
}  // namespace tolva::os
