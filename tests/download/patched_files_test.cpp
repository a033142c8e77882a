// Updates of a changed file through its patch: made by the publisher against
// the version an installed build holds, applied by the download, and every
// way it can go wrong falling back to the file's pieces.
#include "download/patched_files.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "download/parallel_download.hpp"
#include "download/sha256.hpp"
#include "list/release_fetch.hpp"
#include "publisher/patch_maker.hpp"
#include "publisher/publisher.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_folder.hpp"
#include "support/test_server.hpp"

namespace tolva::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::noise;
using testing::read;
using testing::TempFolder;
using testing::TestServer;
using testing::write;

// A program of a few hundred KB whose second version has bytes put in near
// its start: every fixed-size piece after that point changes, as in a real
// rebuild of a program.
const std::string kOld = noise(600000, 21);
const std::string kNew = kOld.substr(0, 5000) + "a few new instructions" + kOld.substr(5000, 400000) +
                         noise(3000, 22) + kOld.substr(405000);

class PatchedFilesTest : public ::testing::Test {
 public:  // the cases' spoilers reach in
  void SetUp() override {
    server.reset();
    write(build.path() / "Tolva.exe", kOld);
    write(build.path() / "same.dat", noise(300000, 23));
    const auto first = tools::publish_release({build.path(), server.served_folder(), "1.0.0"});
    ASSERT_TRUE(first) << first.error();
    // The install of 1.0.0 that the update starts from.
    for (const char* name : {"Tolva.exe", "same.dat"}) write(installed.path() / name, read(build.path() / name));
    write(build.path() / "Tolva.exe", kNew);
    tools::PublishOptions second{build.path(), server.served_folder(), "1.1.0"};
    // By its id: the served folder holds other tests' builds of 1.0.0 too.
    second.patches_from = {first->build};
    const auto published = tools::publish_release(second);
    ASSERT_TRUE(published) << published.error();
    ASSERT_EQ(published->updates.size(), 1u);
    cost = published->updates[0];
    const auto live = list::fetch_live_build(agent, server.base_url(), cancel);
    ASSERT_TRUE(live) << live.error();
    auto fetched = list::fetch_build_files(agent, server.base_url(), *live, cancel);
    ASSERT_TRUE(fetched) << fetched.error();
    files = std::move(*fetched);
    ASSERT_EQ(files.patches.size(), 1u);
  }

  std::expected<void, text::Failure> update() {
    return download_build(agent, server.base_url(), files, staging.string(), progress, cancel,
                          {installed.string()}, [this](std::string_view line) {
                            std::lock_guard lock(notes_mutex);
                            notes += std::string(line) + "\n";
                          });
  }

  fs::path served_patch() const {
    return fs::path(server.served_folder()) / "downloads" / "patches" / (files.patches[0].patch.sha256.hex() + ".zst");
  }
  int program_piece_requests() const {
    int requests = 0;
    for (const list::PieceRef& piece : files.pieces_of(program())) {
      requests += server.count("/downloads/chunks/" + piece.sha256.hex() + ".gz");
    }
    return requests;
  }
  std::size_t program() const { return files.patches[0].file; }

  const TestServer& server = TestServer::get();
  net::HttpAgent agent{server.base_url(),
                       net::AgentSettings{net::AgentTimings{30000ms, 20000ms, 20ms, 1000ms}, {server.url("/doh")}}};
  std::atomic<bool> cancel{false};
  ProgressCounters progress;
  TempFolder build, installed, staging;
  list::BuildFiles files;
  tools::UpdateCost cost;
  std::mutex notes_mutex;
  std::string notes;
};

