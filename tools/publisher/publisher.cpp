/*
 * Turns a folder of files into a published release. plan_release walks the input, cuts each file
 * into pieces, weighs patches against earlier builds and composes the manifest and the pointer,
 * all in memory; write_release signs both documents and then stores pieces, patches, manifest and
 * pointer in that order, so that a document appears only after what it names. Between them they
 * share the Plan, whose new pieces refer to input files by index. The two check functions hold the
 * refusals meant for before planning and before writing, and the path functions fix where
 * everything lies in the release folder.
 */
#include "publisher/publisher.hpp"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <system_error>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "download/sha256.hpp"
#include "list/build_manifest.hpp"
#include "list/path_rules.hpp"
#include "list/release_pointer.hpp"
#include "list/release_signature.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/path.hpp"
#include "download/patched_files.hpp"
#include "publisher/patch_maker.hpp"
#include "publisher/release_check.hpp"
#include "publisher/release_signing.hpp"

namespace tolva::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Holds the whole file in memory, read through the os layer in blocks of 1 << 20 bytes. Planning
// and writing both use it, so the pieces are cut from bytes obtained the same way each time.
std::expected<std::string, std::string> read_build_file(const std::string& path) {
  auto file = os::File::open_for_reading(path);
  if (!file) return std::unexpected("can't read " + path + ": " + file.error().text());
  std::string bytes;
  const auto read = file->read_all(1 << 20, [&bytes](std::span<const char> block) { bytes.append(block.data(), block.size()); });
  if (!read) return std::unexpected("can't read " + path + ": " + read.error().text());
  return bytes;
}

// Written beside the target and renamed over it, so a reader never sees half a file.
std::expected<void, std::string> write_file(const fs::path& path, std::string_view bytes) {
  // A failure here isn't reported by itself: without the folder, the temporary file below can't be
  // opened, and that is the error the caller gets.
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  fs::path temporary = path;
  // Appends to the full name, so rollout.json becomes rollout.json.tmp in the same folder. Staying
  // in that folder keeps the rename within one file system, where it can replace the target in a
  // single step.
  temporary += ".tmp";
  {
    // The enclosing block ends the stream's life before the rename, since Windows doesn't let a
    // file opened this way be renamed while it is still open.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return std::unexpected("can't write " + as_utf8(temporary));
  }
  fs::rename(temporary, path, error);
  if (error) return std::unexpected("can't write " + as_utf8(path) + ": " + error.message());
  return {};
}

using Found = InputFile;

fs::path signature_path(const fs::path& document) {
  fs::path path = document;
  // The suffix is added after the document's own extension rather than replacing it, so each
  // document has its own signature name beside it.
  path += std::string(list::kSignatureSuffix);
  return path;
}

// The document with its signature file, the signature first: a reader who
// finds the document finds its signature too. Without signatures, one left
// from an earlier publication is removed, since it would no longer match.
std::expected<void, std::string> write_signed(const fs::path& path, std::string_view document,
                                              const std::optional<std::string>& signature) {
  if (signature) {
    if (auto written = write_file(signature_path(path), *signature); !written) return written;
  }
  if (auto written = write_file(path, document); !written) return written;
  if (!signature) {
    std::error_code error;
    fs::remove(signature_path(path), error);
  }
  return {};
}

// Windows doesn't tell names apart by letter case: what this file system holds
// as two files, or as a file beside a folder, would become one on Windows. The
// installer refuses such a build too, but with less to say about it.
std::string find_case_clash(const std::vector<Found>& found) {
  // Maps each file's case-independent key to its real spelling, for the messages. The pointers
  // lead into found, which must not change while this runs.
  std::unordered_map<std::string, const std::string*> files;
  for (const Found& entry : found) {
    const auto [place, added] = files.emplace(list::name_key(entry.path), &entry.path);
    if (!added) return *place->second + " and " + entry.path + " differ only in letter case, which Windows doesn't tell apart";
  }
  for (const Found& entry : found) {
    // Tests each folder a path needs, shortest first: for Data/maps/a.bin it looks up Data and
    // then Data/maps. A file named data would be hit by the first lookup.
    for (std::size_t slash = entry.path.find('/'); slash != std::string::npos; slash = entry.path.find('/', slash + 1)) {
      if (const auto file = files.find(list::name_key(entry.path.substr(0, slash))); file != files.end()) {
        return *file->second + " is a file and " + entry.path +
               " needs a folder of that name, which Windows doesn't tell apart by letter case";
      }
    }
  }
  return {};
}

