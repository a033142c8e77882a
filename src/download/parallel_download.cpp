#include "download/parallel_download.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>

#include "download/file_step_failure.hpp"
#include "download/local_pieces.hpp"
#include "download/piece_fetch.hpp"
#include "download/piece_order.hpp"
#include "download/sha256.hpp"
#include "download/worker_pool.hpp"
#include "list/path_rules.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/folder_tree.hpp"
#include "os/free_memory.hpp"
#include "os/locked_retry.hpp"

namespace tolva::download {
namespace {

struct FileSlot {
  std::shared_ptr<os::File> handle;  // opened by the first writer, closed after the last piece
  std::atomic<std::uint32_t> pending{0};
};

// The slots' handles are guarded by a few locks, each for every n-th file,
// rather than one lock a file: a lock is held only while a handle is opened
// or taken out, and a build may have tens of thousands of files.
class SlotLocks {
 public:
  std::mutex& of(std::size_t file) { return locks_[file % locks_.size()]; }

 private:
  std::array<std::mutex, 64> locks_;
};

// One place where a piece's bytes belong. A build's size and file count
// both fit 32 bits.
static_assert(list::kMaxBuildSize <= std::uint64_t{1} << 32 && list::kMaxFiles <= UINT32_MAX);
struct Target {
  std::uint32_t offset;
  std::uint32_t file;
};

// The pieces to fetch, each distinct piece once, in the order to fetch them:
// job i is pieces[i], and its places are targets[first_target[i]] up to the
// next job's first.
struct JobList {
  std::vector<std::uint32_t> pieces;  // each job's first place in BuildFiles::pieces
  std::vector<std::uint32_t> first_target;  // one more than the jobs: the end of the last
  std::vector<Target> targets;

  std::size_t size() const { return pieces.size(); }
  std::span<const Target> targets_of(std::size_t job) const {
    return std::span(targets).subspan(first_target[job], first_target[job + 1] - first_target[job]);
  }
};

text::Failure could_not(text::Text step, const std::string& path, const os::OsError& error) {
  return file_step_failure(step, path, error);
}

text::Failure cancelled() { return cancelled_failure(); }

// Room on the staging folder's volume, counted down as files take their
// length. Setting a file's end doesn't reserve its blocks everywhere (a file
// system may leave it sparse), so without this count a full disk could show
// only while pieces arrive.
class Room {
 public:
  explicit Room(const std::string& folder) {
    const auto free = os::free_space(folder);
    measured_ = free.has_value();
    left_ = free.value_or(0);
  }
  // Whether every file fits even if none of them is there yet.
  bool fits_new(const list::BuildFiles& files) const {
    if (!measured_) return true;
    std::uint64_t all = 0;
    for (const list::FileEntry& entry : files.files) all += blocks(entry.size);
    return all <= left_;
  }
  // False when the growth doesn't fit; room nobody could measure always fits.
  bool take(std::uint64_t from_length, std::uint64_t to_length) {
    if (!measured_) return true;
    const std::uint64_t growth = blocks(to_length) > blocks(from_length) ? blocks(to_length) - blocks(from_length) : 0;
    if (growth > left_) return false;
    left_ -= growth;
    return true;
  }

