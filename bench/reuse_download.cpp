// Downloads the live build into a staging folder with download_build, as an
// install does, optionally using an installed build's folder for local
// pieces, and prints the wall time and peak resident memory.
//   reuse_download BASE_URL STAGING [--from FOLDER] [--pieces-out FILE] [--kill-at FRACTION]
// --pieces-out lists the build's distinct pieces ("sha256 size" a line);
// --kill-at ends the process, as a kill would, once that fraction of the
// build is in place.
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#include "download/parallel_download.hpp"
#include "list/release_fetch.hpp"

namespace {

// The process's own memory, apart from the file pages it has mapped (which
// the resident set counts too, and the system can drop at any time): the
// resident pages less the shared ones, in MiB.
double private_mib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0, shared = 0;
  statm >> size >> resident >> shared;
  return static_cast<double>(resident - shared) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BASE_URL STAGING [--from FOLDER] [--pieces-out FILE] [--kill-at FRACTION]\n",
                 argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  const std::string staging = argv[2];
  std::vector<std::string> installed;
  std::string pieces_out;
  double kill_at = 0;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--from") installed.push_back(argv[i + 1]);
    if (option == "--pieces-out") pieces_out = argv[i + 1];
    if (option == "--kill-at") kill_at = std::atof(argv[i + 1]);
  }

  tolva::net::HttpAgent agent(base, tolva::net::AgentSettings{{}, {"https://127.0.0.1:1/dns-query"}});
  // An install makes its staging folder before the download, as this does.
  std::error_code made;
  std::filesystem::create_directories(staging, made);
  std::atomic<bool> cancel{false};
  tolva::download::ProgressCounters progress;
  const auto start = std::chrono::steady_clock::now();
  const auto live = tolva::list::fetch_live_build(agent, base, cancel);
  if (!live) return std::fprintf(stderr, "%s\n", live.error().english().c_str()), 1;
  const auto files = tolva::list::fetch_build_files(agent, base, *live, cancel);
  if (!files) return std::fprintf(stderr, "%s\n", files.error().english().c_str()), 1;
  if (!pieces_out.empty()) {
    std::ofstream out(pieces_out);
    std::set<std::pair<std::string, std::uint32_t>> seen;
    for (const auto& file : files->files) {
      for (const auto& piece : files->pieces_of(file)) {
        if (seen.emplace(piece.sha256.hex(), piece.size).second) out << piece.sha256.hex() << ' ' << piece.size << '\n';
      }
    }
  }
  if (kill_at > 0) {
    std::thread([&progress, &agent, kill_at] {
      while (progress.bytes_in_all.load() == 0 ||
             static_cast<double>(progress.bytes_done.load()) < kill_at * static_cast<double>(progress.bytes_in_all.load())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Each worker holds at most one piece: the most a kill can leave half done.
      std::printf("killed with %.1f%% in place, %d workers\n", 100.0 * progress.bytes_done.load() / progress.bytes_in_all.load(),
                  agent.requests_at_once() + tolva::download::kUnpackingWorkers);
      std::fflush(stdout);
      std::_Exit(0);
    }).detach();
  }
  // Sampled beside the download: the peak of private_mib, and of the heap in
  // use (every arena's chunks and the mapped ones), which tells the program's
  // own data from what the allocator keeps.
  std::atomic<bool> done{false};
  double peak_private = 0, peak_heap = 0;
  std::thread sampler([&] {
    while (!done.load()) {
      peak_private = std::max(peak_private, private_mib());
      const struct mallinfo2 heap = mallinfo2();
      peak_heap = std::max(peak_heap, static_cast<double>(heap.uordblks + heap.hblkhd) / 1048576.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const auto result = tolva::download::download_build(agent, base, *files, staging, progress, cancel, installed,
                                                      [](std::string_view line) {
                                                        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()),
                                                                     line.data());
                                                      });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done = true;
  sampler.join();
  if (!result) return std::fprintf(stderr, "%s\n", result.error().english().c_str()), 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("files %zu bytes %llu seconds %.2f peak_rss_mib %.1f peak_private_mib %.1f peak_heap_mib %.1f cpu_seconds %.2f\n",
              files->files.size(), static_cast<unsigned long long>(files->total_size), seconds,
              usage.ru_maxrss / 1024.0, peak_private, peak_heap,
              usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
}