// Every file below the input folder, depth first through the os layer, which
// reaches past 260 characters on Windows, where a build's deepest files may
// lie (the standard library's walk there doesn't).
std::expected<std::vector<Found>, std::string> list_files(const fs::path& input_path) {
  const std::u8string native = input_path.u8string();
  const std::string input(native.begin(), native.end());
  if (os::path_kind(input) != os::PathKind::Folder) return std::unexpected("can't read " + input + ": not a folder");
  std::vector<Found> found;
  // A stack of folders still to read, each with its path inside the build and its real path. The
  // input folder has an empty inner path, so that entries at the top get no leading slash.
  std::vector<Found> folders{Found{"", input}};
  while (!folders.empty()) {
    const Found folder = std::move(folders.back());
    folders.pop_back();
    auto entries = os::list_folder(folder.file);
    if (!entries) return std::unexpected("can't read " + folder.file + ": " + entries.error().text());
    for (const os::FolderEntry& entry : *entries) {
      const std::string relative = folder.path.empty() ? entry.name : folder.path + "/" + entry.name;
      if (!entry.valid_unicode) return std::unexpected(relative + " has a name that isn't valid Unicode");
      const std::string file = os::join_path(folder.file, entry.name);
      switch (os::path_kind(file)) {
        case os::PathKind::Folder: folders.push_back(Found{relative, file}); break;
        case os::PathKind::File:
          if (!list::is_safe_path(relative)) {
            return std::unexpected("a file has an unsafe path: " + list::quoted_path(relative));
          }
          found.push_back(Found{relative, file});
          break;
        case os::PathKind::Missing:
        case os::PathKind::Other: return std::unexpected(relative + " is a link or not a regular file, which a build can't hold");
      }
    }
  }
  // The order in which a file system lists entries can vary. Sorting by path makes the manifest
  // and the build id depend on the files alone, so the same files give the same id again.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
  if (found.size() > list::kMaxFiles) return std::unexpected("more than 50000 files");
  if (auto clash = find_case_clash(found); !clash.empty()) return std::unexpected(clash);
  return found;
}

// An empty result has two meanings: without keys the release is unsigned and error stays
// untouched, while a key that can't sign fills error. Callers must therefore test error, not the
// result. With several keys, their signatures are joined in the order of the keys.
std::optional<std::string> signature_lines(std::string_view message, const std::vector<std::string>& keys,
                                           std::string& error) {
  if (keys.empty()) return std::nullopt;
  std::string lines;
  for (const std::string& key : keys) {
    auto signature = sign_release_message(message, key);
    if (!signature) {
      error = signature.error();
      return std::nullopt;
    }
    lines += *signature;
  }
  return lines;
}

// The lines of the pointer's old signature file that still vouch for the old
// pointer by one of these keys: kept beside the new ones while the pointer is
// replaced, so that the old pointer with the new signature file, or the new
// pointer with the old one, never meets a Setup as a mismatch.
std::string old_pointer_lines(const fs::path& release_folder, const std::vector<std::string>& keys) {
  const auto old_pointer = read_whole_file(pointer_path(release_folder));
  const auto old_signature = read_whole_file(signature_path(pointer_path(release_folder)));
  // A first publication has no old pointer, and an unsigned one no old signature; either way there
  // is nothing to keep.
  if (!old_pointer || !old_signature) return {};
  std::vector<std::string> public_keys;
  for (const std::string& key : keys) {
    if (auto public_key = public_key_of(key)) public_keys.push_back(std::move(*public_key));
  }
  const std::string message = list::signed_pointer_message(*old_pointer);
  std::string kept;
  std::string_view rest = *old_signature;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // When the last line has no newline, end is npos and substr takes all that is left; rest then
    // becomes empty and ends the loop.
    const std::string line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // Each line is tested by itself against the old pointer. Lines kept at the previous
    // publication for the pointer before that one no longer match and drop out, so the file
    // doesn't grow with each release.
    if (!line.empty() && list::check_release_signature(message, line, public_keys)) kept += line + "\n";
  }
  return kept;
}

