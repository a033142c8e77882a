/*
 * Answers the desktop questions without a desktop: fixed empty answers for theme, languages and
 * contrast, a probe of known font paths, and an error box that goes to stderr. The picker hands
 * back what set_folder_picker_answer stored beforehand.
 */
#include "os/desktop.hpp"

#include <cstdio>
#include <utility>

#include "os/filesystem.hpp"

namespace tolva::os {
namespace {

std::optional<std::string> g_picker_answer;

}  // namespace

std::optional<bool> apps_use_light_theme() { return std::nullopt; }

std::vector<std::string> preferred_ui_languages() { return {}; }

std::optional<HighContrastColours> high_contrast_colours() { return std::nullopt; }

std::vector<std::string> fallback_font_files(std::string_view) {
  static constexpr const char* kCandidates[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
      "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
  };
  std::vector<std::string> files;
  for (const char* candidate : kCandidates) {
    // Tested at call time, so the result keeps the list's order and is empty when none of these
    // files exist.
    if (path_kind(candidate) == PathKind::File) files.emplace_back(candidate);
  }
  return files;
}

std::optional<std::string> pick_folder(const std::string&, void*) {
  // Taking the answer empties the slot: a second call without a new answer looks like a cancelled
  // dialog.
  return std::exchange(g_picker_answer, std::nullopt);
}

void set_folder_picker_answer(std::optional<std::string> answer) { g_picker_answer = std::move(answer); }

void show_error_box(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace tolva::os
