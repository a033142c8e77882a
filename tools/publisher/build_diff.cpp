/*
 * Compares two builds and prices the update from one to the other. load_build turns a name into a
 * manifest path, reads the manifest there and derives the release folder from where it lies;
 * diff_builds then takes two such file lists. It first compares whole files by path, then looks up
 * each piece of B at the same path and offset in A to split B's distinct pieces into those already
 * on disk and those to download. Its lookup tables borrow their paths from the two builds, which
 * must stay unchanged while it runs.
 */
#include "publisher/build_diff.hpp"

#include <map>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "publisher/publisher.hpp"

namespace tolva::tools {
namespace {

namespace fs = std::filesystem;

// A piece's position in a build, ordered by path and then offset so that it can key a map. The
// path is only a view, so a Place must not outlive the build it was taken from.
struct Place {
  std::string_view path;
  std::uint64_t offset;
  bool operator<(const Place& other) const {
    return path != other.path ? path < other.path : offset < other.offset;
  }
};

}  // namespace

BuildDiff diff_builds(const list::BuildFiles& a, const list::BuildFiles& b) {
  BuildDiff diff;
  std::unordered_map<std::string_view, const list::FileEntry*> files_of_a;
  for (const list::FileEntry& file : a.files) files_of_a.emplace(a.path(file), &file);
  std::set<std::string_view> paths_of_b;
  for (const list::FileEntry& file : b.files) {
    const std::string_view path = b.path(file);
    paths_of_b.insert(path);
    const auto in_a = files_of_a.find(path);
    if (in_a == files_of_a.end()) {
      diff.added.emplace_back(path);
    } else if (in_a->second->sha256 != file.sha256 || in_a->second->size != file.size) {
      diff.changed.emplace_back(path);
    } else {
      ++diff.unchanged;
    }
  }
  for (const list::FileEntry& file : a.files) {
    if (!paths_of_b.contains(a.path(file))) diff.removed.emplace_back(a.path(file));
  }

  std::set<list::PieceRef> pieces_of_a(a.pieces.begin(), a.pieces.end());
  std::map<Place, list::PieceRef> places_of_a;
  for (const list::FileEntry& file : a.files) {
    std::uint64_t offset = 0;
    for (const list::PieceRef& piece : a.pieces_of(file)) {
      // The offset is the sum of the sizes before the piece: pieces of 100, 50 and 70 bytes land
      // at 0, 100 and 150.
      places_of_a.emplace(Place{a.path(file), offset}, piece);
      offset += piece.size;
    }
  }
  // Distinct pieces of B, and whether one of their places finds them on disk.
  std::map<list::PieceRef, bool> on_disk;
  for (const list::FileEntry& file : b.files) {
    std::uint64_t offset = 0;
    for (const list::PieceRef& piece : b.pieces_of(file)) {
      const auto there = places_of_a.find(Place{b.path(file), offset});
      const bool local = there != places_of_a.end() && there->second == piece;
      // The first lookup of a piece creates its entry as false, and a match anywhere keeps it
      // true. A piece that B holds at two places, one of them matching A, is therefore local and
      // not downloaded.
      on_disk[piece] = on_disk[piece] || local;
      offset += piece.size;
    }
  }
  diff.pieces = on_disk.size();
  for (const auto& [piece, local] : on_disk) {
    // Shared and local differ: a piece that A holds at offset 0 and B only at offset 100 counts as
    // shared, yet is still downloaded.
    if (pieces_of_a.contains(piece)) ++diff.shared_pieces;
    if (!local) {
      diff.downloads.push_back(piece);
      diff.download_bytes += piece.size;
    }
  }
  return diff;
}

std::expected<LoadedBuild, std::string> load_build(const std::string& name,
                                                   const std::optional<fs::path>& release_folder) {
  const std::string manifest_name = "files-" + std::string(list::kPlatformKey) + ".json";
  // Going through char8_t makes the path read the name as UTF-8 on each platform, where a plain
  // char string on Windows would be read in the system's code page.
  fs::path manifest_file = fs::path(std::u8string(name.begin(), name.end()));
  std::error_code error;
  if (fs::is_directory(manifest_file, error)) manifest_file /= manifest_name;
  // A path that exists wins over a published name, so a local folder called 1.2.3 is taken before
  // version 1.2.3 of the release folder.
  if (!fs::exists(manifest_file, error)) {
    if (!release_folder) {
      return std::unexpected(name + " is neither a build's folder nor its manifest: give one, or give --in RELEASE_DIR "
                             "to name builds by version, id or live");
    }
    std::string build;
    if (name == "live") {
      const auto live = pointer_status(*release_folder);
      if (!live) return std::unexpected(live.error() + ": give a build by its version or id instead of live");
      build = live->build;
    } else {
      for (const PublishedBuild& published : published_builds(*release_folder)) {
        if (published.build == name || published.version == name) {
          // Matches on the same build id are fine; only a second, different id makes the version
          // ambiguous.
          if (!build.empty() && build != published.build) {
            return std::unexpected("version " + name + " is published as more than one build: give its build id");
          }
          build = published.build;
        }
      }
    }
    if (build.empty()) {
      return std::unexpected(name + " is no build of " + as_utf8(*release_folder) +
                             ": give a version or a build id published there, or live");
    }
    manifest_file = manifest_path(*release_folder, build);
  }
  const auto document = read_whole_file(manifest_file);
  if (!document) return std::unexpected(document.error());
  // With exceptions off, text that isn't JSON gives a discarded value, which is no object and so
  // fails the next test.
  const nlohmann::json parsed = nlohmann::json::parse(*document, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("build") || !parsed["build"].is_string()) {
    return std::unexpected(as_utf8(manifest_file) + " is not a build manifest: give a build's folder or manifest");
  }
  LoadedBuild loaded;
  loaded.build = parsed["build"].get<std::string>();
  if (parsed.contains("version") && parsed["version"].is_string()) loaded.version = parsed["version"].get<std::string>();
  auto files = list::read_build_manifest(*document, loaded.build);
  if (!files) return std::unexpected(as_utf8(manifest_file) + ": " + files.error());
  loaded.files = std::move(*files);
  // <release>/downloads/builds/<build>/files-win-x64.json
  loaded.release_folder = fs::absolute(manifest_file, error).parent_path().parent_path().parent_path().parent_path();
  return loaded;
}

}  // namespace tolva::tools