// Picks the clock's seconds, or one above the live sequence if that is higher. At second 1000, a
// live sequence of 900 gives 1000 and one of 1500 gives 1501. A clock before 1970 counts as 0. The
// largest 64-bit value has no successor, as adding one would wrap to 0, so it sets overflow
// instead.
std::uint64_t checked_sequence_after(const std::optional<PointerStatus>& live, std::int64_t now, bool& overflow) {
  std::uint64_t next = static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0));
  if (live && live->sequence) {
    if (*live->sequence == std::numeric_limits<std::uint64_t>::max()) {
      overflow = true;
      return 0;
    }
    next = std::max(next, *live->sequence + 1);
  }
  return next;
}

}  // namespace

// Generic form, so folders are separated by forward slashes on Windows too. Going through char8_t
// keeps names outside the system's code page intact in messages.
std::string as_utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("can't read " + as_utf8(path));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("can't read " + as_utf8(path));
  return bytes;
}

// Whole seconds since 1970 in UTC. The pointer's expiry, the default sequence and the history
// lines all use this scale, so they can be compared with each other.
std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

fs::path pointer_path(const fs::path& release_folder) { return release_folder / "downloads" / "rollout.json"; }

fs::path manifest_path(const fs::path& release_folder, std::string_view build) {
  return release_folder / "downloads" / "builds" / std::string(build) / ("files-" + std::string(list::kPlatformKey) + ".json");
}

// Named by the hash of the unpacked piece, not of the .gz file, so whether a piece is stored can
// be asked before compressing it. A patch differs: its name is the hash of the patch file's own
// bytes.
fs::path piece_path(const fs::path& release_folder, std::string_view sha256) {
  return release_folder / "downloads" / "chunks" / (std::string(sha256) + ".gz");
}

fs::path patch_path(const fs::path& release_folder, std::string_view sha256) {
  return release_folder / "downloads" / "patches" / (std::string(sha256) + ".zst");
}

std::expected<PointerStatus, std::string> pointer_status(const fs::path& release_folder) {
  const fs::path path = pointer_path(release_folder);
  if (!fs::exists(path)) return std::unexpected("no release pointer in " + as_utf8(release_folder));
  const auto document = read_whole_file(path);
  if (!document) return std::unexpected(document.error());
  const auto live = list::read_release_pointer(*document);
  if (!live) return std::unexpected(as_utf8(path) + ": " + live.error());
  PointerStatus status{live->build, live->version, live->sequence, live->expires};
  // A pointer without an expiry counts as due. One already expired does too, since the time left
  // is then negative and below the warning span.
  status.resign_due = !live->expires || *live->expires - seconds_now() <= kResignWarning.count();
  return status;
}

// Lists what can be read and passes over the rest: an entry without a readable manifest that names
// a version is skipped, and a missing builds folder gives an empty list. The id comes from the
// folder's name, not from the manifest.
std::vector<PublishedBuild> published_builds(const fs::path& release_folder) {
  std::vector<PublishedBuild> builds;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(release_folder / "downloads" / "builds", error)) {
    const std::string build = as_utf8(entry.path().filename());
    const auto document = read_whole_file(manifest_path(release_folder, build));
    if (!document) continue;
    const json manifest = json::parse(*document, nullptr, false);
    if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string()) continue;
    builds.push_back({build, manifest["version"].get<std::string>()});
  }
  // Directory order is unspecified; sorting by id gives callers that take the first match the same
  // answer each time.
  std::sort(builds.begin(), builds.end(), [](const auto& a, const auto& b) { return a.build < b.build; });
  return builds;
}

