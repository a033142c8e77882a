// A program with release keys built in (the tests' throwaway key) installs
// only releases signed with it, end to end against the test server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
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

  // The live pointer and its signature, to be put back later.
  std::pair<std::string, std::string> live_pointer() const {
    return {read_file(served("downloads/rollout.json")), read_file(served("downloads/rollout.json.sig"))};
  }
  void put_back_pointer(const std::pair<std::string, std::string>& pointer) {
    write_file(served("downloads/rollout.json"), pointer.first);
    write_file(served("downloads/rollout.json.sig"), pointer.second);
  }
  // What a thief with a signing key serves in place of the publisher's
  // pointer (a mirror, a man in the middle): a pointer to a build that is
  // on the server, at a sequence of its choosing, which the publisher's tool
  // would never write.
  void serve_forged_pointer(const std::string& build, std::uint64_t sequence, const fs::path& key) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string pointer = R"({"stable": {"build": ")" + build + R"(", "version": "9.9.9"}, "sequence": )" +
                                std::to_string(sequence) + R"(, "expires": )" + std::to_string(now + 86400) + "}";
    const auto signature = tools::sign_release_message(list::signed_pointer_message(pointer), read_file(key));
    EXPECT_TRUE(signature) << signature.error();
    write_file(served("downloads/rollout.json"), pointer);
    write_file(served("downloads/rollout.json.sig"), signature.value_or(""));
  }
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
    EXPECT_THAT(refused.error().english(), HasSubstr(server.base_url().substr(8) + " sent a release Setup can't verify: "));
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
  EXPECT_THAT(refused.error().english(), HasSubstr("sent a release Setup can't verify: its signature couldn't be fetched ("));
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

// The rollback floor is kept twice, in the install folder beside the current
// file and in the Apps & features entry, and the higher counts: whatever
// happens to one copy, an earlier pointer served again is refused.
TEST_F(SignedRelease, TheFloorOutlivesEitherCopy) {
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &one));
  const std::string old_pointer = read_file(served("downloads/rollout.json"));
  const std::string old_signature = read_file(served("downloads/rollout.json.sig"));
  tools::Published two;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version two", "2.0.0", &two));
  const std::string new_pointer = read_file(served("downloads/rollout.json"));
  const std::string new_signature = read_file(served("downloads/rollout.json.sig"));
  const auto entry = [] { return os::RegistryKey::open(std::string(install::kUninstallKey), true); };

  struct Case {
    const char* what;
    std::function<void()> tamper;
  };
  const std::vector<Case> cases = {
      {"the Apps & features entry deleted",
       [&] { ASSERT_TRUE(os::delete_registry_tree(std::string(install::kUninstallKey))); }},
      {"the folder's copy deleted", [&] { fs::remove(folder_path() / "sequence"); }},
      {"the folder's copy lower, the entry's kept", [&] { write_file(folder_path() / "sequence", "1\n"); }},
      {"the entry's copy a DWORD, the folder's deleted",
       [&] {
         fs::remove(folder_path() / "sequence");
         auto key = entry();
         ASSERT_TRUE(key);
         (void)key->delete_value("ReleaseFloors");
         ASSERT_TRUE(key->set_dword("ReleaseSequence", static_cast<std::uint32_t>(two.sequence)));
       }},
      {"the entry's copy a QWORD, the folder's deleted",
       [&] {
         fs::remove(folder_path() / "sequence");
         auto key = entry();
         ASSERT_TRUE(key);
         (void)key->delete_value("ReleaseFloors");
         ASSERT_TRUE(key->set_qword("ReleaseSequence", two.sequence));
       }},
      {"the entry's copy unreadable, the folder's kept",
       [&] {
         auto key = entry();
         ASSERT_TRUE(key);
         (void)key->delete_value("ReleaseFloors");
         ASSERT_TRUE(key->set_string("ReleaseSequence", "2.0"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(served("downloads/rollout.json"), new_pointer);
    write_file(served("downloads/rollout.json.sig"), new_signature);
    ASSERT_TRUE(install());
    ASSERT_NO_FATAL_FAILURE(c.tamper());
    write_file(served("downloads/rollout.json"), old_pointer);
    write_file(served("downloads/rollout.json.sig"), old_signature);
    const auto refused = install();
    EXPECT_FALSE(refused) << "the earlier build came back";
    if (!refused) {
      EXPECT_EQ(refused.error(),
                server.base_url().substr(8) + " offers an older release than the one installed here. Try again later.");
    }
    EXPECT_EQ(current(), two.build + "\n");
  }
}

// The entry names one folder: installing into a second one moves it there,
// and the first folder keeps its own floor.
TEST_F(SignedRelease, EachFolderKeepsItsOwnFloor) {
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &one));
  const std::string old_pointer = read_file(served("downloads/rollout.json"));
  const std::string old_signature = read_file(served("downloads/rollout.json.sig"));
  tools::Published two;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version two", "2.0.0", &two));
  ASSERT_TRUE(install());
  const std::string second = (root.path() / "Elsewhere" / "Tolva").string();
  ASSERT_TRUE(install::run_install(install::InstallJob{second, server.base_url(), false, state}));
  ASSERT_TRUE(install::is_registered_at(second));
  write_file(served("downloads/rollout.json"), old_pointer);
  write_file(served("downloads/rollout.json.sig"), old_signature);
  const auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            server.base_url().substr(8) + " offers an older release than the one installed here. Try again later.");
  EXPECT_EQ(current(), two.build + "\n");
  // Nor did the refusal lower the floor of the folder the entry names.
  const auto again = install::run_install(install::InstallJob{second, server.base_url(), false, state});
  ASSERT_FALSE(again);
  EXPECT_EQ(read_file(fs::path(second) / "current"), two.build + "\n");
}

