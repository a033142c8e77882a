#include "list/release_pointer.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "list/release_freshness.hpp"

namespace tolva::list {
namespace {

// Forty lowercase hex digits, the form the reader accepts; the malformed cases below each spoil
// the length or the case of this value.
const std::string kBuild = "0123456789abcdef0123456789abcdef01234567";

TEST(ReleaseUrls, BuiltFromTheBase) {
  EXPECT_EQ(release_pointer_url("https://127.0.0.1:8443"), "https://127.0.0.1:8443/downloads/rollout.json");
  // The scheme is dropped but a port stays, and text without a scheme comes back unchanged.
  EXPECT_EQ(server_name("https://tolva.example"), "tolva.example");
  EXPECT_EQ(server_name("https://127.0.0.1:8443"), "127.0.0.1:8443");
  EXPECT_EQ(server_name("no-scheme.example"), "no-scheme.example");
}

TEST(IsVersion, FollowsTheVersionForm) {
  // The last one doesn't fit in 64 bits, so a version part must not be refused because it
  // overflows an integer.
  for (const char* good : {"1.0.12", "0.0.0", "10.20.30", "1.2.99999999999999999999"}) {
    EXPECT_TRUE(is_version(good)) << good;
  }
  // Exactly three dotted parts, digits only, none empty and none with a leading zero, though a
  // lone 0 is fine.
  for (const char* bad : {"1.2", "1.2.3.4", "01.2.3", "1..3", "1.2.3-beta", "", "v1.2.3", "+1.2.3", "1.2.3.",
                          ".1.2", "1.02.3", "1.2.a", " 1.2.3"}) {
    EXPECT_FALSE(is_version(bad)) << bad;
  }
}

TEST(ReadReleasePointer, AcceptsTheLiveBuild) {
  // The extra "notes" and "beta" members must be ignored, whatever their type, so that a pointer
  // can gain members without breaking this reader.
  const auto live = read_release_pointer(R"({"stable": {"build": ")" + kBuild +
                                         R"(", "version": "1.4.0", "notes": 1}, "beta": null})");
  // The streamed text is evaluated only when the assertion fails, so error() isn't read from a
  // success.
  ASSERT_TRUE(live) << live.error();
  EXPECT_EQ(*live, (LiveBuild{kBuild, "1.4.0"}));
}

TEST(ReadReleasePointer, ReasonsInOrder) {
  // Closes the inner object, and each case adds the last brace, which leaves the build id as the
  // only fault: 39 digits, 41 digits, or a capital A among 40.
  const std::string good_version = R"(, "version": "1.0.0"})";
  // A missing or null "stable", or a root that isn't an object, means nothing is live; a "stable"
  // that is present but unusable is malformed. The name is case-sensitive, so "Stable" counts as
  // missing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({})", "no build is live yet"},
      {R"({"stable": null})", "no build is live yet"},
      {R"([{"stable": {}}])", "no build is live yet"},
      {R"("stable")", "no build is live yet"},
      {R"({"Stable": {}})", "no build is live yet"},
      {R"({"stable": "x"})", "the live build is malformed"},
      {R"({"stable": 3})", "the live build is malformed"},
      {R"({"stable": {}})", "the live build is malformed"},
      {R"({"stable": {"build": ")" + kBuild + R"("}})", "the live build is malformed"},
      {R"({"stable": {"build": ")" + kBuild.substr(1) + "\"" + good_version + "}", "the live build is malformed"},
      {R"({"stable": {"build": ")" + kBuild + "8\"" + good_version + "}", "the live build is malformed"},
      {R"({"stable": {"build": ")" + std::string("A") + kBuild.substr(1) + "\"" + good_version + "}",
       "the live build is malformed"},
      {R"({"stable": {"build": ")" + kBuild + R"(", "version": "1.0"}})", "the live build is malformed"},
      {R"({"stable": {"build": ")" + kBuild + R"(", "version": 1}})", "the live build is malformed"},
  };
  for (const auto& [document, reason] : cases) {
    const auto live = read_release_pointer(document);
    ASSERT_FALSE(live) << document;
    EXPECT_EQ(live.error(), reason) << document;
  }
}

TEST(ReadReleasePointer, NotJsonNamesThePlace) {
  // Columns count from 1 and point at the offending character: in the last case the brace after
  // the trailing comma is the eighth. The second case leaves its column open.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{} {}", " at line 1 column 4"},
      {"{\n  \"stable\": tru\n}", " at line 2 column "},
      {"", " at line 1 column 1"},
      {"{\"a\":1,}", " at line 1 column 8"},
  };
  for (const auto& [document, place] : cases) {
    const auto live = read_release_pointer(document);
    ASSERT_FALSE(live) << document;
    EXPECT_TRUE(live.error().starts_with("not JSON: ")) << live.error();
    EXPECT_NE(live.error().find(place), std::string::npos) << live.error();
  }
}