namespace {

// An earlier build that users update from, as the release folder holds it.
struct EarlierBuild {
  UpdateCost cost;
  list::BuildFiles files;
  // Leads from a path to the file's index in files.files. The keys are views into files, so this
  // can be filled only once files has its final place.
  std::unordered_map<std::string_view, std::size_t> by_path;
  std::set<list::PieceRef> pieces;
};

std::expected<std::vector<EarlierBuild>, std::string> earlier_builds(const PublishOptions& options) {
  std::vector<EarlierBuild> builds;
  const std::vector<PublishedBuild> published = published_builds(options.output);
  for (const std::string& name : options.patches_from) {
    // A name may be an id or a version. Where a version is published as several builds, the first
    // match in id order is taken.
    const auto found = std::ranges::find_if(
        published, [&](const PublishedBuild& b) { return b.build == name || b.version == name; });
    // A name that isn't found stops the plan instead of being skipped, so a mistyped version can't
    // silently produce a release without the patches asked for.
    if (found == published.end()) return std::unexpected("no build " + name + " is published in the release folder");
    const auto manifest = read_whole_file(manifest_path(options.output, found->build));
    if (!manifest) return std::unexpected(manifest.error());
    auto files = list::read_build_manifest(*manifest, found->build);
    if (!files) return std::unexpected("the manifest of " + name + " is refused: " + files.error());
    EarlierBuild& build = builds.emplace_back();
    build.cost.build = found->build;
    build.cost.version = found->version;
    build.files = std::move(*files);
    build.pieces.insert(build.files.pieces.begin(), build.files.pieces.end());
  }
  // The maps point into the files' paths, which no longer move.
  for (EarlierBuild& build : builds) {
    for (std::size_t i = 0; i < build.files.files.size(); ++i) build.by_path.emplace(build.files.path(i), i);
  }
  return builds;
}

// The earlier version of a file rebuilt from the stored pieces, or nothing
// when a piece is missing or damaged (the file then gets no patch).
std::optional<std::string> stored_file(const ReleaseSource& stored, const list::BuildFiles& files, std::size_t file) {
  std::string bytes;
  bytes.reserve(files.files[file].size);
  for (const list::PieceRef& piece : files.pieces_of(file)) {
    auto read = read_stored_piece(stored, piece.sha256.hex(), piece.size);
    if (!read) return std::nullopt;
    bytes += *read;
  }
  // Checks the joined file as well as its pieces. The manifest names this hash as what the patch
  // starts from, so a patch made against other bytes would not fit the copy a user holds.
  if (download::sha256_of(bytes) != files.files[file].sha256) return std::nullopt;
  return bytes;
}

}  // namespace

