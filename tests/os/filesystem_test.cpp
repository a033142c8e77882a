/*
 * Tests the file system functions of the OS layer on real files in a temporary folder. The tested
 * functions take UTF-8 strings, mostly made by at(), while much of the set-up and cross-checking
 * uses std::filesystem paths from fs_at(), so the layer isn't judged only by itself. Failures come
 * back as values, and error_kind() reduces them to kinds that hold on both Windows and Linux.
 * Where a link or an odd name can't be made, a test leaves that part out or marks itself skipped.
 */
#include "os/filesystem.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "os/file.hpp"
#include "os/path.hpp"
#include "os_test_support.hpp"
#include "support/temp_folder.hpp"

namespace tolva::os {
namespace {

using testing::from_utf8;
using testing::kWindowsRules;
using testing::read_text;
using testing::utf8;
using testing::write_text;
namespace fs = std::filesystem;

class FilesystemTest : public ::testing::Test {
 protected:
  // A path inside the test's folder; "/" in `relative` becomes the system's separator.
  std::string at(std::string_view relative) const {
    // Join first, then replace, so separators inside `relative` are converted too. Where the
    // system separator is "/" already, nothing changes.
    std::string path = join_path(utf8(temp_.path()), relative);
    std::replace(path.begin(), path.end(), '/', kPathSeparator);
    return path;
  }
  fs::path fs_at(std::string_view relative) const { return from_utf8(at(relative)); }

