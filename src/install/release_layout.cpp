/*
 * Builds a copy of the live release under a folder: it asks the server for the pointer and the
 * manifest, keeps both documents in memory, and lets a pool of workers fetch the pieces into
 * downloads/chunks. The workers share an index counter, a slot for the first error and the run's
 * cancel flag. Only when the pool has ended with neither an error nor a cancel does the calling
 * thread write the two documents. Pieces and documents go to disk through the same
 * write-then-rename helper.
 */
#include "install/release_layout.hpp"

#include <algorithm>
#include <vector>

#include "download/file_step_failure.hpp"
#include "download/parallel_download.hpp"
#include "download/piece_fetch.hpp"
#include "download/worker_pool.hpp"
#include "list/release_fetch.hpp"
#include "list/release_signature.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/path.hpp"

namespace tolva::install {
namespace {

constexpr std::string_view kPartialSuffix = ".partial";

using text::Failure;
using text::Row;

Failure could_not_write(const std::string& path, const os::OsError& error) {
  return download::file_step_failure(text::Text::CouldntWrite, path, error);
}

Failure cancelled() { return download::cancelled_failure(); }

// The folder, made if missing; a link or a file at its name is refused.
std::expected<void, Failure> folder_at(const std::string& path) {
  const os::PathKind kind = os::path_kind(path);
  if (kind == os::PathKind::Folder) return {};
  if (kind != os::PathKind::Missing) {
    return std::unexpected(text::failure(Row::Failed, text::Text::LayoutNotFolder, {text::arg("path", path)}));
  }
  if (auto made = os::create_new_folder(path); !made) return std::unexpected(could_not_write(path, made.error()));
  return {};
}

// The file whole or not at all: written beside its name, then renamed.
std::expected<void, Failure> write_whole(const std::string& path, std::string_view bytes) {
  // For example, "rollout.json" is first written as "rollout.json.partial", in the same folder, so
  // the rename never has to cross volumes.
  const std::string partial = path + std::string(kPartialSuffix);
  auto file = os::File::create(partial);
  if (!file) return std::unexpected(could_not_write(partial, file.error()));
  if (auto written = file->write_all_at(std::span(bytes.data(), bytes.size()), 0); !written) {
    return std::unexpected(could_not_write(partial, written.error()));
  }
  // Flushed before the rename, so that the final name can't reach the disk ahead of the bytes it
  // stands for.
  if (auto flushed = file->flush(); !flushed) return std::unexpected(could_not_write(partial, flushed.error()));
  // Closed before the rename, since Windows can refuse to rename a file that is still open.
  file->close();
  if (auto renamed = os::rename_path(partial, path); !renamed) {
    return std::unexpected(could_not_write(path, renamed.error()));
  }
  return {};
}

std::expected<void, Failure> write_document(const std::string& path, const list::FetchedDocument& fetched) {
  // A document that came without a signature gets no signature file.
  if (!fetched.signature.empty()) {
    if (auto written = write_whole(path + std::string(list::kSignatureSuffix), fetched.signature); !written) {
      return written;
    }
  }
  return write_whole(path, fetched.document);
}

}  // namespace

std::expected<list::LiveBuild, Failure> run_layout(const LayoutJob& job) {
  RunContext& context = *job.context;
  const std::atomic<bool>& cancel = context.cancel_flag();
  const std::shared_ptr<net::HttpAgent> agent = net::new_http_agent(job.base_url);
  // A request stopped by the cancel flag can come back as an ordinary failure; the flag decides
  // which of the two the caller is told.
  const auto cancelled_or = [&](const Failure& error) { return std::unexpected(cancel.load() ? cancelled() : error); };

  context.step("asking for the live release");
  // Filled by the fetch below and held until the last step, where it is written as the copy's
  // pointer.
  list::FetchedDocument pointer;
  const auto live = list::fetch_live_build(*agent, job.base_url, cancel, job.release_keys, &pointer);
  if (!live) return cancelled_or(live.error());
  // A copy made now must install now: the server's expiry and sequence count
  // as they do for an install without a floor.
  if (auto fresh = list::check_live_build_fresh(job.base_url, *live, {}, job.release_keys); !fresh) {
    return std::unexpected(fresh.error());
  }
  context.publish_live_build(*live);
  context.step("reading the file list of build " + live->build);
  list::FetchedDocument manifest;
  const auto files = list::fetch_build_files(*agent, job.base_url, *live, cancel, job.release_keys, &manifest);
  if (!files) return cancelled_or(files.error());

  const std::string downloads = os::join_path(job.folder, "downloads");
  const std::string chunks = os::join_path(downloads, "chunks");
  const std::string builds = os::join_path(downloads, "builds");
  const std::string build = os::join_path(builds, live->build);
  // Parents stand before their children, so each folder under job.folder has its parent checked or
  // made before its own turn.
  for (const std::string& folder : {job.folder, downloads, chunks, builds, build}) {
    if (auto made = folder_at(folder); !made) return std::unexpected(made.error());
  }

  // Files can share a piece. Sorting brings equal ones together, as unique drops only neighbours:
  // A, B, A becomes A, A, B and then A, B. Without this, two workers could write the same
  // ".partial" file at once.
  std::vector<list::PieceRef> pieces(files->pieces.begin(), files->pieces.end());
  std::ranges::sort(pieces);
  pieces.erase(std::ranges::unique(pieces).begin(), pieces.end());
  // Summed after the duplicates are gone, so that bytes_done, which grows by the same piece.size,
  // ends exactly at this total.
  std::uint64_t total = 0;
  for (const list::PieceRef& piece : pieces) total += piece.size;
  download::ProgressCounters& progress = context.progress_counters();
  progress.bytes_in_all.store(total);
  context.step("copying " + std::to_string(pieces.size()) + " pieces into " + job.folder);

  std::atomic<std::size_t> next{0};
  download::FirstError first_error;
  // Never more workers than pieces: if the agent's requests and the unpacking workers add up to
  // 10, 3 pieces get 3 workers and 500 get 10.
  const int workers = static_cast<int>(
      std::min<std::size_t>(pieces.size(), agent->requests_at_once() + download::kUnpackingWorkers));
  download::run_workers(workers, first_error, [&] {
    download::PieceBuffers buffers;
    // Looked at between pieces: after an error or a cancel, a worker takes no further piece.
    while (!first_error.is_set() && !cancel.load()) {
      // The atomic add gives each index to one worker only; an index past the end means that
      // nothing is left to take.
      const std::size_t index = next.fetch_add(1);
      if (index >= pieces.size()) return;
      const list::PieceRef& piece = pieces[index];
      const auto fetched = download::fetch_piece(*agent, job.base_url, piece, buffers, cancel);
      if (!fetched) {
        first_error.store(fetched.error());
        return;
      }
      // What came is the stored piece, proved by what it unpacks to.
      const std::string path = os::join_path(chunks, piece.sha256.hex() + ".gz");
      if (auto written = write_whole(path, buffers.body()); !written) {
        first_error.store(written.error());
        return;
      }
      buffers.done_with_piece();
      // Counted only after the piece has its final name, so progress never includes a piece that
      // failed to be written.
      progress.bytes_done.fetch_add(piece.size);
    }
  });
  // Cancel comes before the stored error, which may be only its consequence. Workers that leave on
  // the flag store no error, so without this check the documents would be written over an
  // incomplete set of pieces.
  if (cancel.load()) return std::unexpected(cancelled());
  if (auto error = first_error.take()) return std::unexpected(std::move(*error));

  const std::string manifest_file = os::join_path(build, "files-" + std::string(list::kPlatformKey) + ".json");
  if (auto written = write_document(manifest_file, manifest); !written) return std::unexpected(written.error());
  context.step("writing the pointer of build " + live->build + " last");
  if (auto written = write_document(os::join_path(downloads, "rollout.json"), pointer); !written) {
    return std::unexpected(written.error());
  }
  return *live;
}

}  // namespace tolva::install