// Only reads from disk, so that the plan can be judged, or dropped, before the release folder
// changes. Patches are kept in memory whole, but new pieces only as file, offset, size and hash,
// which write_release reads again.
std::expected<Plan, std::string> plan_release(const PublishOptions& options) {
  if (!list::is_version(options.version)) return std::unexpected("the version must look like 1.2.3");
  if (options.piece_size == 0 || options.piece_size > list::kMaxPieceSize) {
    return std::unexpected("pieces must be 1 to 262144 bytes");
  }
  auto found = list_files(options.input);
  if (!found) return std::unexpected(found.error());

  auto earlier = earlier_builds(options);
  if (!earlier) return std::unexpected(earlier.error());
  Plan plan;
  plan.version = options.version;
  const auto stored = folder_source(options.output);
  // Each distinct piece's compressed size, for what an update costs.
  std::unordered_map<std::string, std::uint64_t> wire_sizes;
  Published& published = plan.published;
  json files = json::array();
  // Digests already met in this build. A piece that occurs again is neither looked up in the
  // release folder nor planned a second time.
  std::set<std::string> seen;
  std::string identity;  // what the build id is derived from
  for (std::size_t index = 0; index < found->size(); ++index) {
    const Found& entry = (*found)[index];
    auto bytes = read_build_file(entry.file);
    if (!bytes) return std::unexpected(bytes.error());
    published.total_size += bytes->size();
    if (published.total_size > list::kMaxBuildSize) return std::unexpected("the build is larger than 2 GiB");
    json chunks = json::array();
    std::vector<std::pair<list::PieceRef, std::uint64_t>> file_pieces;  // with their compressed sizes
    // The last piece takes what is left: with pieces of 262144 bytes, a file of 600000 gives
    // 262144, 262144 and 75712. An empty file gives no pieces at all, only an empty list in the
    // manifest.
    for (std::size_t at = 0; at < bytes->size(); at += options.piece_size) {
      const std::string_view piece = std::string_view(*bytes).substr(at, options.piece_size);
      std::string digest = download::sha256_hex(piece);
      chunks.push_back(json::array({digest, piece.size()}));
      // Compressing is needed here only to price updates, so without earlier builds it is left to
      // write_release. Each distinct piece is compressed once, and its size is reused wherever it
      // occurs again.
      if (!earlier->empty()) {
        auto [size, fresh] = wire_sizes.try_emplace(digest, 0);
        if (fresh) size->second = gzip_piece(piece).size();
        file_pieces.emplace_back(list::PieceRef{*list::Sha256Digest::from_hex(digest),
                                                static_cast<std::uint32_t>(piece.size())},
                                 size->second);
      }
      // Counts every occurrence, whereas stored_pieces below is the number of distinct ones.
      ++published.pieces;
      // A piece already stored counts only when Setup would take it: publishing
      // again is how a damaged one is mended.
      if (seen.insert(digest).second && !read_stored_piece(*stored, digest, static_cast<std::uint32_t>(piece.size()))) {
        published.new_bytes += piece.size();
        // Entries are added in the order of files and then offsets; write_release relies on that
        // to read each input just once. The digest is moved away here, so nothing may use it
        // afterwards.
        plan.new_pieces.push_back({index, at, static_cast<std::uint32_t>(piece.size()), std::move(digest)});
      }
    }
    const std::string digest = download::sha256_hex(*bytes);
    // Two lines per file, its path and its hash. The piece size is left out, so the same files and
    // version cut differently keep the same build id.
    identity += entry.path + '\n' + digest + '\n';
    json file = {{"path", entry.path}, {"size", bytes->size()}, {"sha256", digest}, {"chunks", chunks}};
    json patches = json::array();
    for (EarlierBuild& build : *earlier) {
      // What this file's pieces cost a user of that build: those it lacks,
      // each once.
      std::uint64_t spared = 0;
      std::set<list::PieceRef> counted;
      for (const auto& [piece, wire] : file_pieces) {
        if (!build.pieces.contains(piece) && counted.insert(piece).second) spared += wire;
      }
      std::uint64_t cost = spared;
      const auto same_path = build.by_path.find(entry.path);
      // A patch is tried only if the user lacks some piece, has a file at this path, and both
      // versions are within the size limit. The hashes must differ too: an unchanged file cut to
      // another piece size has new pieces, but a patch from it to itself would be pointless.
      if (spared > 0 && same_path != build.by_path.end() && bytes->size() <= download::kLargestPatchedFile &&
          build.files.files[same_path->second].size <= download::kLargestPatchedFile &&
          build.files.files[same_path->second].sha256.hex() != digest) {
        if (const auto reference = stored_file(*stored, build.files, same_path->second)) {
          std::string patch = make_patch(*reference, *bytes);
          // Both sides are compressed sizes, so this compares what a user would really transfer. A
          // patch above the set share of the pieces' cost is dropped, and the file is then updated
          // by pieces.
          if (static_cast<double>(patch.size()) <= kPatchWorthIt * static_cast<double>(spared)) {
            std::string patch_digest = download::sha256_hex(patch);
            patches.push_back({{"from", build.files.files[same_path->second].sha256.hex()},
                               {"sha256", patch_digest},
                               {"size", patch.size()}});
            cost = patch.size();
            ++build.cost.patches;
            plan.patches.emplace_back(std::move(patch_digest), std::move(patch));
          }
        }
      }
      // Two totals for the same update, without and with patches. If a file's missing pieces cost
      // 1000 bytes and its patch 200, the first grows by 1000 and the second by 200; without a
      // patch both grow by 1000.
      build.cost.pieces_bytes += spared;
      build.cost.patched_bytes += cost;
    }
    if (!patches.empty()) file["patches"] = std::move(patches);
    files.push_back(std::move(file));
  }
  published.files = files.size();
  published.stored_pieces = seen.size();
  published.new_pieces = plan.new_pieces.size();
  // The version goes into the hash too, so the same files under another version are another build.
  // The id is the first 40 of the hash's 64 hex digits.
  published.build = download::sha256_hex(identity + options.version).substr(0, 40);
  for (EarlierBuild& build : *earlier) published.updates.push_back(std::move(build.cost));
  // Moved only now, as the loop above reads from it. Its order must stay as it is, because each
  // new piece names its file by index into this list.
  plan.inputs = std::move(*found);

  const json manifest = {{"build", published.build}, {"key", list::kPlatformKey}, {"version", options.version},
                         {"files", std::move(files)}};
  // This exact text is what gets signed and written. Serialising the manifest a second time
  // elsewhere would risk bytes that the signature doesn't cover.
  plan.manifest = manifest.dump();
  // The installer must accept what we publish; read it back as the installer does.
  auto read_back = list::read_build_manifest(plan.manifest, published.build);
  if (!read_back) return std::unexpected("the manifest would be refused: " + read_back.error());
  plan.files = std::move(*read_back);

  const std::int64_t now = seconds_now();
  // Any error, such as no pointer being there yet, leaves plan.live empty, and the sequence then
  // starts from the clock.
  if (auto live = pointer_status(options.output)) plan.live = std::move(*live);
  bool overflow = false;
  // A sequence given by the user is taken as it stands; check_publish_plan is what compares it
  // with the live one.
  published.sequence = options.sequence ? *options.sequence : checked_sequence_after(plan.live, now, overflow);
  if (overflow) {
    return std::unexpected("the live pointer's sequence is the largest there is, so none can follow it: give a new "
                           "release folder, and Setups that installed from this one a new release key");
  }
  const std::int64_t lifetime = options.expires_in.count();
  // Tested before the addition, since overflow of signed integers is undefined in C++. Moving the
  // lifetime to the other side keeps both comparisons within range, one for each sign.
  if ((lifetime > 0 && now > std::numeric_limits<std::int64_t>::max() - lifetime) ||
      (lifetime < 0 && now < std::numeric_limits<std::int64_t>::min() - lifetime)) {
    return std::unexpected("the lifetime is beyond any date: give a shorter one");
  }
  published.expires = now + lifetime;
  const json pointer = {{"stable", {{"build", published.build}, {"version", options.version}}},
                        {"sequence", published.sequence},
                        {"expires", published.expires}};
  plan.pointer = pointer.dump(2);
  return plan;
}