 private:
  static std::uint64_t blocks(std::uint64_t length) { return (length + kBlock - 1) / kBlock * kBlock; }
  static constexpr std::uint64_t kBlock = 4096;
  bool measured_ = false;
  std::uint64_t left_ = 0;
};

// Creates the file at its final length; its length before this run (0 for a
// new file), or the message. Every folder on the way is made and opened
// through the one above it, never through a link, so a folder of the tree
// swapped for a link can't lead the build's bytes elsewhere. Without a room
// to count down, the room is known to suffice.
std::expected<std::uint64_t, text::Failure> prepare_file(std::string_view path, std::uint64_t size,
                                                       const os::FolderTree& tree, const std::string& staging,
                                                       Room* room) {
  const std::string full_path = list::local_path(staging, path);
  const std::size_t slash = path.rfind('/');
  const auto folder = tree.folder(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash),
                                  /*create=*/true);
  if (!folder) return std::unexpected(could_not(text::Text::CouldntCreate, full_path, folder.error()));
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Nearly always nothing is there yet.
  std::optional<os::File> file;
  std::uint64_t kept_length = 0;
  if (auto created = (*folder)->create_new_file(name)) file = std::move(*created);
  // A file an interrupted run of this build left is kept: its pieces are
  // checked in place before any is fetched. Not one with a second name (a
  // hard link, which would carry the build's bytes into a file elsewhere),
  // nor anything but a plain file: that goes, and a new file takes its place.
  const os::PathKind kind = file ? os::PathKind::Missing : (*folder)->kind(name);
  if (kind == os::PathKind::File) {
    auto opened = os::retry_while_locked([&] { return (*folder)->open_file(name, /*for_writing=*/true); });
    const auto length = opened ? opened->length() : std::expected<std::uint64_t, os::OsError>(0);
    if (opened && length && opened->link_count().value_or(0) == 1) {
      file = std::move(*opened);
      kept_length = *length;
    }
  }
  if (!file) {
    // A folder in the way is an error of its own, below; it is never emptied.
    if (kind == os::PathKind::File || kind == os::PathKind::Other) {
      if (auto removed = (*folder)->remove(name); !removed) {
        return std::unexpected(could_not(text::Text::CouldntCreate, full_path, removed.error()));
      }
    }
    auto created = (*folder)->create_new_file(name);
    if (!created) return std::unexpected(could_not(text::Text::CouldntCreate, full_path, created.error()));
    file = std::move(*created);
  }
  if (room && !room->take(kept_length, size)) return std::unexpected(could_not(text::Text::CouldntCreate, full_path, os::no_room_error()));
  if (auto sized = file->set_length(size); !sized) return std::unexpected(could_not(text::Text::CouldntCreate, full_path, sized.error()));
  return kept_length;
}

// Every file at its final length: the lengths they had before this run, or
// the message of the first file in the build's order that failed. Making a
// file is mostly waiting for the file system, so a few threads make them,
// each a block of neighbouring files at a time. Only on a volume that may be
// too small does one thread make them, in the build's order, counting the
// room down, so that the same file is the one that doesn't fit.
std::expected<std::vector<std::uint64_t>, text::Failure> prepare_files(const list::BuildFiles& files,
                                                                     const os::FolderTree& tree,
                                                                     const std::string& staging) {
  std::vector<std::uint64_t> kept_lengths(files.files.size());
  Room room(staging);
  const bool count_room = !room.fits_new(files);
  constexpr std::size_t kBlock = 64;
  std::atomic<std::size_t> next_block{0};
  std::mutex failure_mutex;
  std::atomic<std::size_t> failed_at{SIZE_MAX};  // the first file known to have failed
  text::Failure failure;
  FirstError unexpected;
  run_workers(count_room ? 1 : kPreparingWorkers, unexpected, [&] {
    while (true) {
      const std::size_t begin = next_block.fetch_add(kBlock);
      if (begin >= files.files.size()) return;
      for (std::size_t i = begin; i < std::min(begin + kBlock, files.files.size()); ++i) {
        if (i > failed_at.load()) return;  // a file before it failed already
        auto kept = prepare_file(files.path(i), files.files[i].size, tree, staging, count_room ? &room : nullptr);
        if (kept) {
          kept_lengths[i] = *kept;
          continue;
        }
        std::lock_guard lock(failure_mutex);
        if (i < failed_at.load()) {
          failed_at = i;
          failure = std::move(kept.error());
        }
        return;
      }
    }
  });
  if (failed_at.load() != SIZE_MAX) return std::unexpected(std::move(failure));
  return kept_lengths;
}

// The pieces still missing once the local ones are in place, each distinct
// piece once with all its places, in the order they are to be fetched.
JobList piece_jobs(const list::BuildFiles& files, const PiecesInPlace& in_place) {
  struct Missing {
    std::uint32_t piece;
    Target target;
  };
  std::vector<Missing> missing;
  for (std::size_t file = 0; file < files.files.size(); ++file) {
    const list::FileEntry& entry = files.files[file];
    std::uint32_t offset = 0;
    for (std::uint32_t piece = entry.first_piece; piece < entry.first_piece + entry.piece_count; ++piece) {
      if (!in_place[piece]) missing.push_back(Missing{piece, Target{offset, static_cast<std::uint32_t>(file)}});
      offset += files.pieces[piece].size;
    }
  }
  // The same pieces side by side, each in the order of its places.
  std::ranges::stable_sort(missing, std::less{}, [&files](const Missing& m) { return files.pieces[m.piece]; });
  struct Run {
    std::uint32_t piece;  // the first place
    std::uint32_t begin, end;  // in missing
  };
  std::vector<Run> runs;
  for (std::uint32_t i = 0; i < missing.size(); ++i) {
    if (i == 0 || files.pieces[missing[i].piece] != files.pieces[missing[i - 1].piece]) {
      runs.push_back(Run{missing[i].piece, i, i});
    }
    runs.back().end = i + 1;
  }
  // In order of first appearance, then spread as they are to be fetched.
  std::ranges::sort(runs, std::less{}, &Run::piece);
  std::vector<std::uint32_t> sizes;
  sizes.reserve(runs.size());
  for (const Run& run : runs) sizes.push_back(files.pieces[run.piece].size);
  JobList list;
  list.pieces.reserve(runs.size());
  list.first_target.reserve(runs.size() + 1);
  list.targets.reserve(missing.size());
  for (const std::size_t index : spread_small_pieces(sizes)) {
    const Run& run = runs[index];
    list.pieces.push_back(run.piece);
    list.first_target.push_back(static_cast<std::uint32_t>(list.targets.size()));
    for (std::uint32_t i = run.begin; i < run.end; ++i) list.targets.push_back(missing[i].target);
  }
  list.first_target.push_back(static_cast<std::uint32_t>(list.targets.size()));
  return list;
}

// The files whose every piece is written and flushed, in the order they
// became whole, for the check workers; they check while pieces still arrive.
class WholeFiles {
 public:
  void add(std::size_t file) {
    {
      std::lock_guard lock(mutex_);
      ready_.push_back(file);
    }
    changed_.notify_one();
  }

