// A staging folder on a disk without room: the run fails while files are
// given their length, before any piece is fetched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "download/parallel_download.hpp"
#include "list/release_fetch.hpp"
#include "publisher/publisher.hpp"
#include "support/temp_folder.hpp"
#include "support/test_server.hpp"

namespace tolva::download {
namespace {

namespace fs = std::filesystem;

TEST(FullDisk, FailsInPreparationWithTheSystemError) {
  const char* disk = std::getenv("TOLVA_SMALL_DISK");  // a 1 MiB file system, mounted by CTest
  // Stops the test on null, since the path built from disk below can't be made from a null
  // pointer.
  ASSERT_NE(disk, nullptr);
  const testing::TestServer& server = testing::TestServer::get();
  testing::TempFolder build;
  std::ofstream(build.path() / "small.bin") << "fits";
  // 3 << 20 is 3,145,728 bytes, three times the size of the disk, so this file can't be given its
  // length there, while the four bytes of small.bin fit.
  std::ofstream(build.path() / "zlarge.bin") << std::string(3 << 20, 'L');
  ASSERT_TRUE(tools::publish_release({build.path(), server.served_folder(), "1.0.0"}));

  net::HttpAgent agent(server.base_url(), net::AgentSettings{{}, {server.url("/doh")}});
  std::atomic<bool> cancel{false};
  const auto live = list::fetch_live_build(agent, server.base_url(), cancel);
  ASSERT_TRUE(live) << live.error();
  const auto files = list::fetch_build_files(agent, server.base_url(), *live, cancel);
  ASSERT_TRUE(files) << files.error();

  const fs::path staging = fs::path(disk) / "staging";
  fs::create_directories(staging);
  ProgressCounters progress;
  const auto result = download_build(agent, server.base_url(), files->files, staging.string(), progress, cancel);
  ASSERT_FALSE(result);
  // The error names the file that didn't fit and carries the system's own text; 28 is ENOSPC on
  // Linux.
  EXPECT_EQ(result.error(), "Couldn't create " + (staging / "zlarge.bin").string() +
                                ": No space left on device (os error 28)");
  // No request for the first listed piece shows that the run ended before fetching.
  EXPECT_EQ(server.count("/downloads/chunks/" + files->files[0].pieces[0].sha256.hex() + ".gz"), 0);
  // The folder stands on the mounted disk and not in a TempFolder, so the test removes it itself.
  fs::remove_all(staging);
}

}  // namespace
}  // namespace tolva::download
