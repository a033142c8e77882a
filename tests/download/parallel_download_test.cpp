#include "download/parallel_download.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "download/sha256.hpp"
#include "list/path_rules.hpp"
#include "os/filesystem.hpp"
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

using testing::noise;
using testing::read;
using testing::write;

class ParallelDownloadTest : public ::testing::Test {
 protected:
  // The server comes from a shared getter and isn't made anew for a test, so it is reset first;
  // the exact request counts depend on that.
  void SetUp() override { server.reset(); }

  // Publishes the build folder into the served folder and reads its manifest
  // back into `files`. It asserts, so it returns nothing: callers stop on its
  // failure through ASSERT_NO_FATAL_FAILURE.
  void publish(list::BuildFiles& files, std::uint32_t piece_size = tools::kPublishedPieceSize) {
    const auto published = tools::publish_release({build.path(), server.served_folder(), "1.0.0", piece_size});
    ASSERT_TRUE(published) << published.error();
    const auto live = list::fetch_live_build(agent, server.base_url(), cancel);
    ASSERT_TRUE(live) << live.error();
    auto fetched = list::fetch_build_files(agent, server.base_url(), *live, cancel);
    ASSERT_TRUE(fetched) << fetched.error();
    // Reached only when each step before it succeeded, so a failed publish leaves the caller's
    // list as it was.
    files = std::move(*fetched);
  }

  std::expected<void, text::Failure> download(const list::BuildFiles& files) {
    return download_build(agent, server.base_url(), files, staging.string(), progress, cancel);
  }

  // The same download from the server's HTTP/2 port, by an agent that has
  // fetched the documents there first, as an install does.
  std::expected<void, text::Failure> download_over_http2(const list::BuildFiles& files) {
    const std::string base = server.http2_base_url();
    const auto live = list::fetch_live_build(http2_agent, base, cancel);
    if (!live) return std::unexpected(live.error());
    if (http2_agent.requests_at_once() != net::kStreamsAtOnce) return std::unexpected(text::failure(text::Row::Failed, "HTTP/2 was not taken up"));
    return download_build(http2_agent, base, files, staging.string(), progress, cancel);
  }

  // Counts requests, not successes: a piece that fails and is asked for again counts each time.
  int chunk_requests(const list::PieceRef& piece) const {
    return server.count("/downloads/chunks/" + piece.sha256.hex() + ".gz");
  }

  // Must stay above the agents, whose initialisers call it; members are initialised in the order
  // they are declared.
  const TestServer& server = TestServer::get();
  net::HttpAgent agent{server.base_url(),
                       net::AgentSettings{net::AgentTimings{30000ms, 20000ms, 20ms, 1000ms}, {server.url("/doh")}}};
  net::HttpAgent http2_agent{server.http2_base_url(),
                             net::AgentSettings{net::AgentTimings{30000ms, 20000ms, 20ms, 1000ms}, {server.url("/doh")}}};
  // Atomic because a canceller thread sets it while download_build reads it on another.
  std::atomic<bool> cancel{false};
  ProgressCounters progress;
  TempFolder build;
  TempFolder staging;
};

TEST_F(ParallelDownloadTest, BuildArrivesWholeWithEveryPieceFetchedOnce) {
  const std::string app = noise(700000, 1);
  write(build.path() / "Tolva.exe", app);
  write(build.path() / "copy" / "Tolva-again.exe", app);           // identical file
  write(build.path() / "zeros.bin", std::string(4 * 262144, '\0'));  // one piece, four places
  write(build.path() / "empty.txt", "");
  write(build.path() / "a" / "b" / "c" / "d" / "e" / "deep.txt", "five folders down");
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files));

  const auto result = download(files);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read(staging.path() / "Tolva.exe"), app);
  EXPECT_EQ(read(staging.path() / "copy" / "Tolva-again.exe"), app);
  EXPECT_EQ(read(staging.path() / "zeros.bin"), std::string(4 * 262144, '\0'));
  EXPECT_TRUE(fs::exists(staging.path() / "empty.txt"));
  EXPECT_EQ(fs::file_size(staging.path() / "empty.txt"), 0u);
  EXPECT_EQ(read(staging.path() / "a" / "b" / "c" / "d" / "e" / "deep.txt"), "five folders down");

  for (const list::FileEntry& file : files.files) {
    for (const list::PieceRef& piece : files.pieces_of(file)) EXPECT_EQ(chunk_requests(piece), 1) << files.path(file);
  }
  EXPECT_EQ(progress.bytes_in_all, files.total_size);
  EXPECT_EQ(progress.bytes_done, files.total_size);
  EXPECT_EQ(files.total_size, 2 * 700000u + 4 * 262144u + 17u);
}