// A floor Setup can't read is no floor: it doesn't lock every later release
// out (anything running as the user could as well delete it, and the
// folder's copy still holds).
TEST_F(SignedRelease, AFloorSetupCantReadLocksNothingOut) {
  for (const std::string& text : {std::string("12ab"), std::string("-5"), std::string(" 7"), std::string(""),
                                  std::string("18446744073709551616"), std::string("0x10")}) {
    SCOPED_TRACE("\"" + text + "\"");
    forget_registration();
    fs::remove(folder_path() / "sequence");
    tools::Published one;
    ASSERT_NO_FATAL_FAILURE(publish_signed("version one " + text, "1.0.0", &one));
    ASSERT_TRUE(install());
    auto key = os::RegistryKey::open(std::string(install::kUninstallKey), true);
    ASSERT_TRUE(key);
    (void)key->delete_value("ReleaseFloors");
    ASSERT_TRUE(key->set_string("ReleaseSequence", text));
    write_file(folder_path() / "sequence", text);
    tools::Published two;
    ASSERT_NO_FATAL_FAILURE(publish_signed("version two " + text, "2.0.0", &two));
    const auto installed = install();
    EXPECT_TRUE(installed) << installed.error();
    EXPECT_EQ(current(), two.build + "\n");
  }
}

// A stolen key signs a pointer at the highest sequence there is: it is
// refused, and the next honest release installs.
TEST_F(SignedRelease, APointerFarBeyondTheClockIsRefused) {
  tools::Published one;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &one));
  ASSERT_TRUE(install());
  const auto publishers = live_pointer();
  tools::Published thief;
  ASSERT_NO_FATAL_FAILURE(publish_signed("the thief's build", "9.9.9", &thief));
  serve_forged_pointer(thief.build, std::numeric_limits<std::uint64_t>::max(), kCerts / "release-signing");
  const auto refused = install();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), server.base_url().substr(8) +
                                 " sent a release numbered far beyond this computer's date. Check that this "
                                 "computer's date is right; if it is, try again later.");
  EXPECT_EQ(current(), one.build + "\n");
  // The publisher's next release installs.
  put_back_pointer(publishers);
  tools::Published two;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version two", "2.0.0", &two));
  const auto installed = install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(current(), two.build + "\n");
}

