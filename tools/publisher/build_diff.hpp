// What changed between two builds, and what an update from one to the other
// costs a user.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "list/build_manifest.hpp"

namespace tolva::tools {

struct BuildDiff {
  std::vector<std::string> added, removed, changed;  // paths, in B's order (removed: A's)
  std::size_t unchanged = 0;
  std::size_t pieces = 0;          // distinct pieces of B
  std::size_t shared_pieces = 0;   // of those, also pieces of A
  // What Setup downloads to update an install of A to B: a piece of B that
  // lies in A's file at the same path and offset is taken from the disk, and
  // from there into B's other places; every other distinct piece comes from
  // the server.
  std::vector<list::PieceRef> downloads;
  std::uint64_t download_bytes = 0;  // unpacked
};

BuildDiff diff_builds(const list::BuildFiles& a, const list::BuildFiles& b);

// A build to compare: its files as Setup reads them, and where its release
// folder keeps its pieces.
struct LoadedBuild {
  std::string build;
  std::string version;
  list::BuildFiles files;
  std::filesystem::path release_folder;
};

// `name` is a build's folder or its manifest; or, with a release folder, a
// build id, a version published there, or "live".
std::expected<LoadedBuild, std::string> load_build(const std::string& name,
                                                   const std::optional<std::filesystem::path>& release_folder);

}  // namespace tolva::tools
