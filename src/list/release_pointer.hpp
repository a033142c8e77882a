// The release pointer: which build of the stable channel is live.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::list {

struct LiveBuild {
  std::string build;    // 40 lower-case hexadecimal characters
  std::string version;  // version form, e.g. 1.0.12
  // Members beside the channel, which readers that don't know them pass over:
  // a number the publisher only ever raises, and when the pointer stops
  // counting (seconds since 1970, UTC). A pointer signed before they existed
  // has neither.
  std::optional<std::uint64_t> sequence;
  std::optional<std::int64_t> expires;
  // Not in the document: the ids of the trusted keys whose signatures of it
  // verified (none when releases are taken unsigned).
  std::vector<std::string> signers;

  bool operator==(const LiveBuild&) const = default;
};

inline constexpr std::size_t kReleasePointerLimit = 1048576;

std::string release_pointer_url(std::string_view base_url);

// The release server as messages name it: the base URL without its scheme.
std::string server_name(std::string_view base_url);

// Three dot-separated runs of ASCII digits, none with a leading zero.
bool is_version(std::string_view text);

// A LiveBuild, or the reason (lower case, no final stop) the document has none.
std::expected<LiveBuild, std::string> read_release_pointer(std::string_view document);

}  // namespace tolva::list
