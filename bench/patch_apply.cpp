// Applies a patch as an update does, several times, on the calling thread:
// the output's MiB/s, and the process's peak memory with the earlier file,
// the patch and the result in memory together.
//   patch_apply REFERENCE PATCH TARGET [RUNS]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "download/patched_files.hpp"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return std::fprintf(stderr, "usage: %s REFERENCE PATCH TARGET [RUNS]\n", argv[0]), 2;
  const std::string reference = read_file(argv[1]);
  const std::string patch = read_file(argv[2]);
  const std::string target = read_file(argv[3]);
  const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
  double best = 1e9;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const auto made = tolva::download::apply_patch(patch, reference, target.size());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!made) return std::fprintf(stderr, "%s\n", made.error().c_str()), 1;
    if (*made != target) return std::fprintf(stderr, "the patch made another file\n"), 1;
    best = std::min(best, seconds);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("reference %zu patch %zu target %zu best_seconds %.3f mib_per_second %.0f peak_rss_mib %.1f\n",
              reference.size(), patch.size(), target.size(), best, target.size() / best / 1048576.0,
              usage.ru_maxrss / 1024.0);
}
