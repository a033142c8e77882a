// Removing what a release folder no longer needs: builds older than the last
// few published, and the pieces none of the builds kept uses.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tolva::tools {

struct Pruned {
  std::vector<std::string> kept_builds;     // most recently published first
  std::vector<std::string> removed_builds;
  std::vector<std::string> removed_pieces;  // their SHA-256s
  std::vector<std::string> removed_patches;  // theirs
  std::uint64_t removed_bytes = 0;          // as stored
  std::size_t kept_pieces = 0;
};

// Keeps the last `keep` builds published (by the publish history; builds it
// doesn't list count as older, newest manifest first) and always the live
// pointer's build, every piece any of them uses, and removes the other
// builds and pieces; with `dry_run` it only says what it would remove. Refuses
// to remove anything while the live pointer or a kept build's manifest can't
// be read, since what they need is then unknown.
std::expected<Pruned, std::string> prune_release(const std::filesystem::path& release_folder, std::size_t keep,
                                                 bool dry_run);

}  // namespace tolva::tools
