#include "download/patched_files.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include <zstd.h>

#include "download/sha256.hpp"
#include "list/path_rules.hpp"
#include "os/file.hpp"

namespace tolva::download {
namespace {

constexpr int kPatchWindowLog = 28;
static_assert(2 * kLargestPatchedFile <= std::uint64_t{1} << kPatchWindowLog);

// The earlier version of a file, read whole and proved by its hash.
struct Reference {
  std::string bytes;
  const list::PatchRef* patch = nullptr;  // the patch made against it
};

// The file at the same path in the first build folder whose copy is the
// earlier version of a patch. A size or a name proves nothing: each copy
// that could be one is read and hashed.
std::optional<Reference> find_reference(const list::BuildFiles& files, std::size_t file,
                                        std::span<const list::FilePatch> patches,
                                        const std::vector<std::string>& build_folders) {
  for (const std::string& folder : build_folders) {
    auto opened = os::File::open_for_reading(list::local_path(folder, files.path(file)));
    if (!opened) continue;
    const auto length = opened->length();
    if (!length || *length > kLargestPatchedFile) continue;
    Reference reference;
    reference.bytes.resize(static_cast<std::size_t>(*length));
    std::size_t at = 0;
    while (at < reference.bytes.size()) {
      const auto read = opened->read(std::span(reference.bytes).subspan(at));
      if (!read || *read == 0) break;
      at += *read;
    }
    if (at != reference.bytes.size()) continue;
    // One byte more would mean the file grew while it was read.
    char beyond;
    if (const auto more = opened->read(std::span(&beyond, 1)); !more || *more != 0) continue;
    const list::Sha256Digest digest = sha256_of(reference.bytes);
    for (const list::FilePatch& candidate : patches) {
      if (candidate.patch.from == digest) {
        reference.patch = &candidate.patch;
        return reference;
      }
    }
  }
  return std::nullopt;
}

// The patch's bytes, exactly as listed, or the reason for the log.
std::expected<std::string, std::string> fetch_patch(const net::HttpAgent& agent, std::string_view base_url,
                                                    const list::PatchRef& patch, const std::atomic<bool>& cancel) {
  std::string body;
  body.reserve(static_cast<std::size_t>(patch.size));
  const auto got = agent.get(
      list::patch_url(base_url, patch.sha256), patch.size,
      [&body](std::span<const char> data) {
        body.append(data.data(), data.size());
        return true;
      },
      cancel);
  if (!got) return std::unexpected(net::describe_http_error(got.error()));
  if (body.size() != patch.size) return std::unexpected("it has the wrong size");
  if (sha256_of(body) != patch.sha256) return std::unexpected("it didn't match its checksum");
  return body;
}

}  // namespace

std::expected<std::string, std::string> apply_patch(std::string_view patch, std::string_view reference,
                                                    std::uint64_t size) {
  const unsigned long long declared = ZSTD_getFrameContentSize(patch.data(), patch.size());
  if (declared != size) return std::unexpected("it makes a file of another size");
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!context) return std::unexpected("no memory to apply it");
  // The window reaches back over the whole reference and the result, both
  // bounded by kLargestPatchedFile, which is what the memory allows.
  ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kPatchWindowLog);
  if (ZSTD_isError(ZSTD_DCtx_refPrefix(context.get(), reference.data(), reference.size()))) {
    return std::unexpected("no memory to apply it");
  }
  std::string result(static_cast<std::size_t>(size), '\0');
  const std::size_t made = ZSTD_decompressDCtx(context.get(), result.data(), result.size(), patch.data(), patch.size());
  if (ZSTD_isError(made)) return std::unexpected(std::string("it doesn't apply (") + ZSTD_getErrorName(made) + ")");
  if (made != size) return std::unexpected("it makes a file of another size");
  return result;
}

void apply_patches(const net::HttpAgent& agent, std::string_view base_url, const list::BuildFiles& files,
                   const os::FolderTree& staging_tree,
                   const std::vector<std::string>& build_folders, PiecesInPlace& in_place,
                   ProgressCounters& progress, const std::atomic<bool>& cancel, const DownloadNote& note) {
  auto tell = [&](std::string_view path, std::string_view what) {
    if (note) note(std::string(path) + ": " + std::string(what));
  };
  for (std::size_t file = 0; file < files.files.size() && !cancel.load(); ++file) {
    const std::span<const list::FilePatch> patches = files.patches_of(file);
    if (patches.empty()) continue;
    const list::FileEntry& entry = files.files[file];
    if (entry.size > kLargestPatchedFile) continue;
    const auto placed = std::span(in_place).subspan(entry.first_piece, entry.piece_count);
    std::uint64_t missing = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      if (!placed[i]) missing += files.pieces[entry.first_piece + i].size;
    }
    if (missing == 0) continue;
    const std::string_view path = files.path(file);
    const auto reference = find_reference(files, file, patches, build_folders);
    if (!reference) continue;
    const list::PatchRef& patch = *reference->patch;
    if (patch.size >= missing) continue;  // its pieces cost no more

    // From here the file is counted by its patch.
    progress.bytes_in_all -= missing - patch.size;
    auto give_up = [&](std::string_view why, bool fetched) {
      tell(path, "its patch " + patch.sha256.hex() + " went unused, the file is fetched in pieces: " + std::string(why));
      if (fetched) progress.bytes_done -= patch.size;
      progress.bytes_in_all += missing - patch.size;
    };
    auto bytes = fetch_patch(agent, base_url, patch, cancel);
    if (!bytes) {
      give_up(bytes.error(), false);
      continue;
    }
    progress.bytes_done += patch.size;
    auto made = apply_patch(*bytes, reference->bytes, entry.size);
    bytes->clear();
    bytes->shrink_to_fit();
    if (!made) {
      give_up(made.error(), true);
      continue;
    }
    if (sha256_of(*made) != entry.sha256) {
      give_up("what it makes doesn't match the file's checksum", true);
      continue;
    }
    auto staged = staging_tree.open_file(path, /*for_writing=*/true);
    if (!staged) {
      give_up("the staging file can't be opened: " + staged.error().text(), true);
      continue;
    }
    if (auto written = staged->write_all_at(*made, 0); !written) {
      give_up("the staging file can't be written: " + written.error().text(), true);
      continue;
    }
    if (auto flushed = staged->flush(); !flushed) {
      give_up("the staging file can't be written: " + flushed.error().text(), true);
      continue;
    }
    std::ranges::fill(placed, 1);
    tell(path, "made from its patch " + patch.sha256.hex() + " (" + std::to_string(patch.size) + " bytes)");
  }
}

}  // namespace tolva::download
