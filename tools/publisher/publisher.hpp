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

#include "list/build_manifest.hpp"

namespace tolva::tools {

inline constexpr std::uint32_t kPublishedPieceSize = 262144;
// Long enough that a publisher can re-sign in a working week, short enough
// that a mirror replaying an old pointer is found out within a month.
inline constexpr std::chrono::seconds kDefaultPointerLifetime = std::chrono::days(28);
// The longest lifetime the tool signs: the expiry is what stops a mirror from
// holding users on an old release, and a quarter is as long as that may go
// on; re-signing takes one command.
inline constexpr std::chrono::days kMaxPointerLifetime{90};
// The highest sequence the tool writes: above 2^53 a JSON reader that holds
// numbers as doubles, as most do, can't tell neighbouring sequences apart.
inline constexpr std::uint64_t kMaxSequence = (std::uint64_t{1} << 53) - 1;
// A pointer this close to its expiry needs re-signing.
inline constexpr std::chrono::seconds kResignWarning = std::chrono::days(7);
// The program every build carries at its top: the launcher starts it.
inline constexpr std::string_view kRootProgram = "Tolva.exe";
// Beside downloads/, never served: which build was published when, for prune.
inline constexpr std::string_view kHistoryFile = "publish-history.txt";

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
  // Builds published in the release folder (ids or versions) that users
  // update from: each changed file gets a patch from its version there,
  // where the patch is clearly smaller than the pieces it spares.
  std::vector<std::string> patches_from;
};

// A patch is kept only when it costs at most this share of the compressed
// pieces it spares a user of its build.
inline constexpr double kPatchWorthIt = 0.75;

// What an update from one earlier build costs, with and without patches:
// bytes on the wire, compressed as the server stores them.
struct UpdateCost {
  std::string build;
  std::string version;
  std::uint64_t pieces_bytes = 0;   // the pieces the update fetches without patches
  std::uint64_t patched_bytes = 0;  // with the patches made
  std::size_t patches = 0;
};

struct Published {
  std::string build;  // 40 lower-case hexadecimal characters
  std::uint64_t sequence = 0;  // the pointer's
  std::int64_t expires = 0;    // the pointer's, seconds since 1970
  std::uint64_t total_size = 0;
  std::size_t files = 0;
  std::size_t pieces = 0;         // in all, counting repeats
  std::size_t stored_pieces = 0;  // distinct, each stored once
  std::size_t new_pieces = 0;     // distinct, not in the release folder before
  std::uint64_t new_bytes = 0;    // theirs, before compression
  std::vector<UpdateCost> updates;  // one for each build of patches_from
};

// The release folder's live pointer as the publisher sees it: when it expires
// and whether re-signing (publishing again) is due.
struct PointerStatus {
  std::string build;
  std::string version;
  std::optional<std::uint64_t> sequence;
  std::optional<std::int64_t> expires;
  bool resign_due = false;  // expired, within kResignWarning of it, or never expiring
};
std::expected<PointerStatus, std::string> pointer_status(const std::filesystem::path& release_folder);

// One file of the input folder.
struct InputFile {
  std::string path;  // manifest form, "/"-separated
  std::string file;  // where it is, in UTF-8
};

// A piece the release folder doesn't hold yet, and where its bytes are.
struct NewPiece {
  std::size_t file = 0;  // in Plan::inputs
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
  std::string sha256;
};

// A publication worked out in full, nothing written yet.
struct Plan {
  Published published;
  std::string version;
  std::vector<InputFile> inputs;
  std::vector<NewPiece> new_pieces;
  std::vector<std::pair<std::string, std::string>> patches;  // SHA-256 and bytes, to store
  std::string manifest;        // the document's exact bytes
  list::BuildFiles files;      // as Setup reads the manifest
  std::string pointer;         // the document's exact bytes
  std::optional<PointerStatus> live;  // the pointer it replaces
};

// Reads the input and the release folder and works out what publishing would
// write. Refuses what the installer would refuse: unsafe paths, links, more
// files or bytes than a build may hold.
std::expected<Plan, std::string> plan_release(const PublishOptions& options);

// Writes what the plan says in the order that keeps a copy in progress
// whole: the pieces, then the manifest (its signature first), then the
// pointer's signature and the pointer last. The input is read again and must
// not have changed.
std::expected<Published, std::string> write_release(const PublishOptions& options, const Plan& plan);

// Both of the above: the tests' way to make any release, even one the tool's
// guard rails refuse.
std::expected<Published, std::string> publish_release(const PublishOptions& options);

// The tool's guard rails, beyond what Setup refuses: what would go live yet
// break every install, or was surely not meant. Each refusal is one line that
// names its fix.
struct GuardRails {
  bool reuse_version = false;  // publish other content under a version already published
};
// Before the input is read: the folders and the lifetime.
std::expected<void, std::string> check_publish_folders(const PublishOptions& options);
// After planning: the content and the sequence.
std::expected<void, std::string> check_publish_plan(const PublishOptions& options, const Plan& plan,
                                                    const GuardRails& rails);

// The versions published in the release folder: build id by version, from
// the manifests there.
struct PublishedBuild {
  std::string build;
  std::string version;
};
std::vector<PublishedBuild> published_builds(const std::filesystem::path& release_folder);

// The gzip member of one piece, as the server stores it.
std::string gzip_piece(std::string_view bytes);

// Deflate data in a gzip member, or bare (for tests that write their own header).
enum class DeflateWrapper { Gzip, None };
std::string deflate_bytes(std::string_view bytes, DeflateWrapper wrapper);

// Release folder paths.
std::filesystem::path pointer_path(const std::filesystem::path& release_folder);
std::filesystem::path manifest_path(const std::filesystem::path& release_folder, std::string_view build);
std::filesystem::path piece_path(const std::filesystem::path& release_folder, std::string_view sha256);
std::filesystem::path patch_path(const std::filesystem::path& release_folder, std::string_view sha256);

// A file's bytes, or why it can't be read (for the tool's own files; build
// files are read through the os layer).
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);
std::string as_utf8(const std::filesystem::path& path);
std::int64_t seconds_now();

}  // namespace tolva::tools
