/*
 * Fills staging files from bytes on disk in two passes over the build's files, both shared out
 * among workers. The first pass tests each file against its own kept content and then against the
 * installed builds, marking each piece it proves. A single-threaded step then indexes the marked
 * pieces, and the second pass looks up what is still unmarked there and copies it from one staging
 * file to another. The order matters: the index is built from the first pass's marks and stays
 * unchanged while the second pass reads it. The first error or a cancel stops the workers between
 * pieces.
 */
#include "download/local_pieces.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>

#include "download/file_step_failure.hpp"
#include "download/sha256.hpp"
#include "download/worker_pool.hpp"
#include "list/path_rules.hpp"
#include "os/file.hpp"
#include "os/locked_retry.hpp"

namespace tolva::download {
namespace {

text::Failure could_not_write(const std::string& path, const os::OsError& error) {
  return file_step_failure(text::Text::CouldntWrite, path, error);
}

// Fills the buffer from offset; false when the file ends first or can't be read.
bool read_exactly(const os::File& file, std::span<char> buffer, std::uint64_t offset) {
  while (!buffer.empty()) {
    // A read may give fewer bytes than asked for. If 200 of 300 arrive, the next turn asks for the
    // last 100 at offset + 200. Zero bytes means the end of the file, and without that test the
    // loop would never finish.
    const auto got = file.read_at(buffer, offset);
    if (!got || *got == 0) return false;
    buffer = buffer.subspan(*got);
    offset += *got;
  }
  return true;
}

// Reads a piece's worth at offset into buffer and proves it is that piece.
bool holds_piece(const os::File& file, const list::PieceRef& piece, std::uint64_t offset, std::string& buffer) {
  // The buffer is exactly one piece long, so the hash covers the piece and nothing else. On
  // success it still holds the proved bytes, and callers write those rather than reading the
  // source again.
  buffer.resize(piece.size);
  return read_exactly(file, buffer, offset) && sha256_of(buffer) == piece.sha256;
}

// One file of the staging folder, opened for writing when first needed.
class StagingWriter {
 public:
  // The relative path and the full path are kept as a view and a reference, so both must outlive
  // the writer. The full path is only used in failure messages.
  StagingWriter(const os::FolderTree& tree, std::string_view relative, const std::string& path)
      : tree_(tree), relative_(relative), path_(path) {}

  std::optional<text::Failure> write(std::span<const char> bytes, std::uint64_t offset) {
    if (auto failed = open()) return failed;
    if (auto written = file_.write_all_at(bytes, offset); !written) return could_not_write(path_, written.error());
    return std::nullopt;
  }

  // A file made whole here is never touched by the download, which flushes
  // each file after its last piece: it goes to disk here instead.
  std::optional<text::Failure> flush() {
    if (auto failed = open()) return failed;
    if (auto flushed = file_.flush(); !flushed) return could_not_write(path_, flushed.error());
    return std::nullopt;
  }

 private:
  std::optional<text::Failure> open() {
    // Each write and flush comes through here, so one handle serves the whole file. A file that
    // needs neither is never opened for writing.
    if (file_.is_open()) return std::nullopt;
    // A scanner may hold the file that preparation made for a moment.
    auto opened = os::retry_while_locked([&] { return tree_.open_file(relative_, /*for_writing=*/true); });
    if (!opened) return could_not_write(path_, opened.error());
    file_ = std::move(*opened);
    return std::nullopt;
  }

  const os::FolderTree& tree_;
  std::string_view relative_;
  const std::string& path_;
  os::File file_;
};

// Where a piece already sits in the staging folder.
struct Place {
  std::uint32_t piece;  // in BuildFiles::pieces
  std::uint32_t file;
  std::uint64_t offset;
};

class LocalPass {
 public:
  LocalPass(const list::BuildFiles& files, const std::string& staging_folder, const os::FolderTree& staging_tree,
            const std::vector<std::uint64_t>& kept_lengths, const std::vector<std::string>& build_folders,
            ProgressCounters& progress, const std::atomic<bool>& cancel)
      : files_(files),
        staging_folder_(staging_folder),
        staging_tree_(staging_tree),
        kept_lengths_(kept_lengths),
        build_folders_(build_folders),
        progress_(progress),
        cancel_(cancel),
        in_place_(files.pieces.size(), 0) {}

