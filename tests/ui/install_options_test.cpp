#include "ui/core/install_options.hpp"

#include <gtest/gtest.h>

#include "install/install_location.hpp"
#include "os/normalize_path.hpp"
#include "os/shell.hpp"
#include "support/install_fixture.hpp"
#include "support/stand_in.hpp"

namespace tolva::ui {
namespace {

namespace fs = std::filesystem;

struct Case {
  std::string text;
  std::string path;
  bool absolute;
};

TEST(NormalizePath, PlatformSpelling) {
  const std::vector<Case> windows = {
      {" C:/Users/me//Tolva/ ", "C:\\Users\\me\\Tolva", true},
      {"D:\\Apps", "D:\\Apps", true},
      {"C:\\a\\.\\b\\..\\c", "C:\\a\\b\\..\\c", true},
      {"C:\\", "C:\\", true},
      {"C:relative", "C:relative", false},
      {"Apps", "Apps", false},
      {"\\rooted\\only", "\\rooted\\only", false},
      {"//server/share//x/", "\\\\server\\share\\x", true},
      {"\\\\server", "\\\\server\\\\", false},
      {"", "", false},
  };
  const std::vector<Case> posix = {
      {" /home/me//Tolva/ ", "/home/me/Tolva", true},
      {"/a/./b/../c", "/a/b/../c", true},
      {"/", "/", true},
      {"Apps", "Apps", false},
      {"", "", false},
  };
  for (const Case& c : testing::is_windows_build() ? windows : posix) {
    const os::NormalizedPath normalized = os::normalize_path(c.text);
    EXPECT_EQ(normalized.path, c.path) << c.text;
    EXPECT_EQ(normalized.absolute, c.absolute) << c.text;
  }
}

// Without the per-user programs folder, the local application data folder's
// Programs\Tolva comes before the bare name.
TEST(DefaultInstallFolder, FallsBackToLocalProgramsBeforeTheBareName) {
  if (testing::is_windows_build()) {
    // Wine names no per-user programs folder: the proposal is still a full path.
    EXPECT_TRUE(install::is_full_path(install::default_install_folder())) << install::default_install_folder();
    return;
  }
  testing::TempFolder root;
  const std::string before = os::shell_standin_root();
  os::set_shell_standin_root(root.string());
  const fs::path known = root.path() / "known";
  fs::create_directories(known);
  struct Case {
    std::vector<std::string> unavailable;
    std::string expected;
  };
  const Case cases[] = {
      {{}, (known / "UserProgramFiles" / "Tolva").string()},
      {{"UserProgramFiles"}, (known / "LocalAppData" / "Programs" / "Tolva").string()},
      {{"UserProgramFiles", "LocalAppData"}, "Tolva"},
  };
  for (const Case& c : cases) {
    for (const std::string& name : c.unavailable) testing::write_file(known / (name + ".unavailable"), "");
    EXPECT_EQ(install::default_install_folder(), c.expected);
    EXPECT_EQ(initial_install_options(std::nullopt).folder_text, c.expected);
    for (const std::string& name : c.unavailable) fs::remove(known / (name + ".unavailable"));
  }
  os::set_shell_standin_root(before);
}

TEST(ResolveInstallFolder, FullPathsOnlyAndTolvaOnce) {
  testing::TempFolder root;
  testing::write_file(root.path() / "busy" / "notes.txt", "x");
  InstallOptions options;
  options.folder_text = "  " + (root.path() / "busy").string() + "  ";
  const auto first = resolve_install_folder(options);
  ASSERT_TRUE(first);
  EXPECT_EQ(fs::path(*first), root.path() / "busy" / "Tolva");
  // What the folder row then writes back resolves to the same folder.
  options.folder_text = *first;
  EXPECT_EQ(resolve_install_folder(options), first);

  options.folder_text = "Apps";
  EXPECT_EQ(resolve_install_folder(options), std::nullopt);

  // ".." is resolved once, here, so that files, shortcuts and the registry
  // all get the one spelling uninstall will derive again.
  const char sep = os::kPathSeparator;
  options.folder_text = root.string() + sep + "busy" + sep + ".." + sep + "new" + sep + "." + sep + "Tolva";
  EXPECT_EQ(resolve_install_folder(options), os::join_path(os::join_path(root.string(), "new"), "Tolva"));
  // A name ending in a dot or a space would be created as typed but read back
  // without it.
  for (const std::string odd : {"Apps.", "Apps ", "Apps. "}) {
    options.folder_text = root.string() + sep + odd + sep + "Tolva";
    EXPECT_EQ(resolve_install_folder(options), std::nullopt) << odd;
  }
  options.folder_text = (root.path() / "missing").string();
  EXPECT_EQ(resolve_install_folder(options), (root.path() / "missing").string());
}

TEST(ResolveInstallFolder, CachedUntilTheTextChanges) {
  testing::TempFolder root;
  InstallOptions options;
  options.folder_text = (root.path() / "empty-now").string();
  fs::create_directories(root.path() / "empty-now");
  EXPECT_EQ(resolve_install_folder(options), options.folder_text);
  // The folder fills up, but the same text keeps its first answer.
  testing::write_file(root.path() / "empty-now" / "f", "x");
  EXPECT_EQ(resolve_install_folder(options), (root.path() / "empty-now").string());
}

TEST(ResolveInstallFolder, FixedFolderWins) {
  InstallOptions options = initial_install_options(std::string("C:\\Fixed\\Tolva"));
  EXPECT_EQ(options.folder_text, "C:\\Fixed\\Tolva");
  options.folder_text = "anything else";
  EXPECT_EQ(resolve_install_folder(options), "C:\\Fixed\\Tolva");
  EXPECT_TRUE(options.desktop_shortcut);
}

}  // namespace
}  // namespace tolva::ui
