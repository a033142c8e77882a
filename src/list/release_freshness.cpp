/*
 * Judges a release pointer's sequence and expiry against the clock and an install's floors, and
 * works out the floors to keep afterwards. Both floor functions pass stored entries through one
 * filter, which drops those beyond the clock's bound or of untrusted keys; effective_floor reduces
 * what is left to a single number, the form in which check_release_freshness takes its floor. The
 * clock is never read here: callers pass `now`, and no state is kept between calls.
 */
#include "list/release_freshness.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace tolva::list {
namespace {

bool beyond_clock(std::uint64_t sequence, std::int64_t now) {
  // So close to the top of the range the sum below would overflow, which is undefined for signed
  // integers, so no sequence counts as beyond it.
  if (now > std::numeric_limits<std::int64_t>::max() - kSequenceAheadLimit) return false;
  const std::int64_t limit = now + kSequenceAheadLimit;
  // With `now` at 1000 the limit is 34561000: that sequence passes and 34561001 doesn't. A
  // negative limit is caught first, since the cast would turn it into a huge bound.
  return limit < 0 || sequence > static_cast<std::uint64_t>(limit);
}

bool counts(const KeyFloor& floor, std::span<const std::string> trusted_key_ids, std::int64_t now) {
  if (beyond_clock(floor.sequence, now)) return false;
  return floor.key.empty() || std::ranges::find(trusted_key_ids, floor.key) != trusted_key_ids.end();
}

}  // namespace

std::string calendar_date(std::int64_t seconds_since_1970) {
  using namespace std::chrono;
  // Rounds down rather than towards zero, so -1 gives 1969-12-31 and not 1970-01-01.
  const year_month_day day{floor<days>(sys_seconds{seconds{seconds_since_1970}})};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

SequenceFloor effective_floor(const SequenceFloors& floors, std::span<const std::string> trusted_key_ids,
                              std::int64_t now) {
  SequenceFloor highest;
  for (const KeyFloor& floor : floors) {
    if (counts(floor, trusted_key_ids, now)) highest = std::max(highest.value_or(0), floor.sequence);
  }
  return highest;
}

SequenceFloors raised_floors(const SequenceFloors& floors, const LiveBuild& live,
                             std::span<const std::string> trusted_key_ids, std::int64_t now) {
  SequenceFloors kept;
  // Entries sharing a key are merged at their highest sequence: floors of 5 and 9 for one key
  // leave 9, and a pointer at 7 doesn't lower it.
  const auto raise = [&](const std::string& key, std::uint64_t sequence) {
    const auto found = std::ranges::find(kept, key, &KeyFloor::key);
    if (found == kept.end()) {
      kept.push_back({key, sequence});
    } else {
      found->sequence = std::max(found->sequence, sequence);
    }
  };
  for (const KeyFloor& floor : floors) {
    if (counts(floor, trusted_key_ids, now) && (trusted_key_ids.empty() || !floor.key.empty())) {
      raise(floor.key, floor.sequence);
    }
  }
  if (live.sequence) {
    if (live.signers.empty()) raise("", *live.sequence);
    for (const std::string& signer : live.signers) raise(signer, *live.sequence);
  }
  return kept;
}

std::expected<void, text::Message> check_release_freshness(const LiveBuild& live, std::string_view server,
                                                           std::int64_t now, SequenceFloor floor, bool required,
                                                           ExpiryRule expiry) {
  using text::Text;
  const auto refused = [&](Text key, std::vector<text::Arg> args = {}) {
    args.insert(args.begin(), text::arg("server", std::string(server)));
    return std::unexpected(text::Message(key, std::move(args)));
  };
  if (required && (!live.sequence || !live.expires)) {
    return refused(Text::CantVerify, {text::arg("reason", text::Message(Text::ReasonNoSequence))});
  }
  // A sequence this far ahead is no honest release: left in place it would
  // make every later one look older (a stolen key's fast-forward).
  if (live.sequence && beyond_clock(*live.sequence, now)) return refused(Text::NumberedBeyond);
  // Older than what this install already has: a stale mirror or a replay.
  // Checked before the expiry, whose advice (the clock) wouldn't help.
  if (floor && live.sequence && *live.sequence < *floor) return refused(Text::OlderRelease);
  // The expiry second itself is already too late. WaivedByFolder matches neither this test nor the
  // next, so only that rule lets an expired pointer through.
  if (live.expires && now >= *live.expires && expiry == ExpiryRule::StrictFolder) {
    return refused(Text::FolderExpired, {text::arg("date", calendar_date(*live.expires))});
  }
  if (live.expires && now >= *live.expires && expiry == ExpiryRule::Strict) {
    return refused(Text::Expired, {text::arg("date", calendar_date(*live.expires))});
  }
  return {};
}

}  // namespace tolva::list