// The stolen-key runbook of the README, walked. The key the tests build in
// is stolen; the thief's pointer runs as far ahead as a Setup takes, and
// installs; the publisher's next release is then refused as older. The
// recovery is a Setup that trusts a new key and not the stolen one, and a
// release signed with the new key alone: the same install takes it, without
// an uninstall, and the stolen key's floor is gone from both copies.
TEST_F(SignedRelease, StolenKeyRunbook) {
  const std::vector<std::string> old_setup{read_file(kCerts / "release-signing.pub.pem")};
  const std::vector<std::string> recovery_setup{read_file(kCerts / "other-signing.pub.pem")};
  const std::string stolen_id = list::release_key_ids(old_setup).at(0);
  const std::string new_id = list::release_key_ids(recovery_setup).at(0);
  const auto install_with = [&](const std::vector<std::string>& keys) {
    return install::run_install(install::InstallJob{.install_folder = folder(),
                                                    .base_url = server.base_url(),
                                                    .desktop_shortcut = false,
                                                    .context = state,
                                                    .release_keys = keys});
  };
  const auto publish_with = [&](const std::string& content, const std::string& version, const fs::path& key,
                                std::uint64_t sequence) {
    TempFolder build;
    write_file(build.path() / "Tolva.exe", content);
    return tools::publish_release(
        {build.path(), server.served_folder(), version, tools::kPublishedPieceSize, {key}, sequence});
  };
  const std::uint64_t now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());

  const auto one = publish_with("version one", "1.0.0", kCerts / "release-signing", now);
  ASSERT_TRUE(one) << one.error();
  ASSERT_TRUE(install_with(old_setup));

  // The theft: a pointer an hour short of the clock's bound, to a build the
  // thief put on the server.
  const std::uint64_t forward = now + list::kSequenceAheadLimit - 3600;
  const auto publishers = live_pointer();
  const auto thief = publish_with("the thief's build", "9.9.9", kCerts / "release-signing", one->sequence + 1);
  ASSERT_TRUE(thief) << thief.error();
  serve_forged_pointer(thief->build, forward, kCerts / "release-signing");
  const auto taken = install_with(old_setup);
  ASSERT_TRUE(taken) << taken.error();
  ASSERT_EQ(current(), thief->build + "\n");
  EXPECT_EQ(read_file(folder_path() / "sequence"), std::to_string(forward) + " " + stolen_id + "\n");

  // The publisher, not yet aware, numbers on from its own last release.
  put_back_pointer(publishers);
  const auto two = publish_with("version two", "2.0.0", kCerts / "release-signing", one->sequence + 2);
  ASSERT_TRUE(two) << two.error();
  const auto frozen = install_with(old_setup);
  ASSERT_FALSE(frozen);
  EXPECT_EQ(frozen.error(),
            server.base_url().substr(8) + " offers an older release than the one installed here. Try again later.");

  // The recovery: Setup with the new key only, and a release signed with it.
  const auto three = publish_with("version three", "3.0.0", kCerts / "other-signing", two->sequence + 1);
  ASSERT_TRUE(three) << three.error();
  const auto recovered = install_with(recovery_setup);
  ASSERT_TRUE(recovered) << recovered.error();
  EXPECT_EQ(current(), three->build + "\n");
  EXPECT_TRUE(install::is_registered_at(folder()));
  const std::string floors = std::to_string(three->sequence) + " " + new_id + "\n";
  EXPECT_EQ(read_file(folder_path() / "sequence"), floors);
  const auto entry = os::RegistryKey::open(std::string(install::kUninstallKey), false);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->get_string("ReleaseFloors").value_or(""), floors);
  EXPECT_EQ(entry->get_string("ReleaseSequence").value_or(""), std::to_string(three->sequence));

  // The thief's pointer, served again, no longer verifies; the publisher's
  // releases go on installing.
  const auto recovery = live_pointer();
  serve_forged_pointer(thief->build, forward, kCerts / "release-signing");
  const auto replayed = install_with(recovery_setup);
  ASSERT_FALSE(replayed);
  EXPECT_THAT(replayed.error().english(), HasSubstr(" sent a release Setup can't verify: its signature doesn't match"));
  put_back_pointer(recovery);
  const auto four = publish_with("version four", "4.0.0", kCerts / "other-signing", three->sequence + 1);
  ASSERT_TRUE(four) << four.error();
  ASSERT_TRUE(install_with(recovery_setup));
  EXPECT_EQ(current(), four->build + "\n");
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
  std::expected<list::LiveBuild, text::Failure> live;
  std::jthread fetch([&] { live = list::fetch_live_build(agent, server.base_url(), cancel); });
  EXPECT_TRUE(wait_until([&] { return server.count("/downloads/rollout.json.sig") >= 1; }))
      << "the signature was only asked for once the pointer was in";
  // Both requests are on their way; the pointer's answer is still held back.
  EXPECT_TRUE(wait_until([&] { return server.count("/downloads/rollout.json") >= 1; }));
  EXPECT_EQ(server.count("/downloads/rollout.json"), 1);
  cancel = true;
  fetch.join();
  EXPECT_FALSE(live);
}

// The pointer's own failure is told as soon as it is known: the signature's
// request beside it is given up, not waited out. Here the signature's answer
// is held back far longer than the agent waits for one, so waiting it out
// would show as its request made again.
TEST_F(SignedRelease, APointersFailureDoesntWaitForItsSignature) {
  tools::Published published;
  ASSERT_NO_FATAL_FAILURE(publish_signed("version one", "1.0.0", &published));
  server.add_rule({{"path", "/downloads/rollout.json"}, {"action", "status"}, {"code", 404}});
  server.add_rule({{"path", "/downloads/rollout.json.sig"}, {"action", "stall_headers"}, {"seconds", 120}});
  net::AgentTimings timings;
  timings.read_timeout = std::chrono::seconds(10);
  timings.retry_wait = std::chrono::milliseconds(10);
  const net::HttpAgent agent{server.base_url(), net::AgentSettings{timings, {server.url("/doh")}}};
  std::atomic<bool> cancel{false};
  const auto live = list::fetch_live_build(agent, server.base_url(), cancel);
  ASSERT_FALSE(live);
  EXPECT_THAT(live.error().english(), ::testing::StartsWith("Couldn't reach " + server.base_url().substr(8) + ": "));
  EXPECT_THAT(live.error().english(), HasSubstr("404"));
  EXPECT_LE(server.count("/downloads/rollout.json.sig"), 1) << "the signature's fetch was waited out";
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
  EXPECT_THAT(refused.error().english(), HasSubstr(" sent a release Setup can't verify: its signature couldn't be fetched ("));
  EXPECT_GE(server.count("/" + manifest_path(published.build) + ".sig"), 1);
  EXPECT_EQ(server.count("/" + manifest_path(published.build)), 0);
}

}  // namespace
}  // namespace tolva::testing