std::expected<Published, std::string> write_release(const PublishOptions& options, const Plan& plan) {
  const Published& published = plan.published;
  std::vector<std::string> signing_keys;
  for (const fs::path& path : options.signing_keys) {
    auto key = read_whole_file(path);
    if (!key) return std::unexpected(key.error());
    signing_keys.push_back(std::move(*key));
  }
  // Everything signed before anything is written: a key that can't sign
  // leaves the release folder as it was.
  std::string error;
  const auto manifest_signature =
      signature_lines(list::signed_manifest_message(published.build, plan.manifest), signing_keys, error);
  if (!error.empty()) return std::unexpected(error);
  auto pointer_signature = signature_lines(list::signed_pointer_message(plan.pointer), signing_keys, error);
  if (!error.empty()) return std::unexpected(error);

  // Walks the new pieces in runs of the same file. With pieces from files 0, 0 and 2, it reads
  // file 0 once for two pieces, then file 2, and never opens file 1.
  std::size_t next = 0;
  while (next < plan.new_pieces.size()) {
    const std::size_t file = plan.new_pieces[next].file;
    const InputFile& input = plan.inputs[file];
    auto bytes = read_build_file(input.file);
    if (!bytes) return std::unexpected(bytes.error());
    for (; next < plan.new_pieces.size() && plan.new_pieces[next].file == file; ++next) {
      const NewPiece& piece = plan.new_pieces[next];
      // If the file has shrunk since planning, the range would lie past its end; the empty view
      // then fails the size test below, as a planned piece has at least one byte.
      const std::string_view content =
          piece.offset + piece.size <= bytes->size() ? std::string_view(*bytes).substr(piece.offset, piece.size) : "";
      // The manifest is already signed with the hashes from planning, so different bytes must not
      // be stored under them. Pieces written before this point stay, and a later publication can
      // find and reuse them.
      if (content.size() != piece.size || download::sha256_hex(content) != piece.sha256) {
        return std::unexpected(input.path + " changed while it was being published: publish again");
      }
      if (auto written = write_file(piece_path(options.output, piece.sha256), gzip_piece(content)); !written) {
        return std::unexpected(written.error());
      }
    }
  }
  for (const auto& [digest, bytes] : plan.patches) {
    if (auto written = write_file(patch_path(options.output, digest), bytes); !written) {
      return std::unexpected(written.error());
    }
  }
  if (auto written = write_signed(manifest_path(options.output, published.build), plan.manifest, manifest_signature);
      !written) {
    return std::unexpected(written.error());
  }
  // Has to run before the pointer is written, because it reads the old pointer and its signature
  // file from the release folder, and write_signed replaces both.
  if (pointer_signature) *pointer_signature += old_pointer_lines(options.output, signing_keys);
  if (auto written = write_signed(pointer_path(options.output), plan.pointer, pointer_signature); !written) {
    return std::unexpected(written.error());
  }
  // One line per publication: time, build, version and sequence. By now the release is in place,
  // so the outcome of this append doesn't change the result.
  std::ofstream history(options.output / std::string(kHistoryFile), std::ios::app);
  history << seconds_now() << ' ' << published.build << ' ' << plan.version << ' ' << published.sequence << '\n';
  return published;
}

