// The build manifest: every file of a build with its size, digest and pieces.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "list/digest.hpp"

namespace tolva::list {

inline constexpr std::string_view kPlatformKey = "win-x64";
inline constexpr std::size_t kManifestLimit = 67108864;
inline constexpr std::size_t kMaxFiles = 50000;
inline constexpr std::uint32_t kMaxPieceSize = 262144;
inline constexpr std::uint64_t kMaxBuildSize = 2147483648;

struct PieceRef {
  Sha256Digest sha256;  // of the unpacked bytes; also the piece's name on the server
  std::uint32_t size;   // unpacked bytes, 1 to kMaxPieceSize

  bool operator==(const PieceRef&) const = default;
};

// Pieces are the same piece when digest and size agree.
struct PieceRefHash {
  std::size_t operator()(const PieceRef& piece) const {
    return piece.sha256.hash() ^ (std::size_t{piece.size} * 0x9E3779B97F4A7C15ull);
  }
};

struct FileEntry {
  std::string path;  // "/"-separated, passed the path rules
  Sha256Digest sha256;
  std::vector<PieceRef> pieces;
  std::uint64_t size;

  bool operator==(const FileEntry&) const = default;
};

struct BuildFiles {
  std::vector<FileEntry> files;  // in document order
  std::uint64_t total_size = 0;
};

std::string manifest_url(std::string_view base_url, std::string_view build_id);

// The file list, or the reason (lower case, no final stop) it can't be used.
std::expected<BuildFiles, std::string> read_build_manifest(std::string_view document,
                                                           std::string_view expected_build_id);

}  // namespace tolva::list
