/*
 * Builds the progress text from the shared SetupState, choosing between asking and downloading by
 * what the worker has published so far.
 */
#include "ui/progress_label.hpp"

#include <cstdio>

namespace tolva::ui {
namespace {

constexpr std::string_view kUnversioned = "0.0.0";
constexpr std::size_t kShortBuildId = 7;

// Decimal megabytes with exactly one digit after the point.
std::string megabytes(std::uint64_t bytes) {
  char text[32];
  // A megabyte is a million bytes, so 12345678 gives "12.3"; the largest 64-bit count needs 16
  // characters and fits the buffer.
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1000000.0);
  return text;
}

}  // namespace

std::string version_label(const list::LiveBuild& live) {
  if (live.version == kUnversioned) {
    return live.version + " (" + live.build.substr(0, kShortBuildId) + ")";
  }
  return live.version;
}

std::string progress_label(const SetupState& state, std::string_view server_name) {
  const std::uint64_t done = state.progress.bytes_done.load();
  const std::uint64_t in_all = state.progress.bytes_in_all.load();
  const auto live = state.live_build();
  // start_run resets both, so a retry shows the asking text until a size and a build are known
  // again.
  if (in_all != 0 && live) {
    return "Downloading Tolva " + version_label(*live) + " \u2014 " + megabytes(done) + " of " + megabytes(in_all) +
           " MB";
  }
  return "Asking " + std::string(server_name) + " for the newest Tolva\u2026";
}

}  // namespace tolva::ui