  std::expected<PiecesInPlace, text::Failure> run() {
    for_each_file(&LocalPass::place_from_same_path);
    if (!error_.is_set() && !cancel_.load()) {
      index_placed();
      if (!placed_at_.empty()) for_each_file(&LocalPass::place_from_elsewhere);
    }
    // An error outranks the marks. After a cancel without an error the marks made so far are
    // returned, so the caller has to look at the cancel flag itself. The marks are moved out, so a
    // pass can run only once.
    if (auto message = error_.take()) return std::unexpected(std::move(*message));
    return std::move(in_place_);
  }

 private:
  bool stopped() const { return error_.is_set() || cancel_.load(); }

  std::string staged_path(std::size_t file) const { return list::local_path(staging_folder_, files_.path(file)); }

  void for_each_file(void (LocalPass::*step)(std::size_t)) {
    std::atomic<std::size_t> next{0};
    run_workers(kLocalWorkers, error_, [&] {
      while (!stopped()) {
        // Each index goes to exactly one worker, so a file's pieces are read, written and marked
        // by a single thread and need no lock.
        const std::size_t index = next.fetch_add(1);
        if (index >= files_.files.size()) return;
        (this->*step)(index);
      }
    });
  }

  void placed(std::size_t piece) {
    in_place_[piece] = 1;
    progress_.bytes_done.fetch_add(files_.pieces[piece].size);
  }

  // The staging file itself first, where what an interrupted run wrote needs
  // no copy; then the same path in each installed build.
  void place_from_same_path(std::size_t index) {
    const list::FileEntry& entry = files_.files[index];
    const std::span<const list::PieceRef> pieces = files_.pieces_of(entry);
    std::size_t missing = pieces.size();
    if (missing == 0) return;
    struct Source {
      std::string path;
      bool in_place;
      std::uint64_t length;  // pieces reaching past it are not looked for
    };
    const std::string full_path = staged_path(index);
    std::vector<Source> sources;
    // Preparation has already set the file to its final length, so its present length says nothing
    // about what an earlier run left. Only the kept length does.
    if (kept_lengths_[index] > 0) sources.push_back({full_path, true, kept_lengths_[index]});
    for (const std::string& folder : build_folders_) {
      sources.push_back({list::local_path(folder, files_.path(entry)), false, entry.size});
    }
    StagingWriter writer(staging_tree_, files_.path(entry), full_path);
    std::string buffer;
    for (const Source& source : sources) {
      if (missing == 0) break;
      // The staging file through the staging folder's handles; an
      // installed build's only ever read.
      const auto file = source.in_place ? staging_tree_.open_file(files_.path(entry), /*for_writing=*/false)
                                        : os::File::open_for_reading(source.path);
      if (!file) continue;
      std::uint64_t offset = 0;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (stopped()) return;
        const std::uint64_t at = offset;
        offset += pieces[i].size;
        const std::size_t piece = entry.first_piece + i;
        // The end of the piece is compared, not its start. With pieces of 100, 50 and 30 bytes and
        // a kept length of 160, the ends are 100, 150 and 180, so the third is skipped without
        // reading. The offset has moved on before this test, so a skipped piece doesn't shift the
        // ones after it.
        if (in_place_[piece] || offset > source.length || !holds_piece(*file, pieces[i], at, buffer)) continue;
        if (!source.in_place) {
          if (auto failed = writer.write(buffer, at)) {
            error_.store(std::move(*failed));
            return;
          }
        }
        placed(piece);
        --missing;
      }
    }
    // This also covers a file whose pieces were all in place with nothing copied: flush opens it
    // for writing just for this. A file still missing pieces is left unflushed here.
    if (missing == 0) {
      if (auto failed = writer.flush()) error_.store(std::move(*failed));
    }
  }

