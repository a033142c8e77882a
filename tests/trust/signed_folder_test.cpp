// A signed release carried in a folder: only a pointer signed with a key this
// Setup trusts counts, and its expiry counts unless an administrator waived
// it for folders; the floor counts always. A server's expiry is never waived.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "install/release_layout.hpp"
#include "install/run_outcome.hpp"
#include "list/release_freshness.hpp"
#include "publisher/release_signing.hpp"
#include "support/install_fixture.hpp"

namespace tolva::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kCerts = TOLVA_TEST_CERTS_DIR;

class SignedFolder : public InstallTest {
 protected:
  // It asserts: callers stop on its failure through ASSERT_NO_FATAL_FAILURE.
  void publish_into(const fs::path& release, const std::string& content, const std::string& version,
                    tools::Published* published, const fs::path& key = kCerts / "release-signing",
                    std::chrono::seconds expires_in = tools::kDefaultPointerLifetime,
                    std::optional<std::uint64_t> sequence = std::nullopt) {
    TempFolder build;
    write_file(build.path() / "Tolva.exe", content);
    const auto result = tools::publish_release(
        {build.path(), release, version, tools::kPublishedPieceSize, {key}, sequence, expires_in});
    ASSERT_TRUE(result) << result.error();
    *published = *result;
  }
  std::expected<void, text::Failure> install_with(const std::string& base, const std::string& beside = {},
                                                bool offline = false, bool allow_expired = false) {
    install::InstallJob job{folder(), base, true, state};
    job.beside_folder = beside;
    job.offline = offline;
    job.allow_expired = allow_expired;
    return install::run_install(job);
  }
  std::string current() const { return read_file(folder_path() / "current"); }
  // A key pair that no Setup here trusts.
  fs::path stranger_key() {
    const fs::path key = keys.path() / "stranger";
    if (!fs::exists(key)) {
      EXPECT_TRUE(tools::make_key_pair(key));
    }
    return key;
  }

  TempFolder release;
  TempFolder keys;
};

TEST_F(SignedFolder, APointerSignedByAKeySetupDoesntKnowIsRefused) {
  tools::Published stranger;
  ASSERT_NO_FATAL_FAILURE(publish_into(release.path(), "the stranger's build", "1.0.0", &stranger, stranger_key()));
  const std::string name = release.string();
  const std::string refusal =
      name + " sent a release Setup can't verify: its signature doesn't match.";
  const auto named = install_with(name);
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), refusal);
  EXPECT_EQ(install::RunResult::failed(named.error()).exit_code(), install::kExitReleaseRejected);
  // Beside Setup, offline: refused in the same words.
  const auto carried = install_with(server.base_url(), name, /*offline=*/true);
  ASSERT_FALSE(carried);
  EXPECT_EQ(carried.error(), refusal);
  EXPECT_FALSE(fs::exists(folder_path() / "current"));
  // Beside Setup with the network: passed over for the server.
  tools::Published served;
  TempFolder build;
  write_file(build.path() / "Tolva.exe", "the publisher's build");
  const auto published = tools::publish_release(
      {build.path(), server.served_folder(), "1.0.0", tools::kPublishedPieceSize, {kCerts / "release-signing"}});
  ASSERT_TRUE(published) << published.error();
  const auto from_server = install_with(server.base_url(), name);
  ASSERT_TRUE(from_server) << from_server.error();
  EXPECT_EQ(current(), published->build + "\n");
}

TEST_F(SignedFolder, AnExpiredFolderInstallsOnlyWhenAllowedAndNeverBelowTheFloor) {
  tools::Published two;
  ASSERT_NO_FATAL_FAILURE(publish_into(release.path(), "version two", "2.0.0", &two, kCerts / "release-signing",
                                       -std::chrono::hours(1)));
  const std::string name = release.string();
  const auto strict = install_with(name);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error(), name + " holds a release that expired on " + list::calendar_date(two.expires) +
                                ". Copy a fresh release into it; or, if your administrator allows this one, run "
                                "Setup with --allow-expired.");
  EXPECT_EQ(install::RunResult::failed(strict.error()).exit_code(), install::kExitReleaseRejected);
  EXPECT_FALSE(fs::exists(folder_path() / "current"));

  const auto allowed = install_with(name, {}, /*offline=*/true, /*allow_expired=*/true);
  ASSERT_TRUE(allowed) << allowed.error();
  EXPECT_EQ(current(), two.build + "\n");

  // A newer release installed from elsewhere raises the floor; the expired
  // folder is then older, allowed or not.
  TempFolder newer;
  tools::Published three;
  ASSERT_NO_FATAL_FAILURE(publish_into(newer.path(), "version three", "3.0.0", &three, kCerts / "release-signing",
                                       tools::kDefaultPointerLifetime, two.sequence + 10));
  ASSERT_GT(three.sequence, two.sequence);
  ASSERT_TRUE(install_with(newer.string()));
  const auto older = install_with(name, {}, /*offline=*/true, /*allow_expired=*/true);
  ASSERT_FALSE(older);
  EXPECT_EQ(older.error(), name + " offers an older release than the one installed here. Try again later.");
  EXPECT_EQ(current(), three.build + "\n");
}

TEST_F(SignedFolder, AServersExpiryIsNeverWaived) {
  tools::Published stale;
  ASSERT_NO_FATAL_FAILURE(publish_into(server.served_folder(), "stale", "1.0.0", &stale, kCerts / "release-signing",
                                       -std::chrono::hours(1)));
  const auto refused = install_with(server.base_url(), {}, false, /*allow_expired=*/true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), server.base_url().substr(8) + " sent a release that expired on " +
                                 list::calendar_date(stale.expires) +
                                 ". Check that this computer's date is right; if it is, try again later.");
}

// --layout keeps the signatures as the server has them: the copy installs
// offline through the same signature checks.
TEST_F(SignedFolder, ALayoutKeepsTheSignaturesAndInstallsOffline) {
  tools::Published served;
  ASSERT_NO_FATAL_FAILURE(publish_into(server.served_folder(), "laid out", "4.0.0", &served));
  const std::string copy = (release.path() / "copy").string();
  const auto laid_out = install::run_layout(install::LayoutJob{copy, server.base_url(), state});
  ASSERT_TRUE(laid_out) << laid_out.error();
  const fs::path from = fs::path(server.served_folder()) / "downloads";
  const fs::path to = fs::path(copy) / "downloads";
  const fs::path manifest = fs::path("builds") / served.build / "files-win-x64.json.sig";
  EXPECT_EQ(read_file(to / "rollout.json.sig"), read_file(from / "rollout.json.sig"));
  EXPECT_EQ(read_file(to / manifest), read_file(from / manifest));
  const auto installed = install_with(server.base_url(), copy, /*offline=*/true);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(current(), served.build + "\n");
  // A signature lost on the way is missed as the server's would be.
  fs::remove(to / "rollout.json.sig");
  const auto unsigned_copy = install_with(copy, {}, /*offline=*/true);
  ASSERT_FALSE(unsigned_copy);
  EXPECT_EQ(unsigned_copy.error(), copy + " sent a release Setup can't verify: its signature couldn't be fetched (the "
                                          "release folder lacks downloads/rollout.json.sig).");
}

}  // namespace
}  // namespace tolva::testing
