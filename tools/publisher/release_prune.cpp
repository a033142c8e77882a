/*
 * Works out which builds stay, collects the digests their manifests name, and treats whatever else
 * lies in the piece and patch folders as removable. All decisions are made and stored in Pruned
 * before the first deletion, so a dry run returns the same lists and byte count as a real one. The
 * manifests of kept builds are the sole evidence of what is needed, which is why one that can't be
 * read ends the run early. A removal that fails stops the run, and the next run works out the
 * remainder from what is still on disk.
 */
#include "publisher/release_prune.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "list/build_manifest.hpp"
#include "list/hex.hpp"
#include "publisher/publisher.hpp"

namespace tolva::tools {
namespace {

namespace fs = std::filesystem;

// Builds from the most recently published to the least.
std::vector<std::string> publication_order(const fs::path& release_folder) {
  std::vector<std::string> order;
  std::ifstream history(release_folder / std::string(kHistoryFile));
  std::vector<std::string> lines;
  for (std::string line; std::getline(history, line);) {
    std::istringstream fields(line);
    std::string time, build;
    // Lines without two fields, or whose second field isn't a build id, are skipped; a history
    // that can't be opened yields no lines, and every build is then ordered by its manifest's
    // time.
    if (fields >> time >> build && list::is_build_id(build)) lines.push_back(build);
  }
  std::set<std::string> seen;
  std::error_code error;
  // Read from the end, so a build published more than once takes the place of its latest
  // publication: A, B, A gives A, B.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    // A build pruned before is still in the history.
    if (seen.insert(*it).second && fs::is_directory(release_folder / "downloads" / "builds" / *it, error)) {
      order.push_back(*it);
    }
  }
  std::vector<std::pair<fs::file_time_type, std::string>> unlisted;
  for (const auto& entry : fs::directory_iterator(release_folder / "downloads" / "builds", error)) {
    const std::string build = as_utf8(entry.path().filename());
    if (seen.contains(build) || !list::is_build_id(build)) continue;
    std::error_code time_error;
    // If the time can't be read, last_write_time returns the smallest time there is, which places
    // the build among the oldest.
    unlisted.emplace_back(fs::last_write_time(manifest_path(release_folder, build), time_error), build);
  }
  // Descending by time, and by build id where times are equal, so the order doesn't depend on how
  // the folder is listed.
  std::sort(unlisted.begin(), unlisted.end(), std::greater<>());
  for (auto& [time, build] : unlisted) order.push_back(std::move(build));
  return order;
}

// The digests named by the files `<sha256><suffix>` of the folder that
// `listed` lacks, in order; their stored sizes are added to bytes.
std::vector<std::string> unlisted(const fs::path& folder, std::string_view suffix, const std::set<std::string>& listed,
                                  std::uint64_t& bytes) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = as_utf8(entry.path().filename());
    // The suffix must end the name, so a leftover "<sha256>.gz.partial" is passed over.
    if (!name.ends_with(suffix) || !entry.is_regular_file()) continue;
    std::string digest = name.substr(0, name.size() - suffix.size());
    // Files whose names aren't digests are left alone, whatever they are.
    if (!list::is_sha256_hex(digest) || listed.contains(digest)) continue;
    std::error_code size_error;
    const auto size = entry.file_size(size_error);
    // A file whose size can't be read is still listed for removal; it just adds nothing to the
    // total.
    if (!size_error) bytes += size;
    found.push_back(std::move(digest));
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::expected<Pruned, std::string> prune_release(const fs::path& release_folder, std::size_t keep, bool dry_run) {
  if (keep == 0) return std::unexpected("--keep must be 1 or more: the live build is always kept");
  const auto live = pointer_status(release_folder);
  if (!live) return std::unexpected(live.error() + ": prune removes nothing until the live pointer can be read");
  const std::vector<std::string> order = publication_order(release_folder);
  std::set<std::string> kept;
  Pruned pruned;
  // The set answers whether a build is kept and the vector remembers the order; a build offered
  // twice is recorded once.
  auto keep_build = [&](const std::string& build) {
    if (kept.insert(build).second) pruned.kept_builds.push_back(build);
  };
  for (const std::string& build : order) {
    if (kept.size() >= keep) break;
    keep_build(build);
  }
  // Added after the newest builds, so an older live build comes on top of the count: with keep 2,
  // order A, B, C and C live, all three stay. If the live build is already among the newest,
  // nothing changes.
  keep_build(live->build);

  // Pieces and patches are kept apart because they live in different folders under different
  // suffixes.
  std::set<std::string> needed, needed_patches;
  for (const std::string& build : pruned.kept_builds) {
    const auto document = read_whole_file(manifest_path(release_folder, build));
    if (!document) {
      return std::unexpected("build " + build + " is kept but its manifest can't be read (" + document.error() +
                             "): publish it again, then prune");
    }
    const auto files = list::read_build_manifest(*document, build);
    if (!files) {
      return std::unexpected("build " + build + " is kept but its manifest is refused (" + files.error() +
                             "): publish it again, then prune");
    }
    for (const list::PieceRef& piece : files->pieces) needed.insert(piece.sha256.hex());
    for (const list::FilePatch& patch : files->patches) needed_patches.insert(patch.patch.sha256.hex());
  }
  pruned.kept_pieces = needed.size();

  for (const std::string& build : order) {
    if (!kept.contains(build)) pruned.removed_builds.push_back(build);
  }
  // Both calls add to the same byte total, which covers pieces and patches but not the folders of
  // removed builds.
  pruned.removed_pieces = unlisted(release_folder / "downloads" / "chunks", ".gz", needed, pruned.removed_bytes);
  // A release without patches has no folder for them: nothing is removed there.
  pruned.removed_patches =
      unlisted(release_folder / "downloads" / "patches", ".zst", needed_patches, pruned.removed_bytes);
  if (dry_run) return pruned;
  std::error_code error;
  // The builds first: a piece goes only once nothing listed uses it.
  for (const std::string& build : pruned.removed_builds) {
    fs::remove_all(release_folder / "downloads" / "builds" / build, error);
    if (error) return std::unexpected("can't remove build " + build + ": " + error.message());
  }
  for (const std::string& digest : pruned.removed_pieces) {
    // A file that has already gone isn't an error to fs::remove, so only a real failure stops the
    // loop.
    fs::remove(piece_path(release_folder, digest), error);
    if (error) return std::unexpected("can't remove piece " + digest + ": " + error.message());
  }
  for (const std::string& digest : pruned.removed_patches) {
    fs::remove(patch_path(release_folder, digest), error);
    if (error) return std::unexpected("can't remove patch " + digest + ": " + error.message());
  }
  return pruned;
}

}  // namespace tolva::tools