  tolva::testing::TempFolder temp_;
};

// Sorted because a folder's listing order isn't fixed. The order is by bytes, so in the listing
// test "sub" comes before the name that starts with byte 0xC3.
std::vector<std::string> names_of(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

// On POSIX the write bit guards different things: a read-only file can still be deleted, but a
// folder without the bit refuses to have its entries removed. The second is what the tree test
// needs remove_path to overcome.
void make_read_only(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST_F(FilesystemTest, PathKindDoesNotFollowLinks) {
  fs::create_directories(fs_at("folder"));
  write_text(fs_at("file"), "x");
  // A path below a missing folder and a path below a plain file both count as missing, though
  // POSIX reports them with different errors.
  const std::vector<std::pair<std::string, PathKind>> cases = {
      {at("folder"), PathKind::Folder},
      {at("file"), PathKind::File},
      {at("missing"), PathKind::Missing},
      {join_path(at("missing"), "below"), PathKind::Missing},
      {join_path(at("file"), "below"), PathKind::Missing},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(path_kind(path), kind) << path;

  // Making a link may be refused on some systems, so this part runs only if one really appeared. A
  // link to a folder is Other, not Folder.
  if (create_folder_link(at("link"), at("folder")) && path_kind(at("link")) != PathKind::Missing) {
    EXPECT_EQ(path_kind(at("link")), PathKind::Other);
  }
}

TEST_F(FilesystemTest, ListFolderGivesEveryEntryOnce) {
  fs::create_directories(fs_at("list/sub"));
  write_text(fs_at("list/a.txt"), "a");
  write_text(fs_at("list/\xc3\xa9t\xc3\xa9 \xe4\xb8\xad"), "b");
  const auto listed = list_folder(at("list"));
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"a.txt", "sub", "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad"}));
  for (const FolderEntry& entry : *listed) EXPECT_TRUE(entry.valid_unicode) << entry.name;

  // An empty folder is a success with no entries, which also shows that "." and ".." are left out.
  const auto empty = list_folder(at("list/sub"));
  ASSERT_TRUE(empty) << empty.error().text();
  EXPECT_TRUE(empty->empty());

  const auto missing = list_folder(at("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(error_kind(missing.error()), ErrorKind::NotFound) << missing.error().text();
}

TEST_F(FilesystemTest, ListFolderMarksNamesThatAreNotUnicode) {
  fs::create_directories(fs_at("odd"));
  // A byte that is not UTF-8 on Linux, a lone surrogate on Windows.
  const fs::path odd = kWindowsRules ? fs_at("odd") / std::wstring{L'a', wchar_t(0xD800), L'b'}
                                     : fs::path(at("odd") + "/a\xff" "b");
  if (!std::ofstream(odd)) GTEST_SKIP() << "this file system refuses a name that is not valid Unicode";
  const auto listed = list_folder(at("odd"));
  ASSERT_TRUE(listed) << listed.error().text();
  ASSERT_EQ(listed->size(), 1u);
  if (listed->front().valid_unicode) GTEST_SKIP() << "the file system stored the name as valid Unicode";
  // The invalid part becomes one U+FFFD, written here as its three UTF-8 bytes. The literal is
  // split because "b" is a hex digit and would be read as part of the escape before it.
  EXPECT_EQ(listed->front().name, "a\xef\xbf\xbd" "b");
}

TEST_F(FilesystemTest, RemovePathDeletesTreeButNotWhatLinksPointTo) {
  fs::create_directories(fs_at("outside"));
  write_text(fs_at("outside/keep.txt"), "keep");
  fs::create_directories(fs_at("tree/sub/deeper"));
  write_text(fs_at("tree/top.txt"), "top");
  write_text(fs_at("tree/sub/read-only.txt"), "ro");
  write_text(fs_at("tree/sub/deeper/d.txt"), "d");
  // Permissions go last: without write permission the folder "deeper" would take no d.txt.
  make_read_only(fs_at("tree/sub/read-only.txt"));
  make_read_only(fs_at("tree/sub/deeper"));

  const auto linked = create_folder_link(at("tree/sub/link"), at("outside"));
  const bool have_link = linked && path_kind(at("tree/sub/link")) == PathKind::Other;

  const auto removed = remove_path(at("tree"));
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_EQ(path_kind(at("tree")), PathKind::Missing);
  EXPECT_EQ(read_text(fs_at("outside/keep.txt")), "keep");
  // Skipping comes last, so the checks on the rest of the tree have already run.
  if (!have_link) {
    GTEST_SKIP() << "no folder link could be made here ("
                 << (linked ? "made, but not seen as a link" : linked.error().text())
                 << "); the rest of the tree was removed";
  }
}

TEST_F(FilesystemTest, RemovePathOfSingleFilesAndMissingPaths) {
  write_text(fs_at("plain.txt"), "p");
  write_text(fs_at("read-only.txt"), "r");
  make_read_only(fs_at("read-only.txt"));
  // A path that is already gone counts as removed, even when its parent is missing too, so removal
  // can be repeated.
  for (const std::string& path : {at("plain.txt"), at("read-only.txt"), at("missing"), join_path(at("missing"), "x")}) {
    const auto removed = remove_path(path);
    EXPECT_TRUE(removed) << path << ": " << removed.error().text();
    EXPECT_EQ(path_kind(path), PathKind::Missing) << path;
  }
}

// Beyond the classic 260-character limit of Windows paths.
TEST_F(FilesystemTest, RemovePathHandlesLongPaths) {
  std::string deep = at("long");
  while (deep.size() < 400) append_path_component(deep, std::string(40, 'd'));
  ASSERT_TRUE(create_directories(deep));
  const std::string file = join_path(deep, "f.txt");
  {
    // The File lives only in this block, so it is destroyed before the removal; Windows can refuse
    // to delete a file that is still open.
    auto created = File::create(file);
    ASSERT_TRUE(created) << created.error().text();
    ASSERT_TRUE(created->write_all_at(std::string("long"), 0));
  }
  ASSERT_EQ(path_kind(file), PathKind::File);
  const auto removed = remove_path(at("long"));
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_EQ(path_kind(at("long")), PathKind::Missing);
}

// Folders nested deeper than a process may hold descriptors open, or than a
// recursion's stack allows, go all the same. The tree grows by renames, so
// that no path grows with it. (Under Wine, depth is bounded by the Unix path
// behind it: a few thousand levels.)
TEST_F(FilesystemTest, RemovePathHandlesAnyDepth) {
  const int depth = 1500;  // past the common limit of 1024 open descriptors
  const std::string top = at("deep");
  const std::string chain = join_path(top, "chain");
  const std::string next = join_path(top, "next");
  ASSERT_TRUE(create_directories(chain));
  {
    auto created = File::create(join_path(chain, "f.txt"));
    ASSERT_TRUE(created) << created.error().text();
  }
  // Each round wraps the chain in one more folder: chain moves to next/d, then next takes the name
  // chain. After one round the file is at chain/d/f.txt, after two at chain/d/d/f.txt. The second
  // rename needs the first to have freed the name "chain", and the next round's create_new_folder
  // needs "next" to be free again. The file's own path grows by two characters a level, 3000 in
  // all.
  for (int level = 0; level < depth; ++level) {
    ASSERT_TRUE(create_new_folder(next)) << level;
    const auto inside = rename_path(chain, join_path(next, "d"));
    ASSERT_TRUE(inside) << level << ": " << inside.error().text();
    const auto back = rename_path(next, chain);
    ASSERT_TRUE(back) << level << ": " << back.error().text();
  }
  const auto removed = remove_path(top);
  ASSERT_TRUE(removed) << removed.error().text();
  EXPECT_EQ(path_kind(top), PathKind::Missing);
}

TEST_F(FilesystemTest, RemoveEmptyFolderAndRemoveFile) {
  fs::create_directories(fs_at("full"));
  write_text(fs_at("full/f.txt"), "f");
  fs::create_directories(fs_at("empty"));

  const auto not_empty = remove_empty_folder(at("full"));
  ASSERT_FALSE(not_empty);
  EXPECT_EQ(error_kind(not_empty.error()), ErrorKind::FolderNotEmpty) << not_empty.error().text();
  EXPECT_EQ(path_kind(at("full/f.txt")), PathKind::File);

  EXPECT_TRUE(remove_empty_folder(at("empty")));
  EXPECT_EQ(path_kind(at("empty")), PathKind::Missing);

  EXPECT_TRUE(remove_file(at("full/f.txt")));
  EXPECT_EQ(path_kind(at("full/f.txt")), PathKind::Missing);
}

TEST_F(FilesystemTest, RenamePathReplacesTheTarget) {
  write_text(fs_at("from.txt"), "new content");
  write_text(fs_at("to.txt"), "old content that is longer");
  const auto renamed = rename_path(at("from.txt"), at("to.txt"));
  ASSERT_TRUE(renamed) << renamed.error().text();
  EXPECT_EQ(path_kind(at("from.txt")), PathKind::Missing);
  EXPECT_EQ(read_text(fs_at("to.txt")), "new content");

  fs::create_directories(fs_at("staging/inner"));
  ASSERT_TRUE(rename_path(at("staging"), at("build")));
  EXPECT_EQ(path_kind(join_path(at("build"), "inner")), PathKind::Folder);

  const auto missing = rename_path(at("missing"), at("elsewhere"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(error_kind(missing.error()), ErrorKind::NotFound) << missing.error().text();
}

TEST_F(FilesystemTest, CopyFileReplacesTheTarget) {
  // The explicit length is needed because a plain literal would end at the zero byte, after 6 of
  // the 16 bytes. The zero and the CR LF show a copy made without text conversion.
  const std::string content("binary\0content\r\n", 16);
  write_text(fs_at("source"), content);
  // Longer than the source, so a copy that didn't cut the target would leave a tail of old text.
  write_text(fs_at("target"), "an older and longer content");
  const auto copied = copy_file(at("source"), at("target"));
  ASSERT_TRUE(copied) << copied.error().text();
  EXPECT_EQ(read_text(fs_at("target")), content);
  EXPECT_EQ(read_text(fs_at("source")), content);
  const auto size = file_size(at("target"));
  ASSERT_TRUE(size) << size.error().text();
  EXPECT_EQ(*size, content.size());

  const auto missing = copy_file(at("missing"), at("copy"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(error_kind(missing.error()), ErrorKind::NotFound) << missing.error().text();
  EXPECT_EQ(path_kind(at("copy")), PathKind::Missing);
}

TEST_F(FilesystemTest, FinalPathIsOneForEverySpellingOfAFile) {
  fs::create_directories(fs_at("Folder/sub"));
  write_text(fs_at("Folder/Mixed.txt"), "m");
  const std::string canonical = join_path(at("Folder"), "Mixed.txt");
  const std::string sep(1, kPathSeparator);
  std::vector<std::string> spellings = {
      canonical,
      at("Folder") + sep + "sub" + sep + ".." + sep + "Mixed.txt",
      at("Folder") + sep + "." + sep + "Mixed.txt",
  };
  // Under Windows rules, names that differ only in case are the same file; on a case-sensitive
  // system these paths would be missing.
  if (kWindowsRules) {
    spellings.push_back(join_path(at("FOLDER"), "mixed.TXT"));
    spellings.push_back(join_path(at("folder"), "MIXED.txt"));
  }
  const auto expected = final_path(canonical);
  ASSERT_TRUE(expected);
  EXPECT_TRUE(from_utf8(*expected).is_absolute()) << *expected;
  // Windows' own query for a final path puts this prefix in front; callers get the path without
  // it.
  EXPECT_FALSE(expected->starts_with("\\\\?\\")) << *expected;
  EXPECT_EQ(utf8(from_utf8(*expected).filename()), "Mixed.txt");
  for (const std::string& spelling : spellings) EXPECT_EQ(final_path(spelling), expected) << spelling;

  EXPECT_EQ(final_path(at("missing.txt")), std::nullopt);
  EXPECT_NE(final_path(at("Folder/sub")), expected);
}

TEST_F(FilesystemTest, FinalPathResolvesLinks) {
  fs::create_directories(fs_at("real"));
  write_text(fs_at("real/f.txt"), "f");
  const auto linked = create_folder_link(at("alias"), at("real"));
  if (!linked || path_kind(at("alias")) != PathKind::Other) {
    GTEST_SKIP() << "no folder link could be made here"
                 << (linked ? std::string() : ": " + linked.error().text());
  }
  const auto through_link = final_path(join_path(at("alias"), "f.txt"));
  // Checked first because two failed lookups would compare equal below.
  ASSERT_TRUE(through_link);
  EXPECT_EQ(through_link, final_path(join_path(at("real"), "f.txt")));
}

TEST_F(FilesystemTest, TempFolderIsAnExistingFolder) {
  const auto folder = temp_folder();
  ASSERT_TRUE(folder) << folder.error().text();
  EXPECT_TRUE(from_utf8(*folder).is_absolute()) << *folder;
  EXPECT_EQ(path_kind(*folder), PathKind::Folder) << *folder;
}

TEST_F(FilesystemTest, ErrorKindsOfCommonFailures) {
  write_text(fs_at("file"), "x");
  // Built by a lambda with emplace_back because a braced list copies its elements, which would
  // require File to be copyable.
  const std::vector<std::pair<std::string, std::expected<File, OsError>>> cases = [&] {
    std::vector<std::pair<std::string, std::expected<File, OsError>>> c;
    c.emplace_back("missing file", File::open_for_reading(at("missing.txt")));
    c.emplace_back("missing folder", File::open_for_reading(join_path(at("missing"), "f.txt")));
    // POSIX has a separate error for a file used as a folder; it has to map to NotFound as well.
    c.emplace_back("file as folder", File::open_for_writing(join_path(at("file"), "f.txt")));
    return c;
  }();
  for (const auto& [what, opened] : cases) {
    ASSERT_FALSE(opened) << what;
    EXPECT_EQ(error_kind(opened.error()), ErrorKind::NotFound) << what << ": " << opened.error().text();
  }
  // Unlike remove_path, remove_file reports a missing file as an error.
  const auto removed = remove_file(at("missing.txt"));
  ASSERT_FALSE(removed);
  EXPECT_EQ(error_kind(removed.error()), ErrorKind::NotFound) << removed.error().text();
}

}  // namespace
}  // namespace tolva::os
