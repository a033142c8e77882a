// Turning a folder of build files into a release folder the way the release
// server lays it out: pieces under downloads/chunks/, the manifest under
// downloads/builds/<build>/, and downloads/rollout.json naming the build.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolva::tools {

inline constexpr std::uint32_t kPublishedPieceSize = 262144;
// Long enough that a publisher can re-sign in a working week, short enough
// that a mirror replaying an old pointer is found out within a month.
inline constexpr std::chrono::seconds kDefaultPointerLifetime = std::chrono::days(28);
// A pointer this close to its expiry needs re-signing.
inline constexpr std::chrono::seconds kResignWarning = std::chrono::days(7);

struct PublishOptions {
  std::filesystem::path input;   // the build's files
  std::filesystem::path output;  // the release folder (created or added to)
  std::string version;           // e.g. 1.4.0
  std::uint32_t piece_size = kPublishedPieceSize;
  // Ed25519 private keys (PEM), each of which signs; none publishes unsigned.
  // Two while the release key is rotated.
  std::vector<std::filesystem::path> signing_keys;
  // The pointer's sequence; by default one above the release folder's
  // current pointer's, and at least the clock's seconds since 1970.
  std::optional<std::uint64_t> sequence;
  std::chrono::seconds expires_in = kDefaultPointerLifetime;
};

struct Published {
  std::string build;  // 40 lower-case hexadecimal characters
  std::uint64_t sequence = 0;  // the pointer's
  std::int64_t expires = 0;    // the pointer's, seconds since 1970, derived from the content
  std::uint64_t total_size = 0;
  std::size_t files = 0;
  std::size_t pieces = 0;         // in all, counting repeats
  std::size_t stored_pieces = 0;  // distinct, each stored once
};

// Publishes the folder and points the "stable" channel at it; with a signing
// key, the pointer and the manifest get their signature files. Refuses what the
// installer would refuse: unsafe paths, links, more files or bytes than a build may hold.
std::expected<Published, std::string> publish_release(const PublishOptions& options);

// The release folder's live pointer as the publisher sees it: when it expires
// and whether re-signing (publishing again) is due.
struct PointerStatus {
  std::string version;
  std::optional<std::uint64_t> sequence;
  std::optional<std::int64_t> expires;
  bool resign_due = false;  // expired, within kResignWarning of it, or never expiring
};
std::expected<PointerStatus, std::string> pointer_status(const std::filesystem::path& release_folder);

// The gzip member of one piece, as the server stores it.
std::string gzip_piece(std::string_view bytes);

// Deflate data in a gzip member, or bare (for tests that write their own header).
enum class DeflateWrapper { Gzip, None };
std::string deflate_bytes(std::string_view bytes, DeflateWrapper wrapper);

}  // namespace tolva::tools
