// Fetches every URL of a list through one HTTP agent on eight threads, as the
// download does, and prints the bytes fetched and the wall time.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/http_agent.hpp"

// Eight workers draw indexes from one shared atomic counter, so each list line is requested once
// and a slow piece holds up only its own worker. Bodies are counted and dropped, not stored. The
// totals are printed once the workers have joined, and any failed request makes the exit status 1.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BASE_URL URL_LIST\n", argv[0]);
    return 2;
  }
  std::vector<std::string> urls;
  std::ifstream list(argv[2]);
  for (std::string line; std::getline(list, line);) urls.push_back(line);

  tolva::net::HttpAgent agent(argv[1], tolva::net::AgentSettings{{}, {"https://127.0.0.1:1/dns-query"}});
  const std::atomic<bool> never_cancelled{false};
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<int> failures{0};
  const auto start = std::chrono::steady_clock::now();
  {
    // Leaving this scope joins the threads, so the clock below is read after the last request and
    // the counters no longer change.
    std::vector<std::jthread> workers;
    for (int i = 0; i < 8; ++i) {
      workers.emplace_back([&] {
        // Each worker stops at its first index past the end: with 10 URLs the counter finishes at
        // 18.
        for (std::size_t index; (index = next.fetch_add(1)) < urls.size();) {
          std::uint64_t got = 0;
          const auto result = agent.get(
              urls[index], 1 << 20,
              [&got](std::span<const char> data) {
                got += data.size();
                return true;
              },
              never_cancelled);
          // The post-increment hands 0 to one thread only, so every failure is counted but just
          // the first is printed.
          if (!result && failures++ == 0) {
            std::fprintf(stderr, "%s: %s\n", urls[index].c_str(),
                         tolva::net::describe_http_error(result.error()).c_str());
          }
          bytes += got;
        }
      });
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("requests %zu failures %d bytes %llu seconds %.3f MiB/s %.1f\n", urls.size(), failures.load(),
              static_cast<unsigned long long>(bytes.load()), seconds, bytes / seconds / 1048576.0);
  return failures == 0 ? 0 : 1;
}
