/*
 * Checks which file names publish_release accepts, using small folders whose files each contain
 * their own name. The parameterised test writes one case's names, reads the folder back to see
 * whether the file system kept them, and then expects an exact refusal and no live pointer in the
 * output. The plain test publishes names that come close to clashing and must pass.
 */
#include "publisher/publisher.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/temp_folder.hpp"

namespace tolva::tools {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

struct Refusal {
  std::vector<std::string> files;
  std::string message;
};

// GoogleTest finds this by argument lookup and shows the message as the parameter's value in place
// of its raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.message; }

class PublisherRefuses : public ::testing::TestWithParam<Refusal> {};

// A folder that Windows could not hold as it is must not become a release
// whose install fails on every try.
TEST_P(PublisherRefuses, WhatWindowsCannotHold) {
  const TempFolder input, output;
  for (const std::string& name : GetParam().files) {
    // Going through char8_t has the bytes read as UTF-8 rather than in the system's code page,
    // which matters for "com\xC2\xB3.log".
    const fs::path file = input.path() / fs::path(std::u8string(name.begin(), name.end()));
    std::error_code error;
    // Failure is left to the comparison below: where letter case is ignored, "a/b" can't get its
    // folder once the file "A" exists, and the case is skipped.
    fs::create_directories(file.parent_path(), error);
    std::ofstream(file) << name;
  }
  std::set<std::string> made;
  for (auto it = fs::recursive_directory_iterator(input.path()); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    // The generic form has forward slashes on Windows too, as the cases are written.
    const std::u8string relative = fs::relative(it->path(), input.path()).generic_u8string();
    made.emplace(relative.begin(), relative.end());
  }
  // Windows' file system can't make these folders: it merges names that
  // differ in letter case, and takes some of the names for devices.
  if (made != std::set<std::string>(GetParam().files.begin(), GetParam().files.end())) {
    GTEST_SKIP() << "this file system can't hold these names as they are";
  }

  const auto published = publish_release({input.path(), output.path(), "1.0.0"});
  ASSERT_FALSE(published) << "published as " << published->build;
  EXPECT_EQ(published.error(), GetParam().message);
  // A refusal must come before the pointer is written, or clients would be sent to a release that
  // was turned down.
  EXPECT_FALSE(fs::exists(output.path() / "downloads" / "rollout.json"));
}

// The messages name the clashing paths in byte order, not in the order listed: "README.txt"
// precedes "Readme.txt" because 'E' (0x45) sorts below 'e' (0x65).
INSTANTIATE_TEST_SUITE_P(
    Cases, PublisherRefuses,
    ::testing::Values(
        Refusal{{"Readme.txt", "README.txt"},
                "README.txt and Readme.txt differ only in letter case, which Windows doesn't tell apart"},
        Refusal{{"docs/Guide.md", "Docs/guide.md"},
                "Docs/guide.md and docs/Guide.md differ only in letter case, which Windows doesn't tell apart"},
        Refusal{{"A", "a/b"},
                "A is a file and a/b needs a folder of that name, which Windows doesn't tell apart by letter case"},
        Refusal{{"bin/Tools", "bin/tools/x.dll"},
                "bin/Tools is a file and bin/tools/x.dll needs a folder of that name, which Windows doesn't tell "
                "apart by letter case"},
        Refusal{{"CONOUT$"}, "a file has an unsafe path: \"CONOUT$\""},
        Refusal{{"com\xC2\xB3.log"}, "a file has an unsafe path: \"com\xC2\xB3.log\""},
        Refusal{{"data/LONGFI~1.TXT", "data/LongFileName.txt"},
                "a file has an unsafe path: \"data/LONGFI~1.TXT\""}));

// Guards against refusing too much: "docs" and "Docs2" differ by a character as well as by case,
// and "my~file.txt" has a tilde without the digit that "LONGFI~1.TXT" has.
TEST(Publisher, PublishesNamesThatDifferInMoreThanCase) {
  const TempFolder input, output;
  for (const char* name : {"Readme.txt", "Readme.md", "docs/a", "Docs2/a", "my~file.txt"}) {
    const fs::path file = input.path() / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << name;
  }
  const auto published = publish_release({input.path(), output.path(), "1.0.0"});
  ASSERT_TRUE(published) << published.error();
  EXPECT_EQ(published->files, 5u);
}

}  // namespace
}  // namespace tolva::tools