TEST_F(ParallelDownloadTest, EmptyBuild) {
  // A leftover value, to show that the run sets the total even when there is nothing to download.
  progress.bytes_in_all = 99;
  const auto result = download(list::BuildFiles{});
  EXPECT_TRUE(result);
  EXPECT_EQ(progress.bytes_in_all, 0u);
}

TEST_F(ParallelDownloadTest, ManyPiecesOnEightThreads) {
  // f0 is exactly 100 pieces of 1024 bytes; f1 to f39 have i bytes more and so a short 101st
  // piece, which makes 4039 in all. Each file has its own seed, so their contents differ.
  for (int i = 0; i < 40; ++i) write(build.path() / ("f" + std::to_string(i)), noise(100 * 1024 + i, 100 + i));
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, 1024));  // about four thousand pieces
  const auto result = download(files);
  ASSERT_TRUE(result) << result.error();
  // Relies on noise giving the same bytes again for the same size and seed.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(read(staging.path() / ("f" + std::to_string(i))), noise(100 * 1024 + i, 100 + i));
  EXPECT_EQ(progress.bytes_done, files.total_size);
}

TEST_F(ParallelDownloadTest, CancelledBeforeTheDownloadStillPreparesFiles) {
  write(build.path() / "app.bin", noise(300000, 2));
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files));
  cancel = true;
  EXPECT_EQ(download(files), std::unexpected(std::string("Setup was cancelled.")));
  EXPECT_EQ(fs::file_size(staging.path() / "app.bin"), 300000u);
  EXPECT_EQ(chunk_requests(files.pieces_of(0)[0]), 0);
}

TEST_F(ParallelDownloadTest, CancelDuringTheDownloadSkipsTheCheck) {
  for (int i = 0; i < 30; ++i) write(build.path() / ("f" + std::to_string(i)), noise(50000, 300 + i));
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, 4096));
  // Every piece is slow, so the cancel lands while pieces are in hand.
  for (const auto& file : files.files) {
    for (const auto& piece : files.pieces_of(file)) {
      server.add_rule({{"path", "/downloads/chunks/" + piece.sha256.hex() + ".gz"}, {"action", "stall_headers"},
                       {"seconds", 0.3}, {"times", 1}});
    }
  }
  // Under Wine's heap checker, with other suites beside it, the first
  // pieces can take a minute: the wait is for them, however long.
  testing::CancelWhen canceller(cancel, [&] { return progress.bytes_done > 0; }, std::chrono::minutes(10));
  const auto result = download(files);
  const auto ended_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(canceller.finish()) << "the download ended before a piece arrived";
  const auto cancelled_at = canceller.cancelled_at();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error() == "Setup was cancelled." || result.error().english().starts_with("Couldn't download Tolva: "))
      << result.error();
  EXPECT_LT(progress.bytes_done, files.total_size);
  // The rest of the pieces, each held up as the first were, would take many
  // seconds more.
  EXPECT_LT(ended_at - cancelled_at, testing::kCancelAllowance);
}

TEST_F(ParallelDownloadTest, APieceThatKeepsFailingEndsTheRun) {
  write(build.path() / "app.bin", noise(600000, 3));
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files));
  const auto& broken = files.pieces_of(0)[1];
  server.add_rule({{"path", "/downloads/chunks/" + broken.sha256.hex() + ".gz"}, {"action", "status"}, {"code", 404}});
  EXPECT_EQ(download(files), std::unexpected(std::string("Couldn't download Tolva: the server answered 404.")));
  EXPECT_EQ(chunk_requests(broken), 3);
}

