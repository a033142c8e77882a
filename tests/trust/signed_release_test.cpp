// A program with release keys built in (the tests' throwaway key) installs
// only releases signed with it, end to end against the test server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "list/build_manifest.hpp"
#include "list/release_fetch.hpp"
#include "list/release_freshness.hpp"
#include "list/release_keys.hpp"
#include "list/release_pointer.hpp"
#include "list/release_signature.hpp"
#include "publisher/release_signing.hpp"
#include "support/install_fixture.hpp"
#include "support/waiting.hpp"

namespace tolva::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path kCerts = TOLVA_TEST_CERTS_DIR;

class SignedRelease : public InstallTest {
 protected:
  // It asserts, so what was published goes to `published`: callers stop on
  // its failure through ASSERT_NO_FATAL_FAILURE.
  void publish_signed(const std::string& content, const std::string& version, tools::Published* published,
                      const fs::path& key = kCerts / "release-signing") {
    TempFolder build;
    write_file(build.path() / "Tolva.exe", content);
    const auto result =
        tools::publish_release({build.path(), server.served_folder(), version, tools::kPublishedPieceSize, {key}});
    ASSERT_TRUE(result) << result.error();
    *published = *result;
  }
  fs::path served(const std::string& path) const { return fs::path(server.served_folder()) / path; }
  std::string manifest_path(const std::string& build) const {
    return "downloads/builds/" + build + "/files-" + std::string(list::kPlatformKey) + ".json";
  }
  std::string current() const { return read_file(folder_path() / "current"); }
};

TEST_F(SignedRelease, TheProgramHasTheTestKeyBuiltIn) {
  ASSERT_EQ(list::release_public_keys().size(), 1u);
  std::string key = read_file(kCerts / "release-signing.pub.pem");
  while (key.ends_with('\n')) key.pop_back();
  EXPECT_EQ(list::release_public_keys()[0], key);
}

TEST_F(SignedRelease, InstallsASignedRelease) {
  tools::Published published;
  ASSERT_NO_FATAL_FAILURE(publish_signed("signed app", "1.0.0", &published));
  ASSERT_TRUE(fs::exists(served("downloads/rollout.json.sig")));
  ASSERT_TRUE(fs::exists(served(manifest_path(published.build) + ".sig")));
  const auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(current(), published.build + "\n");
  EXPECT_EQ(read_file(folder_path() / "app" / published.build / "Tolva.exe"), "signed app");
}

// Each way a release can fail its signature, tried on top of a good install:
// nothing of the new build may land and the old build stays current.
TEST_F(SignedRelease, RefusesWhatTheKeyDidntSign) {
  tools::Published good;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &good));
  ASSERT_TRUE(install());

  struct Case {
    const char* what;
    std::function<void(const tools::Published&)> tamper;
  };
  const std::vector<Case> cases = {
      {"the pointer altered by one byte",
       [&](const tools::Published&) {
         std::string pointer = read_file(served("downloads/rollout.json"));
         pointer[pointer.find("2.0.0") + 4] = '1';
         write_file(served("downloads/rollout.json"), pointer);
       }},
      {"the manifest altered by one byte",
       [&](const tools::Published& p) {
         std::string manifest = read_file(served(manifest_path(p.build)));
         manifest[manifest.find("\"size\":") + 7] ^= 1;
         write_file(served(manifest_path(p.build)), manifest);
       }},
      {"the pointer's signature altered by one byte",
       [&](const tools::Published&) {
         std::string signature = read_file(served("downloads/rollout.json.sig"));
         signature[20] = signature[20] == 'A' ? 'B' : 'A';
         write_file(served("downloads/rollout.json.sig"), signature);
       }},
      {"the pointer's signature missing", [&](const tools::Published&) { fs::remove(served("downloads/rollout.json.sig")); }},
      {"the manifest's signature missing",
       [&](const tools::Published& p) { fs::remove(served(manifest_path(p.build) + ".sig")); }},
      {"signed with another key", [&](const tools::Published&) {}},
      {"build one's manifest served as this build's",
       [&](const tools::Published& p) {
         write_file(served(manifest_path(p.build)), read_file(served(manifest_path(good.build))));
         write_file(served(manifest_path(p.build) + ".sig"), read_file(served(manifest_path(good.build) + ".sig")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool other_key = std::string_view(c.what) == "signed with another key";
    tools::Published next;
    ASSERT_NO_FATAL_FAILURE(publish_signed(std::string("version two, ") + c.what, "2.0.0", &next,
                                           kCerts / (other_key ? "other-signing" : "release-signing")));
    c.tamper(next);
    const auto refused = install();
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), HasSubstr(server.base_url().substr(8) + " sent a release Setup can't verify: "));
    EXPECT_EQ(current(), good.build + "\n");
    EXPECT_FALSE(fs::exists(folder_path() / "app" / next.build));
    EXPECT_FALSE(fs::exists(folder_path() / "app" / (next.build + ".partial")));
  }
}

TEST_F(SignedRelease, AnUnsignedReleaseIsRefused) {
  TempFolder build;
  write_file(build.path() / "Tolva.exe", "unsigned");
  ASSERT_TRUE(tools::publish_release({build.path(), server.served_folder(), "1.0.0"}));
  ASSERT_FALSE(fs::exists(served("downloads/rollout.json.sig")));
  const auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), HasSubstr("sent a release Setup can't verify: its signature couldn't be fetched ("));
  EXPECT_FALSE(fs::exists(folder_path() / "current"));
}

