/*
 * Asks Windows for the user's theme, contrast colours, languages and fonts, and shows its folder
 * picker and error box. Each query goes to the system afresh and keeps nothing between calls, so a
 * setting changed meanwhile shows in the next answer. Failures come back as nullopt or a shorter
 * list, without an error code. Text crosses between UTF-16 and UTF-8 at each system call that
 * carries it.
 */
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>
#include <span>
#include <string_view>

#include "os/com_ref_win32.hpp"
#include "os/desktop.hpp"
#include "os/filesystem.hpp"
#include "os/normalize_path.hpp"
#include "os/path.hpp"
#include "os/shell.hpp"
#include "os/text.hpp"
#include "os/wide_text_win32.hpp"
#include "os/wine.hpp"

namespace tolva::os {
namespace {

// The folder itself when it exists, else its nearest existing parent.
std::optional<std::string> nearest_existing_folder(std::string path) {
  // A drive root keeps its backslash: "D:\" rather than "D:".
  for (; !path.empty(); path = std::string(parent_folder(path))) {
    // With only D:\Games present, D:\Games\New\Maps is tried first, then D:\Games\New, then
    // D:\Games, which is returned. The walk ends without a result once parent_folder gives an
    // empty string.
    if (path_kind(path) == PathKind::Folder) return path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<bool> apps_use_light_theme() {
  DWORD value = 0;
  DWORD size = sizeof value;
  // RRF_RT_REG_DWORD makes a value of another type fail, so on success exactly the four bytes of
  // value were filled. A missing key or value fails too and gives nullopt, not dark.
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return std::nullopt;
  return value != 0;
}

std::optional<HighContrastColours> high_contrast_colours() {
  HIGHCONTRASTW setting{};
  setting.cbSize = sizeof setting;
  // The call also succeeds while the mode is off, so the flag has to be tested as well. cbSize
  // must be set before it.
  if (!SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof setting, &setting, 0) ||
      (setting.dwFlags & HCF_HIGHCONTRASTON) == 0) {
    return std::nullopt;
  }
  const auto colour = [](int index) {
    const COLORREF c = GetSysColor(index);  // 0x00BBGGRR
    // Red and blue trade places: 0x00D77800 has red 0x00, green 0x78 and blue 0xD7, and becomes
    // 0x0078D7.
    return static_cast<std::uint32_t>(GetRValue(c)) << 16 | static_cast<std::uint32_t>(GetGValue(c)) << 8 |
           GetBValue(c);
  };
  return HighContrastColours{.window = colour(COLOR_WINDOW),
                             .window_text = colour(COLOR_WINDOWTEXT),
                             .highlight = colour(COLOR_HIGHLIGHT),
                             .highlight_text = colour(COLOR_HIGHLIGHTTEXT),
                             .button_face = colour(COLOR_BTNFACE),
                             .gray_text = colour(COLOR_GRAYTEXT),
                             .hotlight = colour(COLOR_HOTLIGHT)};
}

std::vector<std::string> preferred_ui_languages() {
  ULONG count = 0;
  ULONG length = 0;
  // Without a buffer the call only reports the length needed, in characters and with the closing
  // nulls counted; the second call fills a buffer of that size.
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &length) || length == 0) return {};
  std::vector<wchar_t> names(length);
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &length)) return {};
  // A list of names, each ended by a null, the list by another.
  std::vector<std::string> tags;
  for (const wchar_t* name = names.data(); name < names.data() + names.size() && *name != L'\0';
       name += std::wcslen(name) + 1) {
    // For de-DE and en-US the buffer holds 13 characters: name starts at 0, moves to 6, then to
    // 12, where the list's own null ends the loop. A name that doesn't convert is left out.
    if (auto tag = utf16_to_utf8(reinterpret_cast<const char16_t*>(name))) tags.push_back(std::move(*tag));
  }
  return tags;
}