TEST_F(PatchedFilesTest, AChangedProgramArrivesThroughItsPatchAlone) {
  const list::PatchRef& patch = files.patches[0].patch;
  EXPECT_EQ(files.path(program()), "Tolva.exe");
  EXPECT_EQ(patch.from, sha256_of(kOld));
  EXPECT_LT(patch.size, kNew.size() / 10);
  EXPECT_EQ(cost.patches, 1u);
  EXPECT_LT(cost.patched_bytes * 4, cost.pieces_bytes);

  const auto result = update();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read(staging.path() / "Tolva.exe"), kNew);
  EXPECT_EQ(read(staging.path() / "same.dat"), read(installed.path() / "same.dat"));
  EXPECT_EQ(server.count("/downloads/patches/" + patch.sha256.hex() + ".zst"), 1);
  // Pieces the installed copy still holds were taken from it before the
  // patch was even looked at; none of the program's was fetched.
  EXPECT_EQ(program_piece_requests(), 0);
  EXPECT_NE(notes.find("Tolva.exe: made from its patch"), std::string::npos) << notes;
  // The bar counts the patch, not the pieces it spared, and ends full.
  EXPECT_EQ(progress.bytes_done.load(), progress.bytes_in_all.load());
  EXPECT_LT(progress.bytes_in_all.load(), files.total_size);
}

// Each fault leaves the file to its pieces: the update still installs, the
// log says why, and nothing unproved is kept.
TEST_F(PatchedFilesTest, EveryFaultOfAPatchFallsBackToThePieces) {
  struct Case {
    const char* name;
    std::function<void(PatchedFilesTest&)> spoil;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"missing", [](PatchedFilesTest& t) { fs::remove(t.served_patch()); }, "404"},
      {"damaged",
       [](PatchedFilesTest& t) {
         std::string bytes = read(t.served_patch());
         bytes[bytes.size() / 2] ^= 0x20;
         write(t.served_patch(), bytes);
       },
       "didn't match its checksum"},
      {"base changed on disk",
       [](PatchedFilesTest& t) {
         std::string bytes = kOld;
         bytes[100] ^= 1;
         write(t.installed.path() / "Tolva.exe", bytes);
       },
       nullptr},  // no reference is found: the patch isn't even asked for
      {"result wrong",
       [](PatchedFilesTest& t) {
         // A sound patch, listed with its own digest, that makes another file.
         std::string other = kNew;
         other[50] ^= 1;
         const std::string patch = tools::make_patch(kOld, other);
         list::PatchRef& listed = t.files.patches[0].patch;
         listed.sha256 = sha256_of(patch);
         listed.size = patch.size();
         write(t.served_patch(), patch);
       },
       "doesn't match the file's checksum"},
      {"result of another size",
       [](PatchedFilesTest& t) {
         const std::string patch = tools::make_patch(kOld, kNew + "x");
         list::PatchRef& listed = t.files.patches[0].patch;
         listed.sha256 = sha256_of(patch);
         listed.size = patch.size();
         write(t.served_patch(), patch);
       },
       "another size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.spoil(*this);
    const auto result = update();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read(staging.path() / "Tolva.exe"), kNew);
    EXPECT_GT(program_piece_requests(), 0);
    if (c.why) {
      EXPECT_NE(notes.find("went unused"), std::string::npos) << notes;
      EXPECT_NE(notes.find(c.why), std::string::npos) << notes;
    } else {
      EXPECT_EQ(notes.find("patch"), std::string::npos) << notes;
    }
    EXPECT_EQ(progress.bytes_done.load(), progress.bytes_in_all.load());
    EXPECT_EQ(progress.bytes_in_all.load(), files.total_size);
    fs::remove_all(staging.path());
    fs::create_directories(staging.path());
    notes.clear();
  }
}

TEST_F(PatchedFilesTest, AFileTooLargeToPatchInMemoryTakesItsPieces) {
  // The same patch listed for a file the size limit keeps out.
  files.files[program()].size = kLargestPatchedFile + 1;
  std::vector<std::uint8_t> in_place(files.pieces.size(), 0);
  PiecesInPlace before = in_place;
  const auto tree = os::FolderTree::open(staging.string());
  ASSERT_TRUE(tree);
  apply_patches(agent, server.base_url(), files, *tree, {installed.string()}, in_place, progress, cancel, {});
  EXPECT_EQ(in_place, before);
  EXPECT_EQ(server.count("/downloads/patches/" + files.patches[0].patch.sha256.hex() + ".zst"), 0);
}

}  // namespace
}  // namespace tolva::download
