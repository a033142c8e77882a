// Times reading and judging one manifest file: prints the fastest and median
// of several runs in milliseconds, and the heap that the judged file list
// holds (what a download keeps of its manifest from start to end).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <vector>

#include "list/build_manifest.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MANIFEST BUILD_ID [RUNS]\n", argv[0]);
    return 2;
  }
  // Read in one go, as the download hands the reader one string.
  std::string document;
  document.resize_and_overwrite(std::filesystem::file_size(argv[1]), [&](char* data, std::size_t size) {
    std::ifstream(argv[1], std::ios::binary).read(data, static_cast<std::streamsize>(size));
    return size;
  });
  const int runs = argc > 3 ? std::atoi(argv[3]) : 9;

  std::vector<double> times;
  std::size_t files = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto manifest = tolva::list::read_build_manifest(document, argv[2]);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!manifest) {
      std::fprintf(stderr, "rejected: %s\n", manifest.error().c_str());
      return 1;
    }
    files = manifest->files.size();
  }
  std::sort(times.begin(), times.end());
  const std::size_t before = mallinfo2().uordblks;
  const auto kept = tolva::list::read_build_manifest(document, argv[2]);
  const std::size_t held = mallinfo2().uordblks - before;
  std::printf("files %zu bytes %zu best_ms %.1f median_ms %.1f list_heap_bytes %zu pieces %zu paths_bytes %zu\n", files,
              document.size(), times.front(), times[times.size() / 2], held, kept->pieces.size(), kept->paths.size());
}
