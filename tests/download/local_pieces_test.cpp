// Pieces already on disk, in the staging folder or an installed build, are
// used instead of fetched, but only when their SHA-256 proves them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <random>
#include <thread>

#include "download/parallel_download.hpp"
#include "download/sha256.hpp"
#include "list/release_fetch.hpp"
#include "publisher/publisher.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_folder.hpp"
#include "support/test_server.hpp"
#include "support/waiting.hpp"

namespace tolva::download {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::TestServer;
using namespace std::chrono_literals;

constexpr std::uint32_t kPiece = 4096;

using testing::noise;
using testing::read;
using testing::write;

// The bytes with one byte of piece number `piece` changed.
std::string altered(std::string bytes, std::size_t piece) {
  bytes[piece * kPiece + 7] ^= 0x5A;
  return bytes;
}

// The file list these files would be published with, made without publishing:
// for a test that fetches nothing, where writing thousands of pieces to the
// served folder would take minutes under Wine.
list::BuildFiles listed(const std::map<std::string, std::string>& contents, std::uint32_t piece_size) {
  list::BuildFiles files;
  for (const auto& [path, bytes] : contents) {
    std::vector<list::PieceRef> pieces;
    for (std::size_t at = 0; at < bytes.size(); at += piece_size) {
      const std::string_view piece = std::string_view(bytes).substr(at, piece_size);
      pieces.push_back({sha256_of(piece), static_cast<std::uint32_t>(piece.size())});
    }
    files.add(path, sha256_of(bytes), bytes.size(), pieces);
  }
  return files;
}

class LocalPiecesTest : public ::testing::Test {
 protected:
  void SetUp() override { server.reset(); }

  // Publishes these files, in pieces of 4 KiB unless told, and reads the
  // manifest back into `files`. It asserts, so it returns nothing: callers
  // stop on its failure through ASSERT_NO_FATAL_FAILURE.
  void publish(list::BuildFiles& files, const std::map<std::string, std::string>& contents,
               std::uint32_t piece_size = kPiece) {
    TempFolder build;
    for (const auto& [path, bytes] : contents) write(build.path() / path, bytes);
    const auto published = tools::publish_release({build.path(), server.served_folder(), "1.0.0", piece_size});
    ASSERT_TRUE(published) << published.error();
    const auto live = list::fetch_live_build(agent, server.base_url(), cancel);
    ASSERT_TRUE(live) << live.error();
    auto fetched = list::fetch_build_files(agent, server.base_url(), *live, cancel);
    ASSERT_TRUE(fetched) << fetched.error();
    server.reset();
    files = std::move(*fetched);
  }

  std::expected<void, text::Failure> download(const list::BuildFiles& files, std::vector<std::string> installed = {}) {
    return download_build(agent, server.base_url(), files, staging.string(), progress, cancel, installed);
  }

  // How often each distinct piece was fetched, by "path#index" of its first place.
  std::map<std::string, int> fetches(const list::BuildFiles& files) const {
    std::map<std::string, int> counts;
    std::set<std::string> seen;
    for (const list::FileEntry& file : files.files) {
      const auto pieces = files.pieces_of(file);
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!seen.insert(pieces[i].sha256.hex()).second) continue;
        const int count = server.count("/downloads/chunks/" + pieces[i].sha256.hex() + ".gz");
        if (count > 0) counts[std::string(files.path(file)) + "#" + std::to_string(i)] = count;
      }
    }
    return counts;
  }

  void expect_staged(const std::map<std::string, std::string>& contents) {
    for (const auto& [path, bytes] : contents) EXPECT_EQ(read(staging.path() / path), bytes) << path;
  }

  const TestServer& server = TestServer::get();
  net::HttpAgent agent{server.base_url(),
                       net::AgentSettings{net::AgentTimings{30000ms, 20000ms, 20ms, 1000ms}, {server.url("/doh")}}};
  std::atomic<bool> cancel{false};
  ProgressCounters progress;
  TempFolder staging;
  TempFolder installed;
};

const std::string kApp = noise(10 * kPiece, 1);
const std::string kData = noise(6 * kPiece + 100, 2);
const std::string kNotes = "release notes";

// An interrupted run left the staging folder: whatever it holds correctly
// stays, and only what is missing or wrong is fetched.
TEST_F(LocalPiecesTest, WhatAnInterruptedRunLeftIsKeptAndOnlyTheRestFetched) {
  const std::map<std::string, std::string> build = {{"app.exe", kApp}, {"sub/data.bin", kData}, {"notes.txt", kNotes}};
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, build));
  write(staging.path() / "app.exe", altered(kApp, 4));                // one piece damaged
  write(staging.path() / "sub" / "data.bin", kData.substr(0, 3 * kPiece + 10));  // cut short inside piece 3
  write(staging.path() / "notes.txt", kNotes);                       // complete and correct

  const auto result = download(files);
  ASSERT_TRUE(result) << result.error();
  expect_staged(build);
  EXPECT_EQ(fetches(files), (std::map<std::string, int>{
                                {"app.exe#4", 1}, {"sub/data.bin#3", 1}, {"sub/data.bin#4", 1},
                                {"sub/data.bin#5", 1}, {"sub/data.bin#6", 1}}));
  EXPECT_EQ(progress.bytes_done, files.total_size);
}