TEST_F(ParallelDownloadTest, CheckFindsAFileThatDoesNotMatch) {
  write(build.path() / "good.bin", noise(1000, 4));
  // The list holds good.bin first and this file second, which is why index 1 below is the one
  // altered.
  write(build.path() / "sub" / "bad.bin", noise(1000, 5));
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files));
  // The pieces arrive intact, but the file they make is not the one listed.
  files.files[1].sha256 = sha256_of("something else");
  EXPECT_EQ(download(files), std::unexpected(std::string("sub/bad.bin didn't download correctly.")));
}

// A file is checked once it is whole, while the rest still arrives: its
// failed check ends the run even though another file's piece never comes
// (before, the run waited for that piece and ended on its timeout instead).
TEST_F(ParallelDownloadTest, AFileIsCheckedWhileOtherPiecesStillArrive) {
  write(build.path() / "bad.bin", noise(1000, 7));
  write(build.path() / "late.bin", noise(1000, 8));
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files));
  ASSERT_EQ(files.path(1), "late.bin");
  files.files[0].sha256 = sha256_of("something else");
  const auto& late = files.pieces_of(1)[0];
  server.add_rule({{"path", "/downloads/chunks/" + late.sha256.hex() + ".gz"}, {"action", "stall_headers"},
                   {"seconds", 30}});
  // The late piece's three attempts end on a short read timeout, long after
  // the bad file's check.
  const net::HttpAgent waiting{server.base_url(),
                               net::AgentSettings{net::AgentTimings{2000ms, 20000ms, 20ms, 1000ms}, {server.url("/doh")}}};
  const auto result = download_build(waiting, server.base_url(), files, staging.string(), progress, cancel);
  EXPECT_EQ(result, std::unexpected(std::string("bad.bin didn't download correctly.")));
  EXPECT_EQ(chunk_requests(late), 3);
}

TEST_F(ParallelDownloadTest, FolderInTheWayFailsInPreparation) {
  write(build.path() / "app.bin", noise(1000, 6));
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files));
  fs::create_directories(staging.path() / "app.bin" / "occupied");
  const auto result = download(files);
  ASSERT_FALSE(result);
  const std::string prefix = "Couldn't create " + (staging.path() / "app.bin").string() + ": ";
  EXPECT_TRUE(result.error().english().starts_with(prefix)) << result.error();
  EXPECT_TRUE(result.error().english().ends_with(")")) << result.error();
  EXPECT_NE(result.error().english().find(" (os error "), std::string::npos) << result.error();
  EXPECT_EQ(chunk_requests(files.pieces_of(0)[0]), 0);
}

// Files are made on several threads, a block of neighbouring files each;
// when two fail, the message is still the one of the first in the build's
// order, whichever thread met its failure first.
TEST_F(ParallelDownloadTest, PreparationNamesTheFirstFileThatFailed) {
  for (int i = 0; i < 600; ++i) write(build.path() / ("part" + std::to_string(i / 50)) / ("f" + std::to_string(i)), "x");
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files));
  ASSERT_EQ(files.files.size(), 600u);
  // The last file of one block and the first of the next, and one far on.
  for (const std::size_t index : {63u, 64u, 500u}) {
    fs::create_directories(staging.path() / files.path(index) / "occupied");
  }
  const auto result = download(files);
  ASSERT_FALSE(result);
  const std::string prefix = "Couldn't create " + list::local_path(staging.string(), files.path(63)) + ": ";
  EXPECT_TRUE(result.error().english().starts_with(prefix)) << result.error();
  EXPECT_EQ(chunk_requests(files.pieces_of(0)[0]), 0);
}

// A kept staging file with a second name (a hard link to the user's own
// document) is not written through: it is replaced by a file of the build's
// own, and the document keeps its bytes.
TEST_F(ParallelDownloadTest, AStagingFileWithASecondNameIsReplacedNotWrittenThrough) {
  const std::string app = noise(300000, 7);
  write(build.path() / "app.bin", app);
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files));
  TempFolder documents;
  // Twice as long as app.bin, so writing through the link would show as a changed length as well
  // as changed bytes.
  const std::string thesis(600000, 'T');
  write(documents.path() / "thesis.docx", thesis);
  std::error_code error;
  fs::create_hard_link(documents.path() / "thesis.docx", staging.path() / "app.bin", error);
  // Some file systems have no hard links; the error code overload reports that without throwing,
  // and the test is skipped.
  if (error) GTEST_SKIP() << "no hard link can be made here: " << error.message();
  const auto result = download(files);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read(documents.path() / "thesis.docx"), thesis);
  EXPECT_EQ(read(staging.path() / "app.bin"), app);
}

