// Downloads a published build into a folder with download_build, as an
// install does, and prints the wall time, the CPU time and the peak resident
// memory, and when the file list was in hand and when the last piece was in
// place (the rest is the check). Built for Windows too, to run under Wine:
// there the peak is of the private bytes.
//   download_build_bench BASE_URL STAGING_FOLDER [--watch-ms N]
// The last piece is seen in place by a watcher that looks every N ms (10 by
// default); 0 runs none, so that the CPU time is the download's alone (the
// time in place is then the end).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "download/parallel_download.hpp"
#include "list/release_fetch.hpp"
#include "process_usage.hpp"

int main(int argc, char** argv) {
  int watch_ms = 10;
  if (argc == 5 && std::strcmp(argv[3], "--watch-ms") == 0) watch_ms = std::atoi(argv[4]);
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: %s BASE_URL STAGING_FOLDER [--watch-ms N]\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  tolva::net::HttpAgent agent(base, tolva::net::AgentSettings{{}, {"https://127.0.0.1:1/dns-query"}});
  // An install makes its staging folder before the download, as this does.
  std::error_code made;
  std::filesystem::create_directories(argv[2], made);
  std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  const auto live = tolva::list::fetch_live_build(agent, base, cancel);
  if (!live) return std::fprintf(stderr, "%s\n", live.error().english().c_str()), 1;
  const auto files = tolva::list::fetch_build_files(agent, base, *live, cancel);
  if (!files) return std::fprintf(stderr, "%s\n", files.error().english().c_str()), 1;
  auto since_start = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  const double listed = since_start();
  tolva::download::ProgressCounters progress;
  std::atomic<double> pieces_in_place{0};
  std::jthread watcher([&](std::stop_token stop) {
    while (watch_ms > 0 && !stop.stop_requested()) {
      const auto all = progress.bytes_in_all.load();
      if (all != 0 && progress.bytes_done.load() == all) {
        pieces_in_place = since_start();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(watch_ms));
    }
  });
  const auto result = tolva::download::download_build(agent, base, *files, argv[2], progress, cancel);
  const double seconds = since_start();
  watcher.request_stop();
  watcher.join();
  // The download may end between two looks of the watcher.
  if (result && pieces_in_place.load() == 0) pieces_in_place = seconds;
  if (!result) return std::fprintf(stderr, "%s\n", result.error().english().c_str()), 1;
  const tolva::bench::ProcessUsage usage = tolva::bench::process_usage();
  std::printf("files %zu bytes %llu seconds %.2f MiB/s %.1f cpu_seconds %.2f peak_rss_mib %.1f listed_at %.3f "
              "pieces_in_place_at %.3f\n",
              files->files.size(), static_cast<unsigned long long>(files->total_size), seconds,
              files->total_size / seconds / 1048576.0, usage.cpu_seconds, usage.peak_mib, listed, pieces_in_place.load());
}
