/*
 * Builds the download texts from the live build's version and byte counts, with sizes in the
 * language's own number style.
 */
#include "ui/core/progress_label.hpp"

#include <cstdio>

#include "ui/core/texts.hpp"

namespace tolva::ui {
namespace {

constexpr std::string_view kUnversioned = "0.0.0";
constexpr std::size_t kShortBuildId = 7;

// Decimal megabytes with exactly one digit after the language's decimal
// point.
std::string megabytes(std::uint64_t bytes) {
  // The largest 64-bit count gives 16 characters (18446744073709.6), so the text is never cut
  // short.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1000000.0);
  std::string shown = text;
  if (const std::size_t point = shown.find('.'); point != std::string::npos) {
    shown.replace(point, 1, tr(Text::DecimalPoint));
  }
  return shown;
}

}  // namespace

std::string version_label(const list::LiveBuild& live) {
  // Builds with this version can't be told apart by it, so the start of the build id is added.
  if (live.version == kUnversioned) {
    return live.version + " (" + live.build.substr(0, kShortBuildId) + ")";
  }
  return live.version;
}

std::string progress_label(const SetupState& state, std::string_view server_name) {
  const std::uint64_t done = state.progress.bytes_done.load();
  const std::uint64_t in_all = state.progress.bytes_in_all.load();
  const auto live = state.live_build();
  // The download text needs both the total and the live build; until both are known, the label
  // names the server being asked.
  if (in_all != 0 && live) {
    return tr(Text::DownloadingLabel,
              {{"version", version_label(*live)}, {"done", megabytes(done)}, {"total", megabytes(in_all)}});
  }
  return tr(Text::AskingLabel, {{"server", server_name}});
}

std::string early_release_label(const list::LiveBuild& live, std::uint64_t total_size) {
  return tr(Text::WelcomeRelease, {{"version", version_label(live)}, {"size", megabytes(total_size)}});
}

}  // namespace tolva::ui
