// Setup deletes, renames and lists only what it made itself, and never
// through a link or junction.
#include <gtest/gtest.h>

#include <algorithm>

#include "install/install_location.hpp"
#include "install/layout.hpp"
#include "install/staging.hpp"
#include "os/filesystem.hpp"
#include "support/install_fixture.hpp"

namespace tolva::install {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Build names are 40 lower-case hex digits. The three differ from their first character on, so a
// failed comparison shows at once which build is meant.
const std::string kKeep = "0123456789abcdef0123456789abcdef01234567";
const std::string kOld = "89abcdef0123456789abcdef0123456789abcdef";
const std::string kOther = "fedcba9876543210fedcba9876543210fedcba98";

// Lists one level only, links included under their own names. Directory order is unspecified, so
// the names are sorted to make comparisons stable.
std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder link, or a skip when this system won't make one.
bool make_link(const fs::path& link, const fs::path& target) {
  const auto made = os::create_folder_link(link.string(), target.string());
  // Success of the call isn't enough. The link must also be reported as Other, neither file nor
  // folder, since the code under test has to tell it from a real folder.
  return made && os::path_kind(link.string()) == os::PathKind::Other;
}

// Removal goes by the exact form of the name: 40 lower-case hex digits, alone or with .partial or
// .trash, and not the build to keep. Everything else under app belongs to the user.
TEST(RetireOldBuilds, OnlyTolvasOwnNamesGo) {
  TempFolder root;
  const fs::path app = root.path() / "app";
  write_file(app / kKeep / "Tolva.exe", "new");
  write_file(app / kOld / "Tolva.exe", "old");
  write_file(app / (kOther + ".partial") / "half", "x");
  write_file(app / (kOther + ".trash") / "x", "x");
  // The user's own things in a folder that happened to be called app.
  write_file(app / "src" / "main.c", "int main() {}");
  write_file(app / "notes.txt", "mine");
  write_file(app / (kOld + ".backup") / "x", "mine");
  std::string upper = kOld;
  // Turns the leading 8 into A: still 40 hex digits, but no longer all lower-case, so not a build
  // name. It also differs from kOld by more than case, so the two don't collide on a disk that
  // ignores case.
  upper[0] = 'A';
  write_file(app / upper / "x", "mine");

  retire_old_builds(app.string(), kKeep);
  const std::vector<std::string> expected = {kKeep, kOld + ".backup", upper, "notes.txt", "src"};
  std::vector<std::string> sorted_expected = expected;
  // entries_of returns sorted names, so the expectation is sorted the same way and its order in
  // the list above doesn't matter.
  std::sort(sorted_expected.begin(), sorted_expected.end());
  EXPECT_EQ(entries_of(app), sorted_expected);
  EXPECT_EQ(read_file(app / "src" / "main.c"), "int main() {}");
}

// When app itself is a link, even a name that looks exactly like an old build stays, because the
// folder behind the link isn't Setup's.
TEST(RetireOldBuilds, AnAppFolderThatIsALinkIsLeftAlone) {
  TempFolder root;
  const fs::path documents = root.path() / "Documents";
  write_file(documents / "letter.txt", "dear");
  write_file(documents / kOld / "x", "a folder of the user's that looks like a build");
  const fs::path app = root.path() / "Tolva" / "app";
  // Only the parent is made; the app entry must not exist yet, as the link takes that name.
  fs::create_directories(app.parent_path());
  if (!make_link(app, documents)) GTEST_SKIP() << "no folder link can be made here";
  retire_old_builds(app.string(), kKeep);
  EXPECT_EQ(entries_of(documents), (std::vector<std::string>{kOld, "letter.txt"}));
  EXPECT_EQ(read_file(documents / kOld / "x"), "a folder of the user's that looks like a build");
}

// Here app is a real folder and one build entry in it is a link. The link goes, but deletion must
// not descend into the folder it points at.
TEST(RetireOldBuilds, ABuildEntryThatIsALinkGoesAsTheLinkOnly) {
  TempFolder root;
  const fs::path outside = root.path() / "outside";
  write_file(outside / "keep.txt", "keep");
  const fs::path app = root.path() / "app";
  write_file(app / kKeep / "Tolva.exe", "new");
  if (!make_link(app / kOld, outside)) GTEST_SKIP() << "no folder link can be made here";
  retire_old_builds(app.string(), kKeep);
  EXPECT_EQ(entries_of(app), std::vector<std::string>{kKeep});
  EXPECT_EQ(read_file(outside / "keep.txt"), "keep");
}

TEST(HoldsInstall, NeitherALinkedFolderNorALinkedAppCounts) {
  TempFolder root;
  const fs::path real = root.path() / "real";
  write_file(real / "current", kKeep + "\n");
  write_file(real / "app" / kKeep / "Tolva.exe", "x");
  // Shows first that the folder counts when reached directly, so that the refusal below can only
  // come from the link.
  ASSERT_TRUE(holds_install(real.string()));
  if (!make_link(root.path() / "linked", real)) GTEST_SKIP() << "no folder link can be made here";
  EXPECT_FALSE(holds_install((root.path() / "linked").string()));

  const fs::path other = root.path() / "other";
  fs::create_directories(other);
  // An assertion and not a skip: a link could be made a moment ago, so a failure now is a real
  // one.
  ASSERT_TRUE(make_link(other / "app", real / "app"));
  EXPECT_FALSE(holds_install(other.string()));
}

// Staging has to be written under app. If app is a link, following it would put the new build into
// the user's folder, so the link is replaced by a real folder first.
TEST(PrepareStaging, AnAppLinkIsReplacedNotFollowed) {
  TempFolder root;
  const fs::path documents = root.path() / "Documents";
  write_file(documents / "letter.txt", "dear");
  const fs::path folder = root.path() / "Tolva";
  fs::create_directories(folder);
  if (!make_link(folder / "app", documents)) GTEST_SKIP() << "no folder link can be made here";
  const auto staging = prepare_staging(folder.string(), kKeep, {});
  ASSERT_TRUE(staging) << staging.error();
  EXPECT_EQ(os::path_kind((folder / "app").string()), os::PathKind::Folder);
  // The one old file and nothing more: no staging folder was made through the link and nothing was
  // deleted there.
  EXPECT_EQ(entries_of(documents), std::vector<std::string>{"letter.txt"});
}

TEST(HoldsInstall, ACurrentFileCountsOnlyWhenItNamesABuild) {
  TempFolder root;
  const fs::path& r = root.path();
  // A build name may be followed by one line ending, LF or CRLF, or by none. A second line feed,
  // other text or an empty file makes the content no build name.
  const std::vector<std::pair<std::string, bool>> cases = {
      {kKeep + "\n", true}, {kKeep + "\r\n", true}, {kKeep, true},
      {"anything", false}, {"", false}, {kKeep + "\n\n", false},
  };
  for (const auto& [content, expected] : cases) {
    const fs::path folder = r / std::to_string(&content - &cases[0].first);
    write_file(folder / "current", content);
    EXPECT_EQ(holds_install(folder.string()), expected) << content;
  }
}

TEST(HoldsInstall, OnlyAFullPathCanHoldAnInstall) {
  TempFolder root;
  // Both places get a valid current file, so if the empty or the relative path were resolved
  // against the working folder, it would count as an install.
  write_file(root.path() / "current", kKeep + "\n");
  write_file(root.path() / "Tolva" / "current", kKeep + "\n");
  const fs::path before = fs::current_path();
  fs::current_path(root.path());
  const bool empty = holds_install("");
  const bool relative = holds_install("Tolva");
  // The working folder belongs to the whole process. It is put back before the checks and before
  // the temporary folder is deleted, which Windows refuses for a folder in use as the working one.
  fs::current_path(before);
  EXPECT_FALSE(empty);
  EXPECT_FALSE(relative);
}

}  // namespace
}  // namespace tolva::install
