#include "download/patched_files.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include <zstd.h>

#include "download/sha256.hpp"
#include "list/path_rules.hpp"
#include "os/file.hpp"
#include "os/file_view.hpp"

namespace tolva::download {
namespace {

constexpr int kPatchWindowLog = 28;
static_assert(2 * kLargestPatchedFile <= std::uint64_t{1} << kPatchWindowLog);

// The earlier version of a file, seen in place and proved by its hash.
struct Reference {
  os::File file;
  os::FileView view;
  const list::PatchRef* patch = nullptr;  // the patch made against it
};

// The file at the same path in the first build folder whose copy is the
// earlier version of a patch. A size or a name proves nothing: each copy
// that could be one is hashed.
std::optional<Reference> find_reference(const list::BuildFiles& files, std::size_t file,
                                        std::span<const list::FilePatch> patches,
                                        const std::vector<std::string>& build_folders) {
  for (const std::string& folder : build_folders) {
    auto opened = os::File::open_for_reading(list::local_path(folder, files.path(file)));
    if (!opened) continue;
    const auto length = opened->length();
    if (!length || *length > kLargestPatchedFile) continue;
    auto view = os::FileView::for_reading(*opened, *length);
    if (!view) continue;
    const list::Sha256Digest digest = sha256_of(view->bytes());
    for (const list::FilePatch& candidate : patches) {
      if (candidate.patch.from == digest) return Reference{std::move(*opened), std::move(*view), &candidate.patch};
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

std::expected<void, std::string> apply_patch(std::span<const char> patch, std::span<const char> reference,
                                             std::span<char> out) {
  const unsigned long long declared = ZSTD_getFrameContentSize(patch.data(), patch.size());
  if (declared != out.size()) return std::unexpected("it makes a file of another size");
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!context) return std::unexpected("no memory to apply it");
  // The window reaches back over the whole reference and the result, both
  // bounded by kLargestPatchedFile. Applied in one call, into the result's
  // own room, zstd needs no window of its own.
  ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kPatchWindowLog);
  if (ZSTD_isError(ZSTD_DCtx_refPrefix(context.get(), reference.data(), reference.size()))) {
    return std::unexpected("no memory to apply it");
  }
  const std::size_t made = ZSTD_decompressDCtx(context.get(), out.data(), out.size(), patch.data(), patch.size());
  if (ZSTD_isError(made)) return std::unexpected(std::string("it doesn't apply (") + ZSTD_getErrorName(made) + ")");
  if (made != out.size()) return std::unexpected("it makes a file of another size");
  return {};
}

std::expected<std::string, std::string> apply_patch(std::string_view patch, std::string_view reference,
                                                    std::uint64_t size) {
  std::string result(static_cast<std::size_t>(size), '\0');
  if (auto applied = apply_patch(std::span(patch), std::span(reference), std::span(result)); !applied) {
    return std::unexpected(applied.error());
  }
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
    // Made in place in the staging file, which has its final length: the
    // process holds only the patch.
    auto staged = staging_tree.open_file(path, /*for_writing=*/true);
    if (!staged) {
      give_up("the staging file can't be opened: " + staged.error().text(), true);
      continue;
    }
    auto view = os::FileView::for_writing(*staged, entry.size);
    if (!view) {
      give_up("the staging file can't be written: " + view.error().text(), true);
      continue;
    }
    const auto made = apply_patch(std::span<const char>(*bytes), reference->view.bytes(), view->writable_bytes());
    bytes->clear();
    bytes->shrink_to_fit();
    const bool proved = made && sha256_of(view->bytes()) == entry.sha256;
    *view = os::FileView();
    if (!proved) {
      // What it wrote went over pieces already in place: they come again too.
      for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i]) progress.bytes_done -= files.pieces[entry.first_piece + i].size;
      }
      std::ranges::fill(placed, 0);
      give_up(made ? "what it makes doesn't match the file's checksum" : made.error(), true);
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
