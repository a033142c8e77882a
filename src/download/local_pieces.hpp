// Pieces of a build that are already on this disk: left in the staging folder
// by an interrupted run of the same build, or in an installed build's file at
// the same path. Every byte taken from there is first proved by its piece's
// SHA-256, so only what the network would have delivered reaches the build.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "download/progress.hpp"
#include "list/build_manifest.hpp"
#include "os/folder_tree.hpp"

#include "text/failure.hpp"

namespace tolva::download {

inline constexpr int kLocalWorkers = 8;

// For each piece of the build (in the order of BuildFiles::pieces): 1 once
// its bytes are in place in the staging file.
using PiecesInPlace = std::vector<std::uint8_t>;

// Finds every piece it can on disk and puts it in place: bytes already at
// their offset in the staging file stay, bytes at the same path and offset in
// one of build_folders (best first) are copied, and a piece placed anywhere
// in the build is copied to its other places. The staging folder holds every
// file at its final length; kept_lengths gives, for each file, what it held
// before this run began (0 for a new file). Adds the bytes placed to bytes
// done. A source that can't be read only means its pieces are fetched; a
// staging file that can't be written ends the pass with "Couldn't write "
// and its path. Staging files are opened through staging_tree, the staging
// folder's handles; staging_folder only names them in messages. Stops between pieces once the cancel flag is set.
std::expected<PiecesInPlace, text::Failure> place_local_pieces(const list::BuildFiles& files,
                                                             const std::string& staging_folder,
                                                             const os::FolderTree& staging_tree,
                                                             const std::vector<std::uint64_t>& kept_lengths,
                                                             const std::vector<std::string>& build_folders,
                                                             ProgressCounters& progress,
                                                             const std::atomic<bool>& cancel);

}  // namespace tolva::download
