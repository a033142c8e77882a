#include "download/parallel_download.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "download/local_pieces.hpp"
#include "download/piece_fetch.hpp"
#include "download/piece_order.hpp"
#include "download/sha256.hpp"
#include "download/worker_pool.hpp"
#include "list/path_rules.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "os/locked_retry.hpp"

namespace tolva::download {
namespace {

struct FileSlot {
  std::string full_path;
  std::mutex lock;
  std::shared_ptr<os::File> handle;  // opened by the first writer, closed after the last piece
  std::atomic<std::uint64_t> pending{0};
};

struct Target {
  std::size_t file;
  std::uint64_t offset;
};

struct PieceJob {
  const list::PieceRef* piece;
  std::vector<Target> targets;
};

std::string could_not(std::string_view verb, const std::string& path, const os::OsError& error) {
  return "Couldn't " + std::string(verb) + " " + path + ": " + error.text();
}

// Room on the staging folder's volume, counted down as files take their
// length. Setting a file's end doesn't reserve its blocks everywhere (a file
// system may leave it sparse), so without this count a full disk could show
// only while pieces arrive.
class Room {
 public:
  explicit Room(const std::string& folder) {
    if (const auto free = os::free_space(folder)) left_ = *free;
  }
  // False when the growth doesn't fit; room nobody could measure always fits.
  bool take(std::uint64_t from_length, std::uint64_t to_length) {
    if (!left_) return true;
    const std::uint64_t growth = blocks(to_length) > blocks(from_length) ? blocks(to_length) - blocks(from_length) : 0;
    if (growth > *left_) return false;
    *left_ -= growth;
    return true;
  }

 private:
  static std::uint64_t blocks(std::uint64_t length) { return (length + kBlock - 1) / kBlock * kBlock; }
  static constexpr std::uint64_t kBlock = 4096;
  std::optional<std::uint64_t> left_;
};

std::optional<std::string> prepare_file(const list::FileEntry& entry, const std::string& staging, FileSlot& slot,
                                        StagedFile& staged, Room& room) {
  slot.full_path = list::local_path(staging, entry.path);
  const std::size_t slash = entry.path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? staging : list::local_path(staging, std::string_view(entry.path).substr(0, slash));
  if (auto made = os::create_directories(folder); !made) return could_not("create", slot.full_path, made.error());
  // A file an interrupted run of this build left is kept: its pieces are
  // checked in place before any is fetched. Not one with a second name (a
  // hard link, which would carry the build's bytes into a file elsewhere),
  // nor anything but a plain file: that goes, and a new file takes its place.
  std::optional<os::File> file;
  std::uint64_t kept_length = 0;
  const os::PathKind kind = os::path_kind(slot.full_path);
  if (kind == os::PathKind::File) {
    auto opened = os::retry_while_locked([&] { return os::File::open_for_writing(slot.full_path); });
    const auto length = os::file_size(slot.full_path);
    if (opened && length && opened->link_count().value_or(0) == 1) {
      file = std::move(*opened);
      kept_length = *length;
    }
  }
  if (!file) {
    // A folder in the way is an error of its own, below; it is never emptied.
    if (kind == os::PathKind::File || kind == os::PathKind::Other) {
      if (auto removed = os::remove_path(slot.full_path); !removed) {
        return could_not("create", slot.full_path, removed.error());
      }
    }
    auto created = os::File::create_new(slot.full_path);
    if (!created) return could_not("create", slot.full_path, created.error());
    file = std::move(*created);
  }
  if (!room.take(kept_length, entry.size)) return could_not("create", slot.full_path, os::no_room_error());
  if (auto sized = file->set_length(entry.size); !sized) return could_not("create", slot.full_path, sized.error());
  staged = StagedFile{&entry, slot.full_path, kept_length};
  return std::nullopt;
}

// The pieces still missing once the local ones are in place.
std::vector<PieceJob> piece_jobs(const std::vector<list::FileEntry>& files, const PiecesInPlace& in_place) {
  std::vector<PieceJob> jobs;
  std::unordered_map<list::PieceRef, std::size_t, list::PieceRefHash> index;
  for (std::size_t file = 0; file < files.size(); ++file) {
    std::uint64_t offset = 0;
    const std::vector<list::PieceRef>& pieces = files[file].pieces;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const list::PieceRef& piece = pieces[i];
      if (!in_place[file][i]) {
        const auto [found, added] = index.try_emplace(piece, jobs.size());
        if (added) jobs.push_back(PieceJob{&piece, {}});
        jobs[found->second].targets.push_back(Target{file, offset});
      }
      offset += piece.size;
    }
  }
  return jobs;
}

// The jobs in the order they are to be fetched.
std::vector<PieceJob> in_fetch_order(std::vector<PieceJob> jobs) {
  std::vector<std::uint32_t> sizes;
  sizes.reserve(jobs.size());
  for (const PieceJob& job : jobs) sizes.push_back(job.piece->size);
  std::vector<PieceJob> ordered;
  ordered.reserve(jobs.size());
  for (const std::size_t index : spread_small_pieces(sizes)) ordered.push_back(std::move(jobs[index]));
  return ordered;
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

// Writes one piece to one place; the file is opened by the first writer and
// flushed and closed by the one that writes its last piece, which hands it
// to the check.
std::optional<std::string> write_target(FileSlot& slot, std::size_t file_index, std::string_view bytes,
                                        std::uint64_t offset, WholeFiles& whole) {
  std::shared_ptr<os::File> file;
  {
    std::lock_guard lock(slot.lock);
    if (!slot.handle) {
      // A scanner may hold the file that preparation made, not letting
      // anyone write it for a moment.
      auto opened = os::retry_while_locked([&] { return os::File::open_for_writing(slot.full_path); });
      if (!opened) return could_not("write", slot.full_path, opened.error());
      slot.handle = std::make_shared<os::File>(std::move(*opened));
    }
    file = slot.handle;
  }
  auto written = file->write_all_at(bytes, offset);
  file.reset();
  if (!written) return could_not("write", slot.full_path, written.error());
  if (slot.pending.fetch_sub(1) == 1) {
    {
      std::lock_guard lock(slot.lock);
      const std::shared_ptr<os::File> last = std::move(slot.handle);
      if (auto flushed = last->flush(); !flushed) return could_not("write", slot.full_path, flushed.error());
    }
    whole.add(file_index);  // closed by now
  }
  return std::nullopt;
}

bool file_matches(const list::FileEntry& entry, const std::string& full_path) {
  auto file = os::File::open_for_reading(full_path);
  if (!file) return false;
  Sha256 sha;
  // Large blocks for large files; a small file's buffer no larger than it.
  const std::size_t block = std::clamp<std::uint64_t>(entry.size, kSmallestCheckBlock, kCheckBlockBytes);
  const auto count = file->read_all(block, [&sha](std::span<const char> block) { sha.update(block); });
  return count && *count == entry.size && sha.digest() == entry.sha256;
}

}  // namespace

std::expected<void, std::string> download_build(const net::HttpAgent& agent, std::string_view base_url,
                                                 const std::vector<list::FileEntry>& files,
                                                 const std::string& staging_folder, ProgressCounters& progress,
                                                 const std::atomic<bool>& cancel,
                                                 const std::vector<std::string>& installed_builds) {
  std::vector<FileSlot> slots(files.size());
  std::vector<StagedFile> staged(files.size());
  std::uint64_t total = 0;
  Room room(staging_folder);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (auto failed = prepare_file(files[i], staging_folder, slots[i], staged[i], room)) {
      return std::unexpected(std::move(*failed));
    }
    total += files[i].size;
  }

