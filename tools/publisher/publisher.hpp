// Turning a folder of build files into a release folder the way the release
// server lays it out: pieces under downloads/chunks/, the manifest under
// downloads/builds/<build>/, and downloads/rollout.json naming the build.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tolva::tools {

inline constexpr std::uint32_t kPublishedPieceSize = 262144;

struct PublishOptions {
  std::filesystem::path input;   // the build's files
  std::filesystem::path output;  // the release folder (created or added to)
  std::string version;           // e.g. 1.4.0
  std::uint32_t piece_size = kPublishedPieceSize;
  std::filesystem::path signing_key;  // Ed25519 private key (PEM); empty publishes unsigned
};

struct Published {
  std::string build;  // 40 lower-case hexadecimal characters, derived from the content
  std::uint64_t total_size = 0;
  std::size_t files = 0;
  std::size_t pieces = 0;         // in all, counting repeats
  std::size_t stored_pieces = 0;  // distinct, each stored once
};

// Publishes the folder and points the "stable" channel at it; with a signing
// key, the pointer and the manifest get their signature files. Refuses what the
// installer would refuse: unsafe paths, links, more files or bytes than a build may hold.
std::expected<Published, std::string> publish_release(const PublishOptions& options);

// The gzip member of one piece, as the server stores it.
std::string gzip_piece(std::string_view bytes);

// Deflate data in a gzip member, or bare (for tests that write their own header).
enum class DeflateWrapper { Gzip, None };
std::string deflate_bytes(std::string_view bytes, DeflateWrapper wrapper);

}  // namespace tolva::tools
