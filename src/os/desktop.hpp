// What the desktop offers the window beyond its own drawing: the user's light
// or dark app theme, system fonts for characters our own font lacks, the
// folder picker and the message box. Linux has stand-ins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolva::os {

// The AppsUseLightTheme setting: true for light, false for dark, nullopt
// where the system gives no answer.
std::optional<bool> apps_use_light_theme();

// The system colours that high-contrast mode sets, as 0xRRGGBB.
struct HighContrastColours {
  std::uint32_t window = 0;
  std::uint32_t window_text = 0;
  std::uint32_t highlight = 0;
  std::uint32_t highlight_text = 0;
  std::uint32_t button_face = 0;
  std::uint32_t gray_text = 0;
  std::uint32_t hotlight = 0;
};

// The colours while high-contrast mode is on; nullopt while it is off (and
// on Linux).
std::optional<HighContrastColours> high_contrast_colours();

// The user's preferred display languages, most wanted first, as BCP 47 tags
// ("de-DE", "pt-BR", "zh-Hant-TW"): GetUserPreferredUILanguages. Linux has
// none to offer: Setup speaks English there unless --lang says otherwise.
std::vector<std::string> preferred_ui_languages();

// Font files of the system, most wanted first, that may hold characters of
// other scripts (Cyrillic, Greek, CJK, ...). Only existing files are listed.
// The fonts of the language Setup speaks come first among those of Chinese,
// Japanese and Korean: the three write many of the same characters in
// shapes of their own.
std::vector<std::string> fallback_font_files(std::string_view language);

// The Windows folder picker (IFileOpenDialog picking file-system folders),
// opened at the first existing folder on the way up from initial_text and
// owned by native_window when given. Cancelling, any failure and a name that
// isn't valid UTF-16 all give nullopt. The Linux stand-in answers with the
// folder set by set_folder_picker_answer, once.
std::optional<std::string> pick_folder(const std::string& initial_text, void* native_window);
void set_folder_picker_answer(std::optional<std::string> answer);

// MessageBoxW with MB_ICONERROR and no owner; the Linux stand-in writes the
// text to standard error.
void show_error_box(const std::string& caption, const std::string& text);

}  // namespace tolva::os