  // Pieces placed somewhere in the build serve every other place they occur:
  // the first place of each, sorted by the piece, to be found by a search.
  void index_placed() {
    for (std::size_t file = 0; file < files_.files.size(); ++file) {
      const list::FileEntry& entry = files_.files[file];
      std::uint64_t offset = 0;
      for (std::uint32_t piece = entry.first_piece; piece < entry.first_piece + entry.piece_count; ++piece) {
        if (in_place_[piece]) placed_at_.push_back(Place{piece, static_cast<std::uint32_t>(file), offset});
        offset += files_.pieces[piece].size;
      }
    }
    // The sort must be stable so that equal pieces stay in build order and the erase below keeps
    // the earliest place. Pieces A, B, A at places 0, 1, 2 sort to A0, A2, B1 and end as A0, B1.
    std::ranges::stable_sort(placed_at_, std::less{}, [this](const Place& place) { return files_.pieces[place.piece]; });
    const auto repeats = std::ranges::unique(placed_at_, std::equal_to{},
                                             [this](const Place& place) { return files_.pieces[place.piece]; });
    placed_at_.erase(repeats.begin(), repeats.end());
  }

  const Place* find_placed(const list::PieceRef& piece) const {
    // The search relies on the same ordering as the sort. It gives the first piece not less than
    // the wanted one, which may be a different piece, hence the equality test after it.
    const auto found = std::ranges::lower_bound(placed_at_, piece, std::less{},
                                                [this](const Place& place) { return files_.pieces[place.piece]; });
    return found != placed_at_.end() && files_.pieces[found->piece] == piece ? &*found : nullptr;
  }

  void place_from_elsewhere(std::size_t index) {
    const list::FileEntry& entry = files_.files[index];
    const std::span<const list::PieceRef> pieces = files_.pieces_of(entry);
    const std::string full_path = staged_path(index);
    StagingWriter writer(staging_tree_, files_.path(entry), full_path);
    std::string buffer;
    std::optional<os::File> source;
    // One past the last file, so it matches no place and the first piece found always opens its
    // source.
    std::size_t source_index = files_.files.size();
    std::size_t missing = 0;
    bool wrote = false;
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (stopped()) return;
      const std::uint64_t at = offset;
      offset += pieces[i].size;
      const std::size_t piece = entry.first_piece + i;
      if (in_place_[piece]) continue;
      const Place* found = find_placed(pieces[i]);
      if (found == nullptr) {
        ++missing;
        continue;
      }
      if (source_index != found->file) {
        auto opened = staging_tree_.open_file(files_.path(found->file), /*for_writing=*/false);
        source = opened ? std::optional<os::File>(std::move(*opened)) : std::nullopt;
        // Remembered even when the open failed, so a run of pieces from that file doesn't try it
        // again; each counts as missing instead.
        source_index = found->file;
      }
      // Proved once more: the staging file is on disk, where anyone may have changed it since.
      if (!source || !holds_piece(*source, pieces[i], found->offset, buffer)) {
        ++missing;
        continue;
      }
      if (auto failed = writer.write(buffer, at)) {
        error_.store(std::move(*failed));
        return;
      }
      placed(piece);
      wrote = true;
    }
    // Without a write here the file was either completed and flushed by the first pass or has no
    // pieces, so there is nothing to flush.
    if (missing == 0 && wrote) {
      if (auto failed = writer.flush()) error_.store(std::move(*failed));
    }
  }

  const list::BuildFiles& files_;
  const std::string& staging_folder_;
  const os::FolderTree& staging_tree_;
  const std::vector<std::uint64_t>& kept_lengths_;
  const std::vector<std::string>& build_folders_;
  ProgressCounters& progress_;
  const std::atomic<bool>& cancel_;
  FirstError error_;
  // One whole byte a piece, so workers can mark neighbouring pieces at the same time without
  // touching each other's marks.
  PiecesInPlace in_place_;
  std::vector<Place> placed_at_;
};

}  // namespace

std::expected<PiecesInPlace, text::Failure> place_local_pieces(const list::BuildFiles& files,
                                                             const std::string& staging_folder,
                                                             const os::FolderTree& staging_tree,
                                                             const std::vector<std::uint64_t>& kept_lengths,
                                                             const std::vector<std::string>& build_folders,
                                                             ProgressCounters& progress,
                                                             const std::atomic<bool>& cancel) {
  return LocalPass(files, staging_folder, staging_tree, kept_lengths, build_folders, progress, cancel).run();
}

}  // namespace tolva::download