// A folder of the staging tree swapped for a link (to the user's documents,
// where a file has the build's name): at whatever depth it stands, no byte of
// the build goes through it, and the download ends with its message.
TEST_F(ParallelDownloadTest, AFolderOfTheStagingTreeSwappedForALinkIsNeverWrittenThrough) {
  const std::string app = noise(300000, 8);
  write(build.path() / "resources" / "deep" / "app.asar", app);
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files));
  const std::string thesis(600000, 'T');
  for (const std::string linked : {"resources", "resources/deep"}) {
    TempFolder documents;
    const fs::path victim = linked == "resources" ? documents.path() / "deep" / "app.asar" : documents.path() / "app.asar";
    write(victim, thesis);
    fs::remove_all(staging.path() / "resources");
    if (linked != "resources") fs::create_directories(staging.path() / "resources");
    const auto made = os::create_folder_link((staging.path() / linked).string(), documents.path().string());
    if (!made || os::path_kind((staging.path() / linked).string()) != os::PathKind::Other) {
      GTEST_SKIP() << "no folder link can be made here";
    }
    const auto result = download(files);
    EXPECT_FALSE(result) << linked;
    EXPECT_TRUE(read(victim) == thesis) << linked << ": the document was written through the link";
  }
}

// A named pipe where a kept staging file would be holds nothing up: it goes,
// and the file is made. (Pipes are made natively only.)
TEST_F(ParallelDownloadTest, APipeInAStagingFilesPlaceHoldsNothingUp) {
  if (std::system("command -v mkfifo >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mkfifo here";
  const std::string app = noise(5000, 8);
  write(build.path() / "app.bin", app);
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files));
  const fs::path pipe = staging.path() / "app.bin";
  ASSERT_EQ(std::system(("mkfifo '" + pipe.string() + "'").c_str()), 0);
  // Nothing holds the other end of the pipe, so an ordinary blocking open of it would wait for
  // good and the test would hang here.
  const auto result = download(files);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read(pipe), app);
}

TEST_F(ParallelDownloadTest, OverHttp2ManyPiecesShareAFewConnections) {
  for (int i = 0; i < 20; ++i) write(build.path() / ("f" + std::to_string(i)), noise(40 * 1024 + i, 400 + i));
  write(build.path() / "zeros.bin", std::string(4 * 4096, '\0'));  // one piece, four places
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, 4096));  // about two hundred pieces
  server.reset();
  const auto result = download_over_http2(files);
  ASSERT_TRUE(result) << result.error();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(read(staging.path() / ("f" + std::to_string(i))), noise(40 * 1024 + i, 400 + i));
  EXPECT_EQ(read(staging.path() / "zeros.bin"), std::string(4 * 4096, '\0'));
  EXPECT_EQ(chunk_requests(files.pieces_of(files.files.back())[0]), 1);
  EXPECT_EQ(progress.bytes_done, files.total_size);
  EXPECT_LE(server.count("CONNECTIONS_AT_ONCE"), net::kHttp2Connections);
}

