// Whether a signed release pointer may still be installed from: it must not
// have expired (a mirror can't hold users on an old release for ever) and its
// sequence must not be lower than the one this install last installed from
// (nor can it bring back an older release that the publisher has replaced).
// A publisher who does want an older build back publishes a new pointer
// naming it, with a higher sequence.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "list/release_pointer.hpp"

namespace tolva::list {

// The install's floor: the highest sequence it has installed from, if any.
using SequenceFloor = std::optional<std::uint64_t>;

// The finished message when the pointer can't be installed from at `now`
// (seconds since 1970, UTC, from this computer's clock). With `required`
// (releases are signed), a pointer without a sequence and an expiry is
// refused too: one signed before they existed could otherwise be replayed
// for ever.
std::expected<void, std::string> check_release_freshness(const LiveBuild& live, std::string_view server,
                                                         std::int64_t now, SequenceFloor floor, bool required);

// A time as the messages show it: 2027-01-14.
std::string calendar_date(std::int64_t seconds_since_1970);

}  // namespace tolva::list