// Plans and writes in one go. Neither check_publish_folders nor check_publish_plan is run here, so
// a caller that wants their refusals calls them itself.
std::expected<Published, std::string> publish_release(const PublishOptions& options) {
  auto plan = plan_release(options);
  if (!plan) return std::unexpected(plan.error());
  return write_release(options, *plan);
}

std::expected<void, std::string> check_publish_folders(const PublishOptions& options) {
  const std::int64_t lifetime = options.expires_in.count();
  if (lifetime < std::chrono::seconds(std::chrono::days(1)).count()) {
    return std::unexpected("the pointer must live at least a day: give --expires-in 1 or more");
  }
  if (options.expires_in > kMaxPointerLifetime) {
    return std::unexpected("--expires-in is at most " + std::to_string(kMaxPointerLifetime.count()) +
                           " days, so that a mirror can't hold users on an old release for longer: give fewer days "
                           "and publish again to re-sign before it expires");
  }
  std::error_code error;
  if (!fs::is_directory(options.input, error)) {
    return std::unexpected("the input folder " + as_utf8(options.input) +
                           " isn't a folder: give the folder that holds the build's files");
  }
  if (options.output.empty()) return std::unexpected(std::string("the release folder is empty: give a folder path"));
  // The weak form accepts a path whose end doesn't exist yet, as with the release folder of a
  // first publication, while still resolving links and dots in the part that does.
  const fs::path input = fs::weakly_canonical(fs::absolute(options.input, error), error);
  const fs::path output = fs::weakly_canonical(fs::absolute(options.output, error), error);
  // Compares folder by folder rather than as text. For input /a/b, output /a/b/c uses up the whole
  // input and is refused, as is /a/b itself, while /a/bc differs at the second folder and passes.
  // An input inside the release folder is not refused here.
  const auto [mismatch, rest] = std::mismatch(input.begin(), input.end(), output.begin(), output.end());
  if (mismatch == input.end()) {
    return std::unexpected("the release folder " + as_utf8(options.output) + " is inside the input folder " +
                           as_utf8(options.input) + ", so it would be published as part of the build: put the "
                           "release folder elsewhere");
  }
  return {};
}

