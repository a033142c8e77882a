/*
 * Checks which paths of a build may be written to a Windows disk, when two of them name the same
 * file, and how they are shown and joined to a folder. The tables of PathCase feed one
 * parameterised test that asks is_safe_path. Further tests cover the letter-case folding behind
 * PathKeys and name_key, and the search for a path used as both file and folder, which needs a
 * file list and its keys filled together.
 */
#include "list/path_rules.hpp"

#include <gtest/gtest.h>

#include "list/build_manifest.hpp"
#include "os/path.hpp"

namespace tolva::list {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct PathCase {
  std::string path;
  bool safe;
};

class SafePath : public testing::TestWithParam<PathCase> {};

// The path is quoted in the message because many cases hold control characters or broken UTF-8
// that would garble the output.
TEST_P(SafePath, Judged) {
  EXPECT_EQ(is_safe_path(GetParam().path), GetParam().safe) << quoted_path(GetParam().path);
}

const std::string k255 = repeat("a", 255);
const std::string kAstral = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

// Windows drops a dot or space at the end of a name, so these are refused in folders too, while a
// leading space is kept and allowed. The case with a zero byte needs its explicit length, and
// literals such as "a\x1f" "b" are split because the b would otherwise be read as part of the hex
// escape.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SafePath,
    testing::Values(PathCase{"a/b/c.txt", true}, PathCase{"", false}, PathCase{"/a", false},
                    PathCase{"a/", false}, PathCase{"a//b", false}, PathCase{"./a", false},
                    PathCase{"a/../b", false}, PathCase{"a/.", false}, PathCase{"..", false},
                    PathCase{"C:/x", false}, PathCase{"a\\b", false}, PathCase{"a:b", false},
                    PathCase{"what?.txt", false}, PathCase{"a\tb", false}, PathCase{"a*b", false},
                    PathCase{"a\"b", false}, PathCase{"a<b", false}, PathCase{"a>b", false},
                    PathCase{"a|b", false}, PathCase{std::string("a\0b", 3), false},
                    PathCase{"a\x1f" "b", false}, PathCase{"a\x7f" "b", true},
                    PathCase{"notes.", false}, PathCase{"notes.txt.", false}, PathCase{"a ", false},
                    PathCase{" a", true}, PathCase{"dir./x", false}, PathCase{"\xC3\xA9t\xC3\xA9.txt", true},
                    PathCase{"bad\xFFutf8", false}));

INSTANTIATE_TEST_SUITE_P(
    ReservedNames, SafePath,
    testing::Values(PathCase{"CON", false}, PathCase{"nul.txt", false}, PathCase{"Aux.tar.gz", false},
                    PathCase{"com1", false}, PathCase{"LPT9.log", false}, PathCase{"com0", false},
                    PathCase{"con.d/x", false}, PathCase{"x/con", false}, PathCase{"prn..x", false},
                    PathCase{"console", true}, PathCase{"conf", true}, PathCase{"com", true},
                    PathCase{"com10", true}, PathCase{"lpt", true}, PathCase{"prn_", true},
                    PathCase{"aux-1.txt", true}, PathCase{"icon", true}, PathCase{"con2", true},
                    PathCase{"con.\xE2\x80\xA8x", false},  // U+2028 after the stem is no way out
                    // Windows counts the superscript digits of Latin-1 as digits too.
                    PathCase{"com\xC2\xB9", false}, PathCase{"COM\xC2\xB2.txt", false},
                    PathCase{"lpt\xC2\xB3", false}, PathCase{"x/LPT\xC2\xB9.log", false},
                    PathCase{"com\xE2\x81\xB4", true},  // superscript four is not among them
                    PathCase{"CONIN$", false}, PathCase{"conout$.log", false}, PathCase{"Clock$", false},
                    PathCase{"a/clock$.x", false}, PathCase{"conin", true}, PathCase{"clock", true},
                    PathCase{"conin$x", true},
                    // Spaces between the stem and the end or the extension are dropped by Windows.
                    PathCase{"con .txt", false}, PathCase{"NUL  .x", false}, PathCase{"com1 .log", false},
                    PathCase{"con x.txt", true}));

// A name of the shape Windows gives a file as its 8.3 short name could open
// another file of the build under that name.
INSTANTIATE_TEST_SUITE_P(
    ShortNames, SafePath,
    testing::Values(PathCase{"LONGFI~1.TXT", false}, PathCase{"longfi~1.txt", false}, PathCase{"dir/AB~12", false},
                    PathCase{"PROGRA~1/x.txt", false}, PathCase{"x~1", false}, PathCase{"AB12CD~9.J", false},
                    PathCase{"my~file.txt", true}, PathCase{"backup~", true}, PathCase{"FILE~1.JSON", true},
                    PathCase{"file~1.tar.gz", true}, PathCase{"VERYLONG~1.txt", true}, PathCase{"a~b1.txt", true},
                    PathCase{"~", true}));

