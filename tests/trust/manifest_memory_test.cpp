// What reading a build manifest costs in memory before it is believed,
// counted in bytes that operator new hands out (so no machine's speed or
// load changes the result): a manifest whose signature doesn't match costs
// its own size and little more, and a document made to look as if it held
// millions of pieces reserves no more than it could hold.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "list/build_manifest.hpp"
#include "list/release_fetch.hpp"
#include "publisher/publisher.hpp"
#include "support/allocation_counter.hpp"
#include "support/temp_folder.hpp"
#include "support/test_server.hpp"

namespace tolva::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1 << 20;
// Beside the document: the request's own buffers, the signature, the
// messages; far below any copy of a large document.
constexpr std::size_t kAllowance = 2 * kMiB;

void write_bytes(const fs::path& path, std::size_t size, char fill) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string block(kMiB, fill);
  for (std::size_t left = size; left > 0; left -= std::min(left, block.size())) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(left, block.size())));
  }
}

class ManifestMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!counting_allocations()) GTEST_SKIP() << "the sanitizer's own operator new can't be counted";
    server.reset();
  }
  const TestServer& server = TestServer::get();
};

TEST_F(ManifestMemory, AManifestWhoseSignatureDoesntMatchCostsItsSizeOnly) {
  TempFolder build;
  { std::ofstream(build.path() / "Tolva.exe", std::ios::binary) << "app"; }
  const auto published = tools::publish_release({build.path(), server.served_folder(), "1.0.0",
                                                 tools::kPublishedPieceSize,
                                                 {fs::path(TOLVA_TEST_CERTS_DIR) / "release-signing"}});
  ASSERT_TRUE(published) << published.error();
  // The largest manifest Setup takes, its signature now another document's.
  const fs::path manifest = fs::path(server.served_folder()) / "downloads" / "builds" / published->build /
                            ("files-" + std::string(list::kPlatformKey) + ".json");
  write_bytes(manifest, list::kManifestLimit, ' ');

  const net::HttpAgent agent{server.base_url(), net::AgentSettings{{}, {server.url("/doh")}}};
  std::atomic<bool> cancel{false};
  const auto live = list::fetch_live_build(agent, server.base_url(), cancel);
  ASSERT_TRUE(live) << live.error();
  const std::size_t before = live_allocated_bytes();
  reset_allocation_peak();
  const auto files = list::fetch_build_files(agent, server.base_url(), *live, cancel);
  const std::size_t peak = peak_allocated_bytes() - before;
  ASSERT_FALSE(files);
  EXPECT_NE(files.error().english().find("its signature doesn't match"), std::string::npos) << files.error();
  EXPECT_LE(peak, list::kManifestLimit + kAllowance) << "MiB at the peak: " << peak / kMiB;
  EXPECT_GE(peak, list::kManifestLimit) << "the document was never held whole";
}

TEST_F(ManifestMemory, ReadingReservesNoMoreThanTheDocumentCanHold) {
  const std::string build = "0123456789abcdef0123456789abcdef01234567";
  for (const char fill : {'[', '{'}) {
    SCOPED_TRACE(std::string(1, fill));
    const std::string document(64 * kMiB, fill);
    const std::size_t before = live_allocated_bytes();
    reset_allocation_peak();
    const auto files = list::read_build_manifest(document, build);
    const std::size_t peak = peak_allocated_bytes() - before;
    ASSERT_FALSE(files);
    EXPECT_LE(peak, document.size()) << "MiB at the peak: " << peak / kMiB;
  }
}

}  // namespace
}  // namespace tolva::testing
