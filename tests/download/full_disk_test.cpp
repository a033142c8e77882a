// A disk without room for the build: the run fails while the staged files are
// given their length, before any piece is fetched, and an installed build
// stays current. The disk is a 96 MiB file system that CTest mounts; the
// Windows build sees it through Wine's Z: drive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "download/parallel_download.hpp"
#include "list/release_fetch.hpp"
#include "os/error.hpp"
#include "os/filesystem.hpp"
#include "publisher/publisher.hpp"
#include "support/install_fixture.hpp"
#include "support/temp_folder.hpp"
#include "support/test_server.hpp"
#include "ui/core/failure_advice.hpp"

namespace tolva::download {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// Larger than the whole disk; its pieces are all alike, so it costs the
// server nothing.
constexpr std::size_t kTooLarge = 128u << 20;

fs::path small_disk() {
  const char* disk = std::getenv("TOLVA_SMALL_DISK");
  if (disk == nullptr) return {};
#ifdef _WIN32
  std::string path = std::string("Z:") + disk;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
#else
  return disk;
#endif
}

std::string no_room_text() {
#ifdef _WIN32
  return os::error_from_code(112).text();  // ERROR_DISK_FULL
#else
  return os::error_from_code(28).text();  // ENOSPC
#endif
}

// How many requests the server had for any of its pieces.
int pieces_fetched(const testing::TestServer& server) { return server.piece_requests(); }

TEST(FullDisk, FailsInPreparationWithTheSystemError) {
  ASSERT_FALSE(small_disk().empty());
  const testing::TestServer& server = testing::TestServer::get();
  server.reset();
  testing::TempFolder build;
  std::ofstream(build.path() / "small.bin") << "fits";
  std::ofstream(build.path() / "zlarge.bin") << std::string(kTooLarge, 'L');
  ASSERT_TRUE(tools::publish_release({build.path(), server.served_folder(), "1.0.0"}));

  net::HttpAgent agent(server.base_url(), net::AgentSettings{{}, {server.url("/doh")}});
  std::atomic<bool> cancel{false};
  const auto live = list::fetch_live_build(agent, server.base_url(), cancel);
  ASSERT_TRUE(live) << live.error();
  const auto files = list::fetch_build_files(agent, server.base_url(), *live, cancel);
  ASSERT_TRUE(files) << files.error();

  const fs::path staging = small_disk() / "staging";
  fs::create_directories(staging);
  ProgressCounters progress;
  const auto result = download_build(agent, server.base_url(), *files, staging.string(), progress, cancel);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Couldn't create " + (staging / "zlarge.bin").string() + ": " + no_room_text());
  EXPECT_EQ(pieces_fetched(server), 0);
  fs::remove_all(staging);
}

class FullDiskInstall : public testing::InstallTest {
 protected:
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_on_disk(), ignored);
    InstallTest::TearDown();
  }
  static fs::path folder_on_disk() { return small_disk() / "Tolva"; }
  std::expected<void, text::Failure> install_on_disk() {
    return install::run_install(install::InstallJob{folder_on_disk().string(), server.base_url(), false, state});
  }
};

TEST_F(FullDiskInstall, AnUpdateWithoutRoomLeavesTheInstalledBuildCurrent) {
  ASSERT_FALSE(small_disk().empty());
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", std::string(200000, 'a') + "one"}}, "1.0.0", &one));
  const auto first = install_on_disk();
  ASSERT_TRUE(first) << first.error();
  // The install copied this test program into the folder as well.
  ASSERT_GT(fs::space(small_disk()).available, 1u << 20) << "the small disk is too small for this test's program";

  tools::Published two;
  ASSERT_NO_FATAL_FAILURE(
      publish({{"Tolva.exe", std::string(200000, 'b') + "two"}, {"big.pak", std::string(kTooLarge, 'B')}}, "1.1.0",
              &two));
  server.reset();
  const auto update = install_on_disk();
  ASSERT_FALSE(update);
  const fs::path staging = folder_on_disk() / "app" / (two.build + ".partial");
  EXPECT_EQ(update.error(), "Couldn't create " + (staging / "big.pak").string() + ": " + no_room_text());
  EXPECT_EQ(pieces_fetched(server), 0) << "a piece was fetched before the disk was found full";
  EXPECT_EQ(read_file(folder_on_disk() / "current"), one.build + "\n");
  EXPECT_EQ(read_file(folder_on_disk() / "app" / one.build / "Tolva.exe"), std::string(200000, 'a') + "one");
  EXPECT_FALSE(fs::exists(staging)) << "the staging folder was left on the full disk";
}

TEST_F(FullDiskInstall, AFirstInstallWithoutRoomLeavesNoBuild) {
  ASSERT_FALSE(small_disk().empty());
  tools::Published big;
  ASSERT_NO_FATAL_FAILURE(publish({{"Tolva.exe", std::string(kTooLarge, 'c')}}, "1.0.0", &big));
  server.reset();
  const auto result = install_on_disk();
  ASSERT_FALSE(result);
  const fs::path staging = folder_on_disk() / "app" / (big.build + ".partial");
  EXPECT_EQ(result.error(), "Couldn't create " + (staging / "Tolva.exe").string() + ": " + no_room_text());
  EXPECT_EQ(pieces_fetched(server), 0);
  EXPECT_FALSE(fs::exists(folder_on_disk() / "current"));
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_FALSE(fs::exists(folder_on_disk() / "app")) << "the run left the app folder it made";
  // The window is told how much room the build needs and the disk has.
  const install::FailureFacts facts = state->take_failure_facts();
  EXPECT_EQ(facts.kind, net::FailureKind::DiskFull);
  EXPECT_EQ(facts.needed_bytes, big.total_size);
  // Measured once the staged files had gone, before the empty app folder went.
  // Asked of the system as Setup asks it: under Wine the C++ library's own
  // answer is the space of the drive the disk is mounted under.
  const auto free = os::free_space(small_disk().string());
  ASSERT_TRUE(free) << free.error().text();
  const std::uint64_t available = *free;
  EXPECT_LE(facts.free_bytes, available);
  EXPECT_GE(facts.free_bytes + 65536, available);
  EXPECT_EQ(ui::failure_advice(facts), "Tolva needs 128 MiB on this disk and " + std::to_string(facts.free_bytes >> 20) +
                                           " MiB are free: make room, or choose a folder on another disk, then try "
                                           "again.");
}

}  // namespace
}  // namespace tolva::download