// Lengths count UTF-16 units, at most 255 in a component and 400 in a path, separators included:
// 254 + 1 + 145 = 400 passes. Counting bytes would refuse the 127 emoji, which take 508, and
// counting code points would accept 128 of them.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SafePath,
    testing::Values(PathCase{k255, true}, PathCase{k255 + "a", false},
                    PathCase{k255 + "/" + repeat("b", 144), true},       // 400 units
                    PathCase{k255 + "/" + repeat("b", 145), false},      // 401 units
                    PathCase{repeat(kAstral, 127), true},                // 254 units
                    PathCase{repeat(kAstral, 128), false},               // 256 units
                    PathCase{repeat(kAstral, 127) + "/" + repeat("b", 145), true},
                    PathCase{repeat(kAstral, 127) + "/" + repeat("b", 146), false}));

TEST(QuotedPath, EscapesWhatCannotBeShown) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"a\tb", "\"a\\tb\""},
      {"a\\b\"c", "\"a\\\\b\\\"c\""},
      {std::string("\n\r\0", 3), "\"\\n\\r\\0\""},
      {"esc\x1b", "\"esc\\u{1b}\""},
      {"del\x7f", "\"del\\u{7f}\""},
      {"it's", "\"it's\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"e\xCC\x81", "\"e\\u{301}\""},          // combining acute accent
      {"zw\xE2\x80\x8B", "\"zw\\u{200b}\""},  // zero width space
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const auto& [path, quoted] : cases) EXPECT_EQ(quoted_path(path), quoted);
}

// add returns true when an equal path was added before, so the order of these lines matters. The
// key covers the folders too, which is why docs/Readme.txt is new.
TEST(PathKeys, LetterCaseDoesNotMakeTwoFiles) {
  PathKeys seen;
  EXPECT_FALSE(seen.add("Readme.txt"));
  EXPECT_TRUE(seen.add("README.txt"));
  EXPECT_TRUE(seen.add("Readme.txt"));
  EXPECT_FALSE(seen.add("docs/Readme.txt"));
  EXPECT_TRUE(seen.add("DOCS/readme.TXT"));
  EXPECT_FALSE(seen.add("\xC3\x89t\xC3\xA9.txt"));     // Été.txt
  EXPECT_TRUE(seen.add("\xC3\xA9t\xC3\x89.TXT"));      // éTÉ.TXT
  EXPECT_FALSE(seen.add("\xCF\x83"));                   // σ
  EXPECT_TRUE(seen.add("\xCE\xA3"));                    // Σ
}

TEST(NameKey, EqualForNamesWindowsHoldsToBeOne) {
  EXPECT_EQ(name_key("Readme.TXT"), name_key("README.txt"));
  EXPECT_EQ(name_key("\xC3\x84/b"), name_key("\xC3\xA4/B"));  // Ä/b and ä/B
  EXPECT_NE(name_key("a.txt"), name_key("b.txt"));
  // Only letter case is folded; an accent still makes a different name.
  EXPECT_NE(name_key("e.txt"), name_key("\xC3\xA9.txt"));
}

std::optional<std::string> clash_of(std::initializer_list<std::string_view> paths) {
  BuildFiles files;
  PathKeys keys;
  for (const auto path : paths) {
    files.add(path, {}, 0, {});
    // The search expects a list without duplicates, so a repeated path here is a mistake in the
    // test's own input.
    EXPECT_FALSE(keys.add(path)) << path;
  }
  return list::find_file_folder_clash(files, keys);
}

// Entries are tried in list order, and the prefixes of each from the shortest: x/y/z lies below
// both x and x/y, and x is reported. The spelling comes from the entry below the folder, so A
// beside a/b gives a.
TEST(FileFolderClash, FindsShortestPrefixOfFirstEntry) {
  EXPECT_EQ(clash_of({"a", "a/b"}), "a");
  EXPECT_EQ(clash_of({"a/b", "a"}), "a");
  EXPECT_EQ(clash_of({"x/y/z", "x/y", "x"}), "x");
  EXPECT_EQ(clash_of({"p/q", "x/y/z", "x/y"}), "x/y");
  EXPECT_EQ(clash_of({"a/b", "a/c"}), std::nullopt);
  EXPECT_EQ(clash_of({"A", "a/b"}), "a");
  EXPECT_EQ(clash_of({"Docs/Guide/x", "docs/guide"}), "Docs/Guide");
  EXPECT_EQ(clash_of({"\xC3\x89/x", "\xC3\xA9"}), "\xC3\x89");  // É/x beside é
  EXPECT_EQ(clash_of({"Dir/a", "dir/b"}), std::nullopt);
  EXPECT_EQ(clash_of({}), std::nullopt);
}

TEST(LocalPath, JoinsComponentsUnderTheFolder) {
  const char s = os::kPathSeparator;
  EXPECT_EQ(local_path("base", "a/b/c.txt"), std::string("base") + s + "a" + s + "b" + s + "c.txt");
  // A folder that already ends in a separator must not get a second one.
  EXPECT_EQ(local_path(std::string("base") + s, "f"), std::string("base") + s + "f");
}

}  // namespace
}  // namespace tolva::list
