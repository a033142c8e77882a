// The CPU limit of one download pass on this machine: inflate and SHA-256 of
// every piece of a release, on one thread. Prints unpacked MiB/s.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "download/gzip_member.hpp"
#include "download/sha256.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return std::fprintf(stderr, "usage: %s CHUNKS_FOLDER\n", argv[0]), 2;
  std::vector<std::string> bodies;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    bodies.push_back(out.str());
  }
  std::uint64_t unpacked_bytes = 0;
  std::string unpacked;
  tolva::download::GzipUnpacker unpacker;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& body : bodies) {
    unpacked.clear();
    if (!unpacker.unpack(body, 262145, unpacked)) return 1;
    tolva::download::sha256_of(unpacked);
    unpacked_bytes += unpacked.size();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("pieces %zu unpacked %llu seconds %.2f MiB/s %.1f\n", bodies.size(),
              static_cast<unsigned long long>(unpacked_bytes), seconds, unpacked_bytes / seconds / 1048576.0);
}
