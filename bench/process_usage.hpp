// This process's processor time and peak memory so far, natively and on
// Windows (under Wine), so that both builds' figures come from one bench.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace tolva::bench {

struct ProcessUsage {
  double cpu_seconds = 0;  // user and kernel
  double peak_mib = 0;     // Linux: resident set; Windows: private bytes
};

inline ProcessUsage process_usage() {
  ProcessUsage usage;
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  if (GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) {
    const auto ticks = [](const FILETIME& time) {
      return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    usage.cpu_seconds = static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
  }
  PROCESS_MEMORY_COUNTERS_EX memory{};
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof memory)) {
    // The peak of the commit charge, which is the peak of the private bytes.
    usage.peak_mib = static_cast<double>(memory.PeakPagefileUsage) / 1048576.0;
  }
#else
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  usage.cpu_seconds = self.ru_utime.tv_sec + self.ru_stime.tv_sec + (self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
  usage.peak_mib = self.ru_maxrss / 1024.0;
#endif
  return usage;
}

}  // namespace tolva::bench
