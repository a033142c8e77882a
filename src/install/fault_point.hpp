// Named points between the file steps of an install or an uninstall, where a
// test stops the run as a crash or a kill would. They exist only in test
// builds: in any other build a fault point is nothing at all.
#pragma once

#include <string_view>

#ifdef TOLVA_FAULT_POINTS
#include <functional>
#endif

namespace tolva::install {

#ifdef TOLVA_FAULT_POINTS
using FaultHook = std::function<void(std::string_view point)>;
// Set by a test before the run it watches; the run's own thread calls it.
inline FaultHook& fault_hook() {
  static FaultHook hook;
  return hook;
}
inline void fault_point(std::string_view point) {
  if (const FaultHook& hook = fault_hook()) hook(point);
}
// Where a test makes a step fail as the system would (a full disk, say).
using FaultFailureHook = std::function<bool(std::string_view point)>;
inline FaultFailureHook& fault_failure_hook() {
  static FaultFailureHook hook;
  return hook;
}
inline bool fault_fails(std::string_view point) {
  const FaultFailureHook& hook = fault_failure_hook();
  return hook && hook(point);
}
#else
inline void fault_point(std::string_view) {}
inline bool fault_fails(std::string_view) { return false; }
#endif

}  // namespace tolva::install