  // No file will come any more: the download has ended, one way or another.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

  // The next file to check; nothing once every file has been handed out and
  // the download has ended, or once the run stops.
  std::optional<std::size_t> next(const FirstError& error, const std::atomic<bool>& cancel) {
    std::unique_lock lock(mutex_);
    while (true) {
      if (error.is_set() || cancel.load()) return std::nullopt;
      if (!ready_.empty()) {
        const std::size_t file = ready_.front();
        ready_.pop_front();
        return file;
      }
      if (closed_) return std::nullopt;
      // The cancel flag is set without a word to anyone: look again soon.
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::size_t> ready_;
  bool closed_ = false;
};

// Writes one piece to one place; the file is opened by the first writer.
// The full path of a staging file is made when it is needed, a few times a
// file, rather than kept for every file of the build. Gives the handle to
// flush and close when this was the file's last piece.
std::expected<std::shared_ptr<os::File>, text::Failure> write_target(FileSlot& slot, std::mutex& slot_lock,
                                                                   const os::FolderTree& tree,
                                                                   const std::string& staging, std::string_view path,
                                                                   std::string_view bytes, std::uint64_t offset) {
  std::shared_ptr<os::File> file;
  {
    std::lock_guard lock(slot_lock);
    if (!slot.handle) {
      // A scanner may hold the file that preparation made, not letting
      // anyone write it for a moment.
      auto opened = os::retry_while_locked([&] { return tree.open_file(path, /*for_writing=*/true); });
      if (!opened) return std::unexpected(could_not(text::Text::CouldntWrite, list::local_path(staging, path), opened.error()));
      slot.handle = std::make_shared<os::File>(std::move(*opened));
    }
    file = slot.handle;
  }
  auto written = file->write_all_at(bytes, offset);
  file.reset();
  if (!written) return std::unexpected(could_not(text::Text::CouldntWrite, list::local_path(staging, path), written.error()));
  if (slot.pending.fetch_sub(1) != 1) return nullptr;
  // Every other writer of the file is done with the handle.
  std::lock_guard lock(slot_lock);
  return std::move(slot.handle);
}

// Reads the file back in large blocks for large files, into the worker's
// buffer, which grows to the largest block it has needed and is never cleared.
bool file_matches(const list::FileEntry& entry, const os::FolderTree& tree, std::string_view path,
                  std::vector<char>& buffer) {
  auto file = tree.open_file(path, /*for_writing=*/false);
  if (!file) return false;
  const std::size_t block = std::clamp<std::uint64_t>(entry.size, kSmallestCheckBlock, kCheckBlockBytes);
  if (buffer.size() < block) buffer.resize(block);
  Sha256 sha;
  const auto count =
      file->read_all(std::span(buffer.data(), block), [&sha](std::span<const char> data) { sha.update(data); });
  return count && *count == entry.size && sha.digest() == entry.sha256;
}

}  // namespace

text::Failure cancelled_failure() { return text::failure(text::Row::Cancelled, text::Text::Cancelled); }

std::expected<void, text::Failure> download_build(const net::HttpAgent& agent, std::string_view base_url,
                                                 const list::BuildFiles& files, const std::string& staging_folder,
                                                 ProgressCounters& progress, const std::atomic<bool>& cancel,
                                                 const std::vector<std::string>& installed_builds,
                                                 const DownloadNote& note) {
  // The staging folder's own handle, and those of its folders as they are
  // made: every file of the build is reached through them.
  const auto tree = os::FolderTree::open(staging_folder);
  if (!tree) return std::unexpected(could_not(text::Text::CouldntCreate, staging_folder, tree.error()));
  auto prepared = prepare_files(files, *tree, staging_folder);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  std::vector<std::uint64_t> kept_lengths = std::move(*prepared);

  // Bytes done first, so the window never pairs this run's total with an old count.
  progress.bytes_done = 0;
  progress.bytes_in_all = files.total_size;

  auto in_place = place_local_pieces(files, staging_folder, *tree, kept_lengths, installed_builds, progress, cancel);
  if (!in_place) return std::unexpected(in_place.error());
  if (cancel.load()) return std::unexpected(cancelled());
  kept_lengths = {};
  apply_patches(agent, base_url, files, *tree, installed_builds, *in_place, progress, cancel, note);
  if (cancel.load()) return std::unexpected(cancelled());
  // One cell for the download and the check: whichever fails first ends both.
  FirstError first_error;
  WholeFiles whole;
  std::vector<FileSlot> slots(files.files.size());
  SlotLocks slot_locks;
  for (std::size_t i = 0; i < files.files.size(); ++i) {
    const list::FileEntry& entry = files.files[i];
    const auto placed = std::span(*in_place).subspan(entry.first_piece, entry.piece_count);
    slots[i].pending = static_cast<std::uint32_t>(std::ranges::count(placed, 0));
    if (slots[i].pending == 0) whole.add(i);  // all of it here already, or empty
  }
  const JobList jobs = piece_jobs(files, *in_place);
  *in_place = {};
  // Making the jobs needed several times their memory for a moment, and the
  // download that follows holds its memory longest: that moment's memory
  // goes back first rather than stay beside the download's.
  os::give_back_free_memory();

  // Each file is read back and checked as soon as it is whole, on the check
  // workers, while the download workers go on with the other files.
  std::exception_ptr check_failure;
  std::jthread check_phase([&] {
    try {
      run_workers(kCheckWorkers, first_error, [&] {
        std::vector<char> buffer;
        while (const auto index = whole.next(first_error, cancel)) {
          const std::string_view path = files.path(*index);
          if (!file_matches(files.files[*index], *tree, path, buffer)) {
            first_error.store(text::failure(text::Row::Failed, text::Text::DidntDownload, {text::arg("path", std::string(path))}));
            return;
          }
        }
      });
    } catch (...) {
      check_failure = std::current_exception();
    }
  });

  std::atomic<std::size_t> next_job{0};
  // As many pieces unpack, hash and are written at once as there are
  // workers beyond the requests: the rest wait on the network.
  UnpackedBuffers unpacked_buffers(kUnpackingWorkers);
  // More workers than requests the server takes at once: while some unpack,
  // hash and write their last piece, the others keep every request slot
  // busy. The server may take more as the download goes on.
  const auto wanted = [&agent] { return agent.requests_at_once() + kUnpackingWorkers; };
  std::function<void()> worker;
  GrowingWorkers workers(first_error);  // after what its threads use: it goes first, waiting for them
  try {
    worker = [&] {
      PieceBuffers buffers(&unpacked_buffers);
      // The files whose last piece this was, flushed once the piece's buffers
      // have gone back: a flush can take long, and without a lock, which would
      // hold up the files that share it.
      std::vector<std::pair<std::uint32_t, std::shared_ptr<os::File>>> finished;
      while (!first_error.is_set() && !cancel.load()) {
        const std::size_t job = next_job.fetch_add(1);
        if (job >= jobs.size()) return;
        const list::PieceRef& piece = files.pieces[jobs.pieces[job]];
        auto bytes = fetch_piece(agent, base_url, piece, buffers, cancel);
        if (!bytes) {
          first_error.store(std::move(bytes.error()));
          return;
        }
        const std::span<const Target> targets = jobs.targets_of(job);
        finished.clear();
        for (const Target& target : targets) {
          auto written = write_target(slots[target.file], slot_locks.of(target.file), *tree, staging_folder,
                                      files.path(target.file), *bytes, target.offset);
          if (!written) {
            first_error.store(std::move(written.error()));
            return;
          }
          if (*written) finished.emplace_back(target.file, std::move(*written));
        }
        buffers.done_with_piece();
        for (auto& [file, handle] : finished) {
          if (auto flushed = handle->flush(); !flushed) {
            first_error.store(could_not(text::Text::CouldntWrite, list::local_path(staging_folder, files.path(file)), flushed.error()));
            return;
          }
          handle.reset();
          whole.add(file);  // closed by now
        }
        progress.bytes_done.fetch_add(targets.size() * std::uint64_t{piece.size});
        if (next_job.load() < jobs.size()) workers.grow_to(wanted(), worker);
      }
    };
    workers.grow_to(wanted(), worker);
    workers.join();
  } catch (...) {
    whole.close();
    throw;
  }
  whole.close();
  check_phase.join();
  if (check_failure) std::rethrow_exception(check_failure);

  if (auto message = first_error.take()) return std::unexpected(std::move(*message));
  // Without an error or a cancel every job was done, so every file's last
  // piece was written and the file handed to the check exactly once.
  if (cancel.load()) return std::unexpected(cancelled());
  return {};
}

}  // namespace tolva::download
