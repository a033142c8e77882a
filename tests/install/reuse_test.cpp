// An install fetches only what the install folder doesn't already hold: an
// update takes the unchanged pieces from the current build, a repair from the
// damaged build itself, a run after a killed one from its staging folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "install/layout.hpp"
#include "support/install_fixture.hpp"

namespace tolva::install {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr std::uint32_t kPiece = 4096;

std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

using Files = std::vector<std::pair<std::string, std::string>>;

class ReuseTest : public testing::InstallTest {
 protected:
  // Published in pieces of 4 KiB, so that a file has many; what was
  // published goes to `published` when asked. It asserts, so it returns
  // nothing: callers stop on its failure through ASSERT_NO_FATAL_FAILURE.
  void publish_small(const Files& files, const std::string& version, tools::Published* published = nullptr) {
    testing::TempFolder build;
    for (const auto& [path, content] : files) write_file(build.path() / path, content);
    const auto result = tools::publish_release({build.path(), server.served_folder(), version, kPiece});
    ASSERT_TRUE(result) << result.error();
    if (published != nullptr) *published = *result;
  }

  // Requests for pieces since the server's last reset.
  int chunk_requests() const { return server.piece_requests(); }

  void expect_build(const std::string& build, const Files& files) {
    for (const auto& [path, content] : files) EXPECT_EQ(read_file(folder_path() / "app" / build / path), content) << path;
    EXPECT_EQ(read_file(folder_path() / "current"), build + "\n");
  }
};

const std::string kApp = noise(20 * kPiece, 1);
const std::string kLibrary = noise(12 * kPiece + 5, 2);

std::string changed_at(std::string bytes, std::initializer_list<std::size_t> pieces) {
  for (const std::size_t piece : pieces) bytes[piece * kPiece + 1] ^= 0x33;
  return bytes;
}

TEST_F(ReuseTest, AnUpdateFetchesOnlyThePiecesThatChanged) {
  const Files one = {{"Tolva.exe", kApp}, {"lib/core.dll", kLibrary}, {"readme.txt", "one"}};
  const Files two = {{"Tolva.exe", changed_at(kApp, {3, 17})}, {"lib/core.dll", kLibrary}, {"readme.txt", "two"}};
  ASSERT_NO_FATAL_FAILURE(publish_small(one, "1.0.0"));
  ASSERT_TRUE(install());
  tools::Published next;
  ASSERT_NO_FATAL_FAILURE(publish_small(two, "1.1.0", &next));
  server.reset();
  const auto result = install();
  ASSERT_TRUE(result) << result.error();
  expect_build(next.build, two);
  EXPECT_EQ(chunk_requests(), 3);
  EXPECT_EQ(state->progress.bytes_done, next.total_size);
}

TEST_F(ReuseTest, ARepairFetchesOnlyTheDamagedPieces) {
  const Files files = {{"Tolva.exe", kApp}, {"lib/core.dll", kLibrary}, {"readme.txt", "one"}};
  tools::Published build;
  ASSERT_NO_FATAL_FAILURE(publish_small(files, "1.0.0", &build));
  ASSERT_TRUE(install());
  const fs::path installed = folder_path() / "app" / build.build;
  write_file(installed / "Tolva.exe", changed_at(kApp, {0, 8, 19}));
  fs::remove(installed / "readme.txt");
  server.reset();
  const auto result = install();
  ASSERT_TRUE(result) << result.error();
  expect_build(build.build, files);
  EXPECT_EQ(chunk_requests(), 4);
}

// A staging folder is only ever this build's own: another build's is not
// looked into, and the install retires it as before.
TEST_F(ReuseTest, AStagingFolderOfAnotherBuildIsNotUsed) {
  const Files files = {{"Tolva.exe", kApp}, {"readme.txt", "one"}};
  tools::Published build;
  ASSERT_NO_FATAL_FAILURE(publish_small(files, "1.0.0", &build));
  const std::string other = std::string(40, 'a') + ".partial";
  for (const auto& [path, content] : files) write_file(folder_path() / "app" / other / path, content);
  server.reset();
  const auto result = install();
  ASSERT_TRUE(result) << result.error();
  expect_build(build.build, files);
  EXPECT_EQ(chunk_requests(), 21);
  EXPECT_FALSE(fs::exists(folder_path() / "app" / other));
}

// What a killed run of the same build left is kept, cleared of anything the
// build doesn't have at that path: stray files, a folder where a file
// belongs, a file where a folder belongs.
TEST_F(ReuseTest, AKeptStagingFolderIsClearedOfWhatIsInTheWay) {
  const Files files = {{"Tolva.exe", kApp}, {"lib/core.dll", kLibrary}, {"readme.txt", "one"}};
  tools::Published build;
  ASSERT_NO_FATAL_FAILURE(publish_small(files, "1.0.0", &build));
  const fs::path staging = folder_path() / "app" / (build.build + ".partial");
  write_file(staging / "Tolva.exe", kApp);
  write_file(staging / "lib", "a file where the build has a folder");
  write_file(staging / "readme.txt" / "inside", "a folder where the build has a file");
  write_file(staging / "stray" / "left.txt", "not part of the build");
  server.reset();
  const auto result = install();
  ASSERT_TRUE(result) << result.error();
  expect_build(build.build, files);
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder_path() / "app" / build.build)) {
    names.push_back(fs::relative(entry.path(), folder_path() / "app" / build.build).generic_string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Tolva.exe", "lib", "lib/core.dll", "readme.txt"}));
  EXPECT_EQ(chunk_requests(), 13 + 1);
}

}  // namespace
}  // namespace tolva::install
