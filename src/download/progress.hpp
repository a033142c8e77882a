#pragma once

#include <atomic>
#include <cstdint>

namespace tolva::download {

// What the window shows of a download; read without a lock, one counter at a time.
struct ProgressCounters {
  std::atomic<std::uint64_t> bytes_done{0};
  std::atomic<std::uint64_t> bytes_in_all{0};  // 0: no download has started in this run
};

}  // namespace tolva::download