  // Bytes done first, so the window never pairs this run's total with an old count.
  progress.bytes_done = 0;
  progress.bytes_in_all = total;

  const auto in_place = place_local_pieces(staged, installed_builds, progress, cancel);
  if (!in_place) return std::unexpected(in_place.error());
  if (cancel.load()) return std::unexpected(std::string(kCancelledText));
  // One cell for the download and the check: whichever fails first ends both.
  FirstError first_error;
  WholeFiles whole;
  for (std::size_t i = 0; i < files.size(); ++i) {
    slots[i].pending = std::count(in_place.value()[i].begin(), in_place.value()[i].end(), 0);
    if (slots[i].pending == 0) whole.add(i);  // all of it here already, or empty
  }
  const std::vector<PieceJob> jobs = in_fetch_order(piece_jobs(files, *in_place));

  // Each file is read back and checked as soon as it is whole, on the check
  // workers, while the download workers go on with the other files.
  std::exception_ptr check_failure;
  std::jthread check_phase([&] {
    try {
      run_workers(kCheckWorkers, first_error, [&] {
        while (const auto index = whole.next(first_error, cancel)) {
          if (!file_matches(files[*index], slots[*index].full_path)) {
            first_error.store(files[*index].path + " didn't download correctly.");
            return;
          }
        }
      });
    } catch (...) {
      check_failure = std::current_exception();
    }
  });

  std::atomic<std::size_t> next_job{0};
  try {
    // More workers than requests the server takes at once: while some
    // unpack, hash and write their last piece, the others keep every request
    // slot busy.
    run_workers(agent.requests_at_once() + kUnpackingWorkers, first_error, [&] {
      PieceRoom room;
      while (!first_error.is_set() && !cancel.load()) {
        const std::size_t index = next_job.fetch_add(1);
        if (index >= jobs.size()) return;
        const PieceJob& job = jobs[index];
        auto bytes = fetch_piece(agent, base_url, *job.piece, room, cancel);
        if (!bytes) {
          first_error.store(std::move(bytes.error()));
          return;
        }
        for (const Target& target : job.targets) {
          if (auto failed = write_target(slots[target.file], target.file, *bytes, target.offset, whole)) {
            first_error.store(std::move(*failed));
            return;
          }
        }
        progress.bytes_done.fetch_add(job.targets.size() * std::uint64_t{job.piece->size});
      }
    });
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
  if (cancel.load()) return std::unexpected(std::string(kCancelledText));
  return {};
}

}  // namespace tolva::download
