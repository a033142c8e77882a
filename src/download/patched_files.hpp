// Files of a build made from a patch and the earlier version of the file that
// an installed build holds: an update of a changed program then fetches what
// changed in it, not all of its pieces. Nothing unproved reaches the build:
// the earlier version is hashed again before it is used, the patch is checked
// by its SHA-256, and what it makes by the file's. Whatever goes wrong leaves
// the file to its pieces, as if it had no patch.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "download/local_pieces.hpp"
#include "download/progress.hpp"
#include "list/build_manifest.hpp"
#include "net/http_agent.hpp"
#include "os/folder_tree.hpp"

namespace tolva::download {

// A patch is applied in one call, the earlier version and the result seen in
// place in their files, one file at a time: files (and earlier versions)
// larger than this take their pieces, which keeps the window zstd reaches
// back over within what a 64-bit process maps without trouble.
inline constexpr std::uint64_t kLargestPatchedFile = 64 * 1024 * 1024;

// What the patch makes of the reference, into `out` (exactly the size it
// makes), or the reason it makes nothing ("it doesn't apply (...)", "it makes
// a file of another size"). The second form returns the bytes.
std::expected<void, std::string> apply_patch(std::span<const char> patch, std::span<const char> reference,
                                             std::span<char> out);
std::expected<std::string, std::string> apply_patch(std::string_view patch, std::string_view reference,
                                                    std::uint64_t size);

// Lines for the run's log; from the download's threads.
using DownloadNote = std::function<void(std::string_view)>;

// For every file with a patch and a piece still missing: the same path in
// build_folders (best first) is read and hashed; when it is a patch's
// earlier version, and the patch is smaller than the missing pieces, the
// patch is fetched, applied into the staging file, and the result proved by
// the file's SHA-256; then every piece of the file is marked in place. The
// progress counts a patched file by its patch. Stops between files once the
// cancel flag is set.
void apply_patches(const net::HttpAgent& agent, std::string_view base_url, const list::BuildFiles& files,
                   const os::FolderTree& staging_tree,
                   const std::vector<std::string>& build_folders, PiecesInPlace& in_place,
                   ProgressCounters& progress, const std::atomic<bool>& cancel, const DownloadNote& note);

}  // namespace tolva::download
