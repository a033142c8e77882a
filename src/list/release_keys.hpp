// The publisher's public keys that this program checks releases against.
#pragma once

#include <span>
#include <string>

namespace tolva::list {

// PEM blocks of Ed25519 public keys, chosen when the program is linked (the
// product's keys, the tests' throwaway key, or none). With none, releases are
// taken unsigned, as TLS alone vouches for them.
std::span<const std::string> release_public_keys();

}  // namespace tolva::list