std::vector<std::string> fallback_font_files(std::string_view language) {
  // Latin, Greek and Cyrillic first, then Chinese, Japanese and Korean (the
  // language's own first: each draws the characters they share its way),
  // then whatever else covers many scripts. Every Windows since 8 ships
  // these; the first font of a collection is the one read.
  static constexpr const char* kWestern[] = {"segoeui.ttf", "tahoma.ttf", "arial.ttf"};
  static constexpr const char* kSimplified[] = {"msyh.ttc", "simsun.ttc"};
  static constexpr const char* kTraditional[] = {"msjh.ttc", "mingliu.ttc"};
  static constexpr const char* kJapanese[] = {"YuGothR.ttc", "meiryo.ttc", "msgothic.ttc"};
  static constexpr const char* kKorean[] = {"malgun.ttf", "gulim.ttc"};
  static constexpr const char* kOthers[] = {"Nirmala.ttf", "seguisym.ttf", "arialuni.ttf"};
  // This order stands for every language not named below, so Simplified Chinese leads by default.
  std::vector<std::span<const char* const>> groups = {kSimplified, kTraditional, kJapanese, kKorean};
  const auto first = [&](std::span<const char* const> group) {
    // Spans have no equality of their own; the address of the array tells the groups apart.
    // Removing the group before putting it in front keeps it from being listed twice: "ja" gives
    // Japanese, Simplified, Traditional, Korean.
    std::erase_if(groups, [&](auto g) { return g.data() == group.data(); });
    groups.insert(groups.begin(), group);
  };
  if (language == "zh-Hant") first(kTraditional);
  if (language == "ja") first(kJapanese);
  if (language == "ko") first(kKorean);
  // Inserted after the language's choice, so that the Western fonts still come ahead of it.
  groups.insert(groups.begin(), kWestern);
  groups.push_back(kOthers);
  std::vector<const char*> names;
  for (const auto group : groups) names.insert(names.end(), group.begin(), group.end());
  std::vector<std::string> files;
  const auto fonts = [] () -> std::optional<std::string> {
    PWSTR path = nullptr;
    std::optional<std::string> result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &path))) {
      result = utf16_to_utf8(reinterpret_cast<const char16_t*>(path));
    }
    // The shell's string is the caller's to free even when the call failed; null is accepted.
    CoTaskMemFree(path);
    return result;
  }();
  if (fonts) {
    for (const char* name : names) {
      std::string file = *fonts + "\\" + name;
      if (path_kind(file) == PathKind::File) files.push_back(std::move(file));
    }
  }
  // Wine often has no fonts of its own in its Fonts folder; it draws with
  // the host's, which its Z: drive shows.
  if (wine_version()) {
    static constexpr const char* kHostFonts[] = {
        "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf",
        "Z:\\usr\\share\\fonts\\truetype\\wqy\\wqy-microhei.ttc",
        "Z:\\usr\\share\\fonts\\opentype\\noto\\NotoSansCJK-Regular.ttc",
        "Z:\\usr\\share\\fonts\\truetype\\droid\\DroidSansFallbackFull.ttf",
    };
    for (const char* file : kHostFonts) {
      if (path_kind(file) == PathKind::File) files.emplace_back(file);
    }
  }
  return files;
}

std::optional<std::string> pick_folder(const std::string& initial_text, void* native_window) {
  // COM has to be ready on this thread before CoCreateInstance can make the dialog.
  initialize_com();
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              dialog.out()))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  // The dialog's default options are read first and added to, so they stay in force.
  // FOS_FORCEFILESYSTEM keeps out items without a path, which SIGDN_FILESYSPATH below relies on.
  if (FAILED(dialog->GetOptions(&options)) ||
      FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM))) {
    return std::nullopt;
  }
  // The starting folder is only a convenience: if any step here fails, the dialog still opens, at
  // a place of its own choosing.
  if (const auto start = nearest_existing_folder(std::string(trim_white_space(initial_text)))) {
    ComRef<IShellItem> item;
    const auto start_wide = utf8_to_wide(*start);
    if (start_wide &&
        SUCCEEDED(SHCreateItemFromParsingName(start_wide->c_str(), nullptr, IID_IShellItem, item.out()))) {
      dialog->SetFolder(item.get());
    }
  }
  // Show blocks until the dialog closes, and reports a cancel as a failing HRESULT too.
  if (FAILED(dialog->Show(static_cast<HWND>(native_window)))) return std::nullopt;
  ComRef<IShellItem> result;
  if (FAILED(dialog->GetResult(reinterpret_cast<IShellItem**>(result.out())))) return std::nullopt;
  PWSTR name = nullptr;
  if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &name))) return std::nullopt;
  auto folder = utf16_to_utf8(reinterpret_cast<const char16_t*>(name));
  // The name belongs to the caller and is freed only after its conversion to UTF-8.
  CoTaskMemFree(name);
  return folder;
}

void set_folder_picker_answer(std::optional<std::string>) {}

void show_error_box(const std::string& caption, const std::string& text) {
  // Text that can't be converted becomes empty, so the box still appears.
  const std::wstring wide_text = utf8_to_wide(text).value_or(L"");
  const std::wstring wide_caption = utf8_to_wide(caption).value_or(L"");
  MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), MB_ICONERROR);
}

}  // namespace tolva::os