// The first pieces all at once, over every connection; one of them stalls
// inside its body until its read times out, and its retry brings it while
// the others go on.
TEST_F(ParallelDownloadTest, OverHttp2AStallOnOneOfTheConnectionsCostsOneRetry) {
  write(build.path() / "app.bin", noise(48 * 16384, 9));
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, 16384));
  server.reset();
  const auto& pieces = files.pieces_of(0);
  const auto path_of = [](const list::PieceRef& piece) { return "/downloads/chunks/" + piece.sha256.hex() + ".gz"; };
  constexpr std::size_t kStalled = 3;
  for (std::size_t i = 0; i < net::kStreamsAtOnce; ++i) {
    if (i == kStalled) continue;
    server.add_rule({{"path", path_of(pieces[i])}, {"action", "gather"}, {"group", "first"},
                     {"count", net::kStreamsAtOnce - 1}, {"times", 1}, {"seconds", 20}});
  }
  server.add_rule({{"path", path_of(pieces[kStalled])}, {"action", "stall_body"}, {"bytes", 100}, {"seconds", 30},
                   {"times", 1}});
  // Long enough for the held pieces to outwait the slowest of the six
  // handshakes (under Wine's heap checker, seconds).
  net::AgentTimings quick{8000ms, 20000ms, 20ms, 1000ms};
  net::HttpAgent quick_agent{server.http2_base_url(), net::AgentSettings{quick, {server.url("/doh")}}};
  const auto live = list::fetch_live_build(quick_agent, server.http2_base_url(), cancel);
  ASSERT_TRUE(live) << live.error();
  const auto result = download_build(quick_agent, server.http2_base_url(), files, staging.string(), progress, cancel);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read(staging.path() / "app.bin"), noise(48 * 16384, 9));
  EXPECT_EQ(chunk_requests(pieces[kStalled]), 2);
  EXPECT_EQ(chunk_requests(pieces[0]), 1);
  EXPECT_EQ(server.count("CONNECTION"), net::kHttp2Connections);
}

// Each fault fails one request of one piece; its retry brings the piece, and
// the other pieces on the same connection are not disturbed.
TEST_F(ParallelDownloadTest, OverHttp2AFaultCostsOneRetry) {
  write(build.path() / "app.bin", noise(500000, 7));
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, 16384));
  const auto& pieces = files.pieces_of(0);
  const std::vector<nlohmann::json> faults = {
      {{"action", "status"}, {"code", 503}},
      {{"action", "reset"}, {"bytes", 100}},
      {{"action", "stall_headers"}, {"seconds", 0.2}},
      {{"action", "corrupt"}, {"offset", 40}},
  };
  for (std::size_t i = 0; i < faults.size(); ++i) {
    nlohmann::json rule = faults[i];
    rule["path"] = "/downloads/chunks/" + pieces[i + 3].sha256.hex() + ".gz";
    rule["times"] = 1;
    server.add_rule(rule);
  }
  const auto result = download_over_http2(files);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read(staging.path() / "app.bin"), noise(500000, 7));
  for (std::size_t i = 0; i < faults.size(); ++i) EXPECT_EQ(chunk_requests(pieces[i + 3]), 2) << faults[i].dump();
}

TEST_F(ParallelDownloadTest, OverHttp2APieceThatKeepsFailingEndsTheRun) {
  write(build.path() / "app.bin", noise(600000, 3));
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files));
  const auto& broken = files.pieces_of(0)[1];
  server.add_rule({{"path", "/downloads/chunks/" + broken.sha256.hex() + ".gz"}, {"action", "reset"}, {"bytes", 0}});
  const auto result = download_over_http2(files);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().english().starts_with("Couldn't download Tolva: a piece of Tolva arrived damaged (http: "))
      << result.error();
  EXPECT_EQ(chunk_requests(broken), 3);
}

TEST_F(ParallelDownloadTest, OverHttp2CancelEndsTheRunAtOnce) {
  for (int i = 0; i < 10; ++i) write(build.path() / ("f" + std::to_string(i)), noise(50000, 500 + i));
  list::BuildFiles files;
  ASSERT_NO_FATAL_FAILURE(publish(files, 4096));
  for (const auto& file : files.files) {
    for (const auto& piece : files.pieces_of(file)) {
      server.add_rule({{"path", "/downloads/chunks/" + piece.sha256.hex() + ".gz"}, {"action", "stall_body"},
                       {"bytes", 10}, {"seconds", 20}});
    }
  }
  // All small, the pieces go in the manifest's order: the first is among
  // those asked for at once.
  testing::CancelWhen canceller(cancel, [&] { return chunk_requests(files.pieces_of(0)[0]) > 0; });
  const auto result = download_over_http2(files);
  const auto ended_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(canceller.finish()) << "the download ended before it asked for a piece";
  const auto cancelled_at = canceller.cancelled_at();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error() == "Setup was cancelled." || result.error().english().starts_with("Couldn't download Tolva: "))
      << result.error();
  EXPECT_LT(ended_at - cancelled_at, testing::kCancelAllowance);
}

}  // namespace
}  // namespace tolva::download