// An installed build's files at the same paths serve the pieces at the same
// offsets that their digests prove; a changed or missing piece is fetched.
TEST_F(LocalPiecesTest, AnInstalledBuildServesThePiecesItProves) {
  const std::string grown = kData + noise(kPiece, 3);  // the new build's file is longer
  const std::map<std::string, std::string> build = {{"app.exe", kApp}, {"sub/data.bin", grown}, {"new.txt", kNotes}};
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, build));
  write(installed.path() / "app.exe", altered(altered(kApp, 0), 9));
  write(installed.path() / "sub" / "data.bin", kData);

  const auto result = download(files, {installed.string()});
  ASSERT_TRUE(result) << result.error();
  expect_staged(build);
  EXPECT_EQ(fetches(files), (std::map<std::string, int>{{"app.exe#0", 1}, {"app.exe#9", 1}, {"sub/data.bin#6", 1},
                                                        {"sub/data.bin#7", 1}, {"new.txt#0", 1}}));
  EXPECT_EQ(progress.bytes_done, files.total_size);
  // The installed build is only read.
  EXPECT_EQ(read(installed.path() / "sub" / "data.bin"), kData);
}

TEST_F(LocalPiecesTest, SourcesMakeUpForEachOthersDamage) {
  const std::map<std::string, std::string> build = {{"app.exe", kApp}};
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, build));
  TempFolder older;
  write(older.path() / "app.exe", kApp);
  write(installed.path() / "app.exe", altered(kApp, 2));
  write(staging.path() / "app.exe", altered(kApp, 5));
  const auto result = download(files, {installed.string(), older.string()});
  ASSERT_TRUE(result) << result.error();
  expect_staged(build);
  EXPECT_TRUE(fetches(files).empty());
}

// Whatever stands at a file's path and is no file of the right bytes is
// passed over, never an error: its pieces are fetched.
TEST_F(LocalPiecesTest, WhatIsInTheWayOfALocalFileIsPassedOver) {
  const std::map<std::string, std::string> build = {{"app.exe", kApp}, {"sub/data.bin", kData}};
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, build));
  fs::create_directories(installed.path() / "app.exe" / "inside");
  write(installed.path() / "sub", "a file where the build has a folder");
  const auto result = download(files, {installed.string(), (installed.path() / "missing").string()});
  ASSERT_TRUE(result) << result.error();
  expect_staged(build);
  EXPECT_EQ(fetches(files).size(), 10u + 7u);
}

// A piece found in one place of the build serves its other places, in other
// files and in the same one, and counts once per place.
TEST_F(LocalPiecesTest, APieceFoundOnceServesEveryPlaceInTheBuild) {
  const std::string twice = kApp.substr(0, 2 * kPiece) + kApp.substr(0, 2 * kPiece);
  const std::map<std::string, std::string> build = {{"app.exe", kApp}, {"copy/app.exe", kApp}, {"twice.bin", twice}};
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, build));
  write(installed.path() / "app.exe", kApp);
  const auto result = download(files, {installed.string()});
  ASSERT_TRUE(result) << result.error();
  expect_staged(build);
  EXPECT_TRUE(fetches(files).empty());
  EXPECT_EQ(progress.bytes_done, files.total_size);
}

// The check phase still reads every file back: a local piece is proved on
// the way in, and the file it ends up in is proved again at the end.
TEST_F(LocalPiecesTest, TheCheckStillRuns) {
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, {{"app.exe", kApp}}));
  write(installed.path() / "app.exe", kApp);
  files.files[0].sha256 = list::Sha256Digest{};
  EXPECT_EQ(download(files, {installed.string()}), std::unexpected(std::string("app.exe didn't download correctly.")));
}

TEST_F(LocalPiecesTest, ACancelBeforeTheLocalPassUsesNothing) {
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, {{"app.exe", kApp}}));
  write(installed.path() / "app.exe", kApp);
  cancel = true;
  EXPECT_EQ(download(files, {installed.string()}), std::unexpected(std::string(kCancelledText)));
  EXPECT_EQ(progress.bytes_done, 0u);
  EXPECT_EQ(fs::file_size(staging.path() / "app.exe"), kApp.size());
  EXPECT_TRUE(fetches(files).empty());
}

// A cancel that lands while local pieces are being proved ends the run
// there, with the rest of the build neither placed nor fetched.
TEST_F(LocalPiecesTest, ACancelDuringTheLocalPassStopsIt) {
  std::map<std::string, std::string> build;
  for (int i = 0; i < 8; ++i) build["part" + std::to_string(i) + ".bin"] = noise(2 << 20, 10 + i);
  // Small pieces make a long pass, which the cancel lands in.
  const list::BuildFiles files = listed(build, 1024);
  for (const auto& [path, bytes] : build) write(installed.path() / path, bytes);
  // Spun rather than polled: the pass may take only tens of milliseconds.
  testing::CancelWhen canceller(cancel, [&] { return progress.bytes_done.load() != 0; }, std::chrono::minutes(1),
                                std::chrono::steady_clock::duration::zero());
  // A fetch would fail here with another message than the cancel's.
  const net::HttpAgent nowhere{"https://127.0.0.1:1", net::AgentSettings{{}, {server.url("/doh")}}};
  const auto result = download_build(nowhere, "https://127.0.0.1:1", files, staging.string(), progress, cancel,
                                     {installed.string()});
  (void)canceller.finish();
  EXPECT_EQ(result, std::unexpected(std::string(kCancelledText)));
  EXPECT_GT(progress.bytes_done, 0u);
  EXPECT_LT(progress.bytes_done, files.total_size);
}

}  // namespace
}  // namespace tolva::download
