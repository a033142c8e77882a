// Whether a signed release pointer may still be installed from: it must not
// have expired (a mirror can't hold users on an old release for ever) and its
// sequence must not be lower than the one this install last installed from
// (nor can it bring back an older release that the publisher has replaced).
// A publisher who does want an older build back publishes a new pointer
// naming it, with a higher sequence.
//
// A stolen signing key must not be able to freeze installs for good with a
// pointer at the highest sequence there is. Two bounds see to it: the floor
// is kept per signing key, so that a Setup which no longer trusts the key no
// longer counts what it signed; and a sequence far beyond this computer's
// clock (sequences are the publisher's clock seconds unless chosen) is
// refused, so a fast-forward ages out even where the key is still trusted.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "list/release_pointer.hpp"
#include "text/failure.hpp"

namespace tolva::list {

// The highest sequence that counts for an install, if any.
using SequenceFloor = std::optional<std::uint64_t>;

// How far past this computer's clock a sequence may be: 400 days. A clock
// further behind than that fails the dates of every public server
// certificate (they last at most 398 days), so no honest pointer that TLS
// let through is refused for it.
inline constexpr std::int64_t kSequenceAheadLimit = 400LL * 24 * 60 * 60;

// The highest sequence an install took from a pointer one key signed, that
// key named by its id; the empty id for a release taken unsigned, or a floor
// kept before floors were per key, which counts whoever signed.
struct KeyFloor {
  std::string key;
  std::uint64_t sequence = 0;
  bool operator==(const KeyFloor&) const = default;
};
using SequenceFloors = std::vector<KeyFloor>;

// The floor that counts at `now` for a Setup that trusts the keys with these
// ids: the highest of the floors of those keys and the unkeyed ones. A floor
// beyond the clock's bound (which no pointer that passes could have set; one
// kept before the bound existed, or edited) doesn't count.
SequenceFloor effective_floor(const SequenceFloors& floors, std::span<const std::string> trusted_key_ids,
                              std::int64_t now);

// The floors to keep once `live` is installed: those that still count, each
// signer's raised to the pointer's sequence. With keys trusted, unkeyed and
// untrusted keys' floors go: the signers' floors now cover them.
SequenceFloors raised_floors(const SequenceFloors& floors, const LiveBuild& live,
                             std::span<const std::string> trusted_key_ids, std::int64_t now);

// How a pointer's expiry counts. A server or mirror is held to it always: the
// expiry is what stops a mirror from keeping users on an old release. A
// release carried in a folder (a share, a USB stick on a closed network) may
// have outlived it through no one's fault; an administrator who allows that
// waives the expiry for folders, never the floor, the signature or the
// clock's bound.
enum class ExpiryRule : std::uint8_t {
  Strict,          // a server: refused past its expiry
  StrictFolder,    // a folder: refused, with the way an administrator allows it
  WaivedByFolder,  // a folder an administrator allowed: taken past its expiry
};

// The finished message when the pointer can't be installed from at `now`
// (seconds since 1970, UTC, from this computer's clock). With `required`
// (releases are signed), a pointer without a sequence and an expiry is
// refused too: one signed before they existed could otherwise be replayed
// for ever.
std::expected<void, text::Message> check_release_freshness(const LiveBuild& live, std::string_view server,
                                                           std::int64_t now, SequenceFloor floor, bool required,
                                                           ExpiryRule expiry = ExpiryRule::Strict);

// A time as the messages show it: 2027-01-14.
std::string calendar_date(std::int64_t seconds_since_1970);

}  // namespace tolva::list