std::expected<void, std::string> check_publish_plan(const PublishOptions& options, const Plan& plan,
                                                    const GuardRails& rails) {
  const std::string input = as_utf8(options.input);
  if (plan.inputs.empty()) {
    return std::unexpected("the input folder " + input + " holds no files: give the folder that holds the build, " +
                           std::string(kRootProgram) + " at its top");
  }
  const std::string root_key = list::name_key(kRootProgram);
  const InputFile* deeper = nullptr;
  bool at_top = false;
  for (const InputFile& file : plan.inputs) {
    const std::size_t slash = file.path.rfind('/');
    // For a file at the top, slash is npos and adding one wraps to 0, so the whole path is
    // compared. The keys ignore letter case, as Windows does when the program is started.
    if (list::name_key(std::string_view(file.path).substr(slash + 1)) != root_key) continue;
    // Of the copies further down, the one with the shortest path is kept for the hint: with one in
    // out and another in out/old, the message suggests out.
    if (slash == std::string::npos) at_top = true;
    else if (deeper == nullptr || file.path.size() < deeper->path.size()) deeper = &file;
  }
  if (!at_top) {
    std::string fix = "give the folder that holds " + std::string(kRootProgram) + " itself";
    if (deeper != nullptr) fix = "give " + input + "/" + deeper->path.substr(0, deeper->path.rfind('/')) + " instead";
    return std::unexpected("the input folder " + input + " has no " + std::string(kRootProgram) +
                           " at its top, which the launcher starts in every build: " + fix);
  }
  if (options.sequence && *options.sequence > kMaxSequence) {
    return std::unexpected("--sequence " + std::to_string(*options.sequence) + " is above " +
                           std::to_string(kMaxSequence) +
                           ", beyond which JSON readers that hold numbers as doubles can't tell neighbours apart: "
                           "leave --sequence out, and the clock's seconds are taken");
  }
  // Only a sequence given by hand needs this test, since the automatic one is above the live one
  // by construction. An equal number is refused as well.
  if (options.sequence && plan.live && plan.live->sequence && *options.sequence <= *plan.live->sequence) {
    return std::unexpected("--sequence " + std::to_string(*options.sequence) + " is not above the live pointer's " +
                           std::to_string(*plan.live->sequence) +
                           ", so every installed copy would refuse it as an older release: give a higher one, or "
                           "leave --sequence out");
  }
  if (!rails.reuse_version) {
    for (const PublishedBuild& build : published_builds(options.output)) {
      // The same version with the same id passes, because the id is derived from the files and the
      // version: it is the same content being published again, for instance to renew the pointer.
      if (build.version == plan.version && build.build != plan.published.build) {
        return std::unexpected("version " + plan.version + " is already published as build " + build.build +
                               " with other content: give this build a new version, or add --reuse-version to "
                               "publish it anyway");
      }
    }
  }
  return {};
}

std::string gzip_piece(std::string_view bytes) { return deflate_bytes(bytes, DeflateWrapper::Gzip); }

std::string deflate_bytes(std::string_view bytes, DeflateWrapper wrapper) {
  // zlib chooses the format by this number: 16 added to the window bits asks for a gzip header and
  // trailer, and a negative value for raw deflate with neither. With MAX_WBITS at 15 these are 31
  // and -15.
  const int window_bits = wrapper == DeflateWrapper::Gzip ? MAX_WBITS + 16 : -MAX_WBITS;
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the settings given to deflateInit2, so it is asked for after that call.
  // With this much room, a single deflate call with Z_FINISH can take all the input, and no loop
  // is needed.
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  // zlib declares its input pointer without const but only reads through it. The byte counts below
  // are of type uInt, so the input must be small enough to fit one.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // The bound is usually larger than the result, so the string is cut to the bytes actually
  // produced.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace tolva::tools
