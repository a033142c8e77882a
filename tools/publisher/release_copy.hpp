// Copying a release into another folder or share in the server's layout, for
// a mirror, a closed network or a USB stick: the pieces first, then each
// build's manifest (its signature before it), the pointer's signature, and
// the pointer last, so that a copy in progress never names what it lacks.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "publisher/release_check.hpp"

namespace tolva::tools {

struct Copied {
  std::string live_build;
  std::vector<std::string> builds;  // the live one first
  std::size_t pieces = 0;           // distinct pieces the copy holds
  std::size_t pieces_written = 0;   // of them, not in the destination before
  std::uint64_t bytes_written = 0;  // as stored
};

// Copies the live build and the `extra_builds` (ids) from `source` to the
// folder `destination` (made if missing). Every piece is proved by its
// SHA-256 and size before it is written, and a piece the destination already
// holds whole is kept; every file goes to a temporary name first and takes
// its own by a rename. Signatures are copied as the source has them: check
// judges them.
std::expected<Copied, std::string> copy_release(const ReleaseSource& source, const std::filesystem::path& destination,
                                                const std::vector<std::string>& extra_builds = {});

}  // namespace tolva::tools
