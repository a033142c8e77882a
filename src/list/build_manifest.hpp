// The build manifest: every file of a build with its size, digest and pieces.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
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

  // Pieces are the same piece when digest and size agree; the order puts
  // the same pieces side by side.
  auto operator<=>(const PieceRef&) const = default;
};

// A zstd patch that makes a file out of an earlier version of it (the
// patch's reference), so an update of a changed file fetches what changed.
struct PatchRef {
  Sha256Digest from;    // of the earlier version it applies to
  Sha256Digest sha256;  // of the patch; also its name on the server
  std::uint64_t size;   // of the patch, in bytes
};

// A file lists at most this many patches: one for each of the last few builds.
inline constexpr std::size_t kMaxPatchesPerFile = 16;

struct FilePatch {
  std::uint32_t file;  // in BuildFiles::files
  PatchRef patch;
};

// One file of a build. Its path and its pieces live in the BuildFiles it
// belongs to, which keeps every path in one string and every piece in one
// array: a build of thousands of files then costs a few allocations in all.
struct FileEntry {
  std::uint64_t size;
  Sha256Digest sha256;
  std::uint32_t path_offset = 0;  // in BuildFiles::paths
  std::uint32_t path_length = 0;
  std::uint32_t first_piece = 0;  // in BuildFiles::pieces
  std::uint32_t piece_count = 0;

  bool operator==(const FileEntry&) const = default;
};

struct BuildFiles {
  std::vector<FileEntry> files;  // in document order
  std::vector<PieceRef> pieces;  // every file's pieces, file after file
  std::string paths;             // every file's path, "/"-separated, passed the path rules
  std::vector<FilePatch> patches;  // the few files' that have any, in file order
  std::uint64_t total_size = 0;

  std::string_view path(const FileEntry& file) const { return std::string_view(paths).substr(file.path_offset, file.path_length); }
  std::string_view path(std::size_t file) const { return path(files[file]); }
  std::span<const PieceRef> pieces_of(const FileEntry& file) const {
    return std::span(pieces).subspan(file.first_piece, file.piece_count);
  }
  std::span<const PieceRef> pieces_of(std::size_t file) const { return pieces_of(files[file]); }
  std::span<const FilePatch> patches_of(std::size_t file) const;

  // Appends a file with its pieces, and its size to the total.
  void add(std::string_view path, const Sha256Digest& sha256, std::uint64_t size, std::span<const PieceRef> file_pieces);
};

std::string manifest_url(std::string_view base_url, std::string_view build_id);
std::string patch_url(std::string_view base_url, const Sha256Digest& sha256);

// The file list, or the reason (lower case, no final stop) it can't be used.
std::expected<BuildFiles, std::string> read_build_manifest(std::string_view document,
                                                           std::string_view expected_build_id);

}  // namespace tolva::list