// Faults that the reader's library words in its own terms or places elsewhere:
// each is said in plain words at the place of the offending text.
TEST(ReadReleasePointer, NotJsonWordedPlainly) {
  // Both numbers are valid JSON grammar but too large for a double. The column is where the number
  // starts: in the first case, ten characters and a space come before it, giving 12.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"stable": 1e400})", "not JSON: number out of range: 1e400 at line 1 column 12"},
      {"{\n  \"stable\": {\"build\": -2E+999}\n}", "not JSON: number out of range: -2E+999 at line 2 column 23"},
      // A byte-order mark is no part of JSON on the wire, and our publisher never writes one.
      {"\xEF\xBB\xBF{}", "not JSON: byte-order mark before the value at line 1 column 1"},
      {"\xEF\xBB\xBF", "not JSON: byte-order mark before the value at line 1 column 1"},
  };
  for (const auto& [document, reason] : cases) {
    const auto live = read_release_pointer(document);
    ASSERT_FALSE(live) << document;
    EXPECT_EQ(live.error(), reason);
  }
}

TEST(ReadReleasePointer, NestingLimit) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The outer object is a level too, so 1 + 126 makes 127, the deepest allowed. The text parses,
  // and the refusal is about "stable" being an array.
  const std::string inside_stable_127 = "{\"stable\":" + nested(126) + "}";
  const auto inside = read_release_pointer(inside_stable_127);
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error(), "the live build is malformed");

  // One level more. The prefix is 10 characters long, so the 127th bracket, which opens level 128,
  // stands at column 137.
  const auto too_deep = read_release_pointer("{\"stable\":" + nested(127) + "}");
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(), "not JSON: nesting deeper than 127 levels at line 1 column 137");

  // A fault far beyond any stack the reader might use still ends in a message.
  const auto very_deep = read_release_pointer(std::string(1'000'000, '['));
  ASSERT_FALSE(very_deep);
  // The brackets are never closed, yet the depth is what gets reported, not the missing end.
  EXPECT_TRUE(very_deep.error().starts_with("not JSON: nesting deeper")) << very_deep.error();
}

TEST(ReadReleasePointer, LongFaultsAreShortenedToValidText) {
  // The byte 0xFF can't occur in UTF-8, so the string is faulty only after 5000 good characters; a
  // message quoting all of them would break the bound of 400 bytes.
  const std::string document = "\"" + std::string(5000, 'x') + "\xFF\"";
  const auto live = read_release_pointer(document);
  ASSERT_FALSE(live);
  EXPECT_LT(live.error().size(), 400u);
  EXPECT_TRUE(live.error().starts_with("not JSON: ")) << live.error();
}

// The sequence and expiry beside the channel: read when present, refused when
// malformed, absent from a pointer made before them.
TEST(ReadReleasePointer, SequenceAndExpiry) {
  const std::string stable = R"({"stable": {"build": ")" + kBuild + R"(", "version": "1.4.0"})";
  const auto full = read_release_pointer(stable + R"(, "sequence": 18446744073709551615, "expires": 1800000000})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->sequence, 18446744073709551615u);
  EXPECT_EQ(full->expires, 1800000000);
  const auto bare = read_release_pointer(stable + "}");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_FALSE(bare->sequence);
  EXPECT_FALSE(bare->expires);
  const auto latest = read_release_pointer(stable + R"(, "expires": 9223372036854775807})");
  ASSERT_TRUE(latest) << latest.error();
  EXPECT_EQ(latest->expires, INT64_MAX);
  for (const char* tail : {R"(, "sequence": -1})", R"(, "sequence": "7"})", R"(, "sequence": 1.5})",
                           R"(, "expires": "2027-01-01"})", R"(, "expires": 1e9})",
                           // Past the largest signed time: it must not wrap round to the distant past.
                           R"(, "expires": 9223372036854775808})", R"(, "expires": 18446744073709551615})"}) {
    EXPECT_FALSE(read_release_pointer(stable + tail)) << tail;
  }
}

// Every clock the user's computer may have: a pointer is judged by its own
// expiry against that clock, and by its sequence against the install's floor,
// which no clock can move.
TEST(ReleaseFreshness, ClockAndFloor) {
  constexpr std::int64_t kExpires = 1800000000;  // 2027-01-15
  LiveBuild live{kBuild, "1.4.0", 100, kExpires};
  const std::string expired =
      "example.test sent a release that expired on 2027-01-15. Check that this computer's date is right; if it is, "
      "try again later.";
  const std::string older = "example.test offers an older release than the one installed here. Try again later.";
  struct Case {
    const char* what;
    std::int64_t now;
    SequenceFloor floor;
    std::string refusal;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"a second before it expires", kExpires - 1, 99, ""},
      {"the second it expires", kExpires, 99, expired},
      {"a clock far in the future", 32503680000, std::nullopt, expired},
      {"a clock far in the past", 0, std::nullopt, ""},
      {"a clock before 1970", -86400, 100, ""},
      {"the same sequence again (a repair)", kExpires - 1, 100, ""},
      {"a lower sequence, whatever the clock", 0, 101, older},
      {"a lower sequence and expired", kExpires + 1, 101, older},
  };
  for (const Case& c : cases) {
    const auto fresh = check_release_freshness(live, "example.test", c.now, c.floor, true);
    if (c.refusal.empty()) {
      EXPECT_TRUE(fresh) << c.what << ": " << fresh.error();
    } else {
      ASSERT_FALSE(fresh) << c.what;
      EXPECT_EQ(fresh.error(), c.refusal) << c.what;
    }
  }
  // Without release keys the members are optional; with them, required.
  const LiveBuild bare{kBuild, "1.4.0"};
  EXPECT_TRUE(check_release_freshness(bare, "example.test", kExpires, 5, false));
  const auto refused = check_release_freshness(bare, "example.test", kExpires, std::nullopt, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "example.test sent a release Setup can't verify: its pointer has no sequence or expiry.");
  // The same refusals in another language: the server's name and the date
  // go where that language puts them.
  EXPECT_EQ(refused.error().in("de"),
            "example.test hat ein Release gesendet, das Setup nicht prüfen kann: sein Zeiger hat keine Folgenummer "
            "und kein Ablaufdatum.");
  const auto expired_in = check_release_freshness(live, "example.test", kExpires, std::nullopt, true);
  ASSERT_FALSE(expired_in);
  EXPECT_EQ(expired_in.error().in("ja"),
            "example.test から届いたリリースは 2027-01-15 に期限が切れています。このコンピューターの日付が正しいか"
            "確認してください。正しい場合は、しばらくしてからもう一度お試しください。");
  EXPECT_EQ(calendar_date(0), "1970-01-01");
  EXPECT_EQ(calendar_date(-1), "1969-12-31");
}

}  // namespace
}  // namespace tolva::list

