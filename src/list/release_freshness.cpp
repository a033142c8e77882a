/*
 * Judges a release pointer in a fixed order: missing members, then a sequence below the floor,
 * then a passed expiry. The first failure returns its finished message. When `required` is false,
 * an absent sequence or expiry skips its own check, and so does an absent floor.
 */
#include "list/release_freshness.hpp"

#include <chrono>
#include <cstdio>

namespace tolva::list {

std::string calendar_date(std::int64_t seconds_since_1970) {
  using namespace std::chrono;
  // Rounds down, not towards zero, so a time before 1970 keeps its own day: -1 gives 1969-12-31.
  const year_month_day day{floor<days>(sys_seconds{seconds{seconds_since_1970}})};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

std::expected<void, std::string> check_release_freshness(const LiveBuild& live, std::string_view server,
                                                         std::int64_t now, SequenceFloor floor, bool required) {
  const std::string name(server);
  if (required && (!live.sequence || !live.expires)) {
    return std::unexpected(name + " sent a release Setup can't verify: its pointer has no sequence or expiry.");
  }
  // Older than what this install already has: a stale mirror or a replay.
  // Checked before the expiry, whose advice (the clock) wouldn't help.
  if (floor && live.sequence && *live.sequence < *floor) {
    // An equal sequence passes, so the same release can be installed again: with a floor of 7, 7
    // passes and 6 ends here.
    return std::unexpected(name + " offers an older release than the one installed here. Try again later.");
  }
  if (live.expires && now >= *live.expires) {
    return std::unexpected(name + " sent a release that expired on " + calendar_date(*live.expires) +
                           ". Check that this computer's date is right; if it is, try again later.");
  }
  return {};
}

}  // namespace tolva::list
