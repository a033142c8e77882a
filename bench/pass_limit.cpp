// The most this machine can put through one download pass: what receiving
// (HTTP and TLS), inflating, hashing and writing each piece of a release
// costs in CPU seconds, each stage measured on its own, and the rate two
// cores would reach doing nothing else. The install's own rate is compared
// with that limit. Prints CPU seconds per unpacked GiB for each stage.
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "download/gzip_member.hpp"
#include "download/parallel_download.hpp"
#include "download/sha256.hpp"
#include "net/http_agent.hpp"
#include "os/file.hpp"

namespace {

constexpr int kCores = 2;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Every piece fetched through one agent on as many threads as a download
// has; the bodies are counted and dropped.
bool receive(const std::string& base, const std::vector<std::string>& names) {
  tolva::net::HttpAgent agent(base, tolva::net::AgentSettings{{}, {"https://127.0.0.1:1/dns-query"}});
  const std::atomic<bool> never_cancelled{false};
  auto fetch = [&](const std::string& name) {
    return agent
        .get(base + "/downloads/chunks/" + name, 1 << 20, [](std::span<const char>) { return true; },
             never_cancelled)
        .has_value();
  };
  // The first request settles whether the connection multiplexes.
  if (names.empty() || !fetch(names[0])) return false;
  std::atomic<std::size_t> next{1};
  std::atomic<bool> failed{false};
  {
    std::vector<std::jthread> workers;
    for (int i = 0; i < agent.requests_at_once() + tolva::download::kUnpackingWorkers; ++i) {
      workers.emplace_back([&] {
        for (std::size_t index; (index = next.fetch_add(1)) < names.size();) {
          if (!fetch(names[index])) failed = true;
        }
      });
    }
  }
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return std::fprintf(stderr, "usage: %s BASE_URL CHUNKS_FOLDER SCRATCH_FILE\n", argv[0]), 2;
  std::vector<std::string> names;
  std::vector<std::string> bodies;
  for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
    names.push_back(entry.path().filename().string());
    std::string body(entry.file_size(), '\0');
    std::ifstream(entry.path(), std::ios::binary).read(body.data(), static_cast<std::streamsize>(body.size()));
    bodies.push_back(std::move(body));
  }

  double start = cpu_seconds();
  if (!receive(argv[1], names)) return std::fprintf(stderr, "a piece couldn't be fetched\n"), 1;
  const double receiving = cpu_seconds() - start;

  std::uint64_t unpacked_bytes = 0;
  std::string unpacked;
  unpacked.reserve(262145);
  std::vector<std::size_t> sizes;
  sizes.reserve(bodies.size());
  tolva::download::GzipUnpacker unpacker;
  start = cpu_seconds();
  double hashing = 0;
  for (const std::string& body : bodies) {
    unpacked.clear();
    if (!unpacker.unpack(body, 262145, unpacked)) return 1;
    const double before_hash = cpu_seconds();
    tolva::download::sha256_of(unpacked);
    hashing += cpu_seconds() - before_hash;
    unpacked_bytes += unpacked.size();
    sizes.push_back(unpacked.size());
  }
  // Two clock reads a piece cost next to nothing beside a piece's work.
  const double inflating = cpu_seconds() - start - hashing;

  // What is written doesn't change what writing costs: each piece's size from one buffer.
  unpacked.resize(unpacked.capacity());
  start = cpu_seconds();
  {
    auto file = tolva::os::File::create(argv[3]);
    if (!file || !file->set_length(unpacked_bytes)) return std::fprintf(stderr, "can't make %s\n", argv[3]), 1;
    std::uint64_t offset = 0;
    for (const std::size_t size : sizes) {
      if (!file->write_all_at(std::string_view(unpacked).substr(0, size), offset)) {
        return std::fprintf(stderr, "can't write %s\n", argv[3]), 1;
      }
      offset += size;
    }
    if (!file->flush()) return 1;
  }
  const double writing = cpu_seconds() - start;
  std::filesystem::remove(argv[3]);

  const double gib = unpacked_bytes / 1073741824.0;
  const double all = receiving + inflating + hashing + writing;
  std::printf("pieces %zu unpacked %llu cpu_seconds_per_gib receive %.2f inflate %.2f sha256 %.2f write %.2f "
              "all %.2f limit_mib_s %.1f (%d cores)\n",
              bodies.size(), static_cast<unsigned long long>(unpacked_bytes), receiving / gib, inflating / gib,
              hashing / gib, writing / gib, all / gib, kCores * unpacked_bytes / all / 1048576.0, kCores);
}