namespace tolva::list {
namespace {

// The floor that counts is per signing key: a Setup that no longer trusts a
// key no longer counts what that key signed, and no floor or sequence beyond
// the clock's bound counts at all.
TEST(ReleaseFreshness, FloorsPerKey) {
  constexpr std::int64_t kNow = 1800000000;
  const std::uint64_t bound = kNow + kSequenceAheadLimit;
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  const SequenceFloors floors{{a, 500}, {b, 300}, {"", 200}, {c, bound + 1}};
  struct Case {
    const char* what;
    std::vector<std::string> trusted;
    SequenceFloor expected;
  };
  const std::vector<Case> cases = {
      {"both keys trusted", {a, b}, 500},
      {"the first key no longer trusted", {b}, 300},
      {"releases taken unsigned: only the unkeyed floor", {}, 200},
      {"a floor beyond the clock's bound", {c}, 200},
  };
  for (const Case& k : cases) EXPECT_EQ(effective_floor(floors, k.trusted, kNow), k.expected) << k.what;
  EXPECT_EQ(effective_floor({{c, bound}}, std::vector{c}, kNow), bound);
  EXPECT_EQ(effective_floor({}, std::vector{a}, kNow), std::nullopt);

  // Once a pointer is installed: its signers' floors rise to its sequence;
  // unkeyed floors and untrusted keys' floors go when keys are trusted.
  LiveBuild live{kBuild, "1.4.0", 600, kNow + 1, {b}};
  EXPECT_EQ(raised_floors(floors, live, std::vector{b}, kNow), (SequenceFloors{{b, 600}}));
  EXPECT_EQ(raised_floors(floors, live, std::vector{a, b}, kNow), (SequenceFloors{{a, 500}, {b, 600}}));
  live.signers = {a, b};
  EXPECT_EQ(raised_floors(floors, live, std::vector{a, b}, kNow), (SequenceFloors{{a, 600}, {b, 600}}));
  const LiveBuild unsigned_live{kBuild, "1.4.0", 250, std::nullopt};
  EXPECT_EQ(raised_floors(floors, unsigned_live, {}, kNow), (SequenceFloors{{"", 250}}));

  // A pointer numbered beyond the bound is refused, one at it is not.
  const std::string beyond =
      "example.test sent a release numbered far beyond this computer's date. Check that this computer's date is "
      "right; if it is, try again later.";
  const LiveBuild at{kBuild, "1.4.0", bound, kNow + 1};
  EXPECT_TRUE(check_release_freshness(at, "example.test", kNow, std::nullopt, true));
  const LiveBuild past{kBuild, "1.4.0", bound + 1, kNow + 1};
  const auto refused = check_release_freshness(past, "example.test", kNow, std::nullopt, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), beyond);
  const LiveBuild highest{kBuild, "1.4.0", std::numeric_limits<std::uint64_t>::max(), kNow + 1};
  const auto highest_refused = check_release_freshness(highest, "example.test", kNow, std::nullopt, true);
  ASSERT_FALSE(highest_refused);
  EXPECT_EQ(highest_refused.error(), beyond);
}

}  // namespace
}  // namespace tolva::list