// A mirror or a man in the middle serving the earlier release's genuine,
// signed pointer again after a newer one was installed: refused, and nothing
// of the install changes.
TEST_F(SignedRelease, AnEarlierPointerServedAgainIsRefused) {
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &one));
  const std::string old_pointer = read_file(served("downloads/rollout.json"));
  const std::string old_signature = read_file(served("downloads/rollout.json.sig"));
  tools::Published two;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version two", "2.0.0", &two));
  ASSERT_TRUE(install());
  write_file(served("downloads/rollout.json"), old_pointer);
  write_file(served("downloads/rollout.json.sig"), old_signature);
  const auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            server.base_url().substr(8) + " offers an older release than the one installed here. Try again later.");
  EXPECT_EQ(current(), two.build + "\n");
  EXPECT_EQ(read_file(folder_path() / "app" / two.build / "Tolva.exe"), "version two");
  const auto entry = os::RegistryKey::open(std::string(install::kUninstallKey), false);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->get_string("DisplayVersion").value_or(""), "2.0.0");
}

// A publisher who wants the earlier build back publishes a new pointer naming
// it: a higher sequence, so it installs.
TEST_F(SignedRelease, ARollbackByThePublisherInstalls) {
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &one));
  tools::Published two;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version two", "2.0.0", &two));
  ASSERT_TRUE(install());
  tools::Published again;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &again));
  EXPECT_EQ(again.build, one.build);
  EXPECT_GT(again.sequence, one.sequence);
  const auto rolled_back = install();
  ASSERT_TRUE(rolled_back) << rolled_back.error();
  EXPECT_EQ(current(), one.build + "\n");
}

// A pointer past its expiry is refused, so that a mirror can't hold users on
// one release for ever by serving the same signed pair.
TEST_F(SignedRelease, AnExpiredPointerIsRefused) {
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &one));
  ASSERT_TRUE(install());
  TempFolder build;
  write_file(build.path() / "Tolva.exe", "version two");
  const auto stale = tools::publish_release({build.path(), server.served_folder(), "2.0.0", tools::kPublishedPieceSize,
                                             {kCerts / "release-signing"}, std::nullopt, -std::chrono::hours(1)});
  ASSERT_TRUE(stale) << stale.error();
  const auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), server.base_url().substr(8) + " sent a release that expired on " +
                                 list::calendar_date(stale->expires) +
                                 ". Check that this computer's date is right; if it is, try again later.");
  EXPECT_EQ(current(), one.build + "\n");
  EXPECT_FALSE(fs::exists(folder_path() / "app" / stale->build));
}

// A signed pointer without a sequence and an expiry (as one signed before
// they existed) could be replayed for ever: refused.
TEST_F(SignedRelease, APointerWithoutSequenceOrExpiryIsRefused) {
  tools::Published published;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &published));
  const std::string bare = R"({"stable": {"build": ")" + published.build + R"(", "version": "1.0.0"}})";
  const auto signature = tools::sign_release_message(list::signed_pointer_message(bare),
                                                     read_file(kCerts / "release-signing"));
  ASSERT_TRUE(signature) << signature.error();
  write_file(served("downloads/rollout.json"), bare);
  write_file(served("downloads/rollout.json.sig"), *signature);
  const auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), server.base_url().substr(8) +
                                 " sent a release Setup can't verify: its pointer has no sequence or expiry.");
  EXPECT_FALSE(fs::exists(folder_path() / "current"));
}

// The pointer's signature is asked for beside the pointer, not after it: the
// signature's request arrives while the pointer's answer is still held back.
TEST_F(SignedRelease, ThePointersSignatureIsAskedForBesideThePointer) {
  tools::Published published;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &published));
  server.add_rule({{"path", "/downloads/rollout.json"}, {"action", "stall_headers"}, {"seconds", 30}});
  const net::HttpAgent agent{server.base_url(), net::AgentSettings{{}, {server.url("/doh")}}};
  std::atomic<bool> cancel{false};
  std::expected<list::LiveBuild, std::string> live;
  std::jthread fetch([&] { live = list::fetch_live_build(agent, server.base_url(), cancel); });
  EXPECT_TRUE(wait_until([&] { return server.count("/downloads/rollout.json.sig") >= 1; }))
      << "the signature was only asked for once the pointer was in";
  EXPECT_EQ(server.count("/downloads/rollout.json"), 1);
  cancel = true;
  fetch.join();
  EXPECT_FALSE(live);
}

// The manifest's signature comes before the manifest: one without a
// signature file (of any size: it is a file list of up to 50 000 entries) is
// never downloaded, so it can't cost memory before it is refused.
TEST_F(SignedRelease, AManifestWithoutItsSignatureIsNeverDownloaded) {
  tools::Published published;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &published));
  fs::remove(served(manifest_path(published.build) + ".sig"));
  const auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), HasSubstr(" sent a release Setup can't verify: its signature couldn't be fetched ("));
  EXPECT_GE(server.count("/" + manifest_path(published.build) + ".sig"), 1);
  EXPECT_EQ(server.count("/" + manifest_path(published.build)), 0);
}

}  // namespace
}  // namespace tolva::testing
