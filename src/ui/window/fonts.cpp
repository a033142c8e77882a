#include "ui/window/fonts.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <imstb_truetype.h>

#include <imgui_internal.h>

#include "os/desktop.hpp"
#include "os/file.hpp"
#include "os/filesystem.hpp"
#include "ui/core/texts.hpp"

extern "C" const unsigned char tolva_geist_regular[];
extern "C" const unsigned char tolva_geist_regular_end[];
extern "C" const char tolva_geist_licence[];
extern "C" const char tolva_geist_licence_end[];

namespace tolva::ui {
namespace {

// Characters every screen may need: Latin-1 and the punctuation of the texts
// (the ellipsis, the dash).
constexpr ImWchar kBaseRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};

std::uint64_t big_endian(const std::vector<unsigned char>& data, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | data[at + static_cast<std::size_t>(i)];
  return value;
}

// The font reader trusts its input: before it sees a system font file, the
// file's table directory must lie inside it and point only inside it.
bool tables_inside(const std::vector<unsigned char>& data, int offset) {
  const std::uint64_t size = data.size();
  const std::uint64_t start = static_cast<std::uint64_t>(offset);
  if (offset < 0 || start + 12 > size) return false;
  const std::uint64_t tables = big_endian(data, start + 4, 2);
  if (start + 12 + tables * 16 > size) return false;
  for (std::uint64_t i = 0; i < tables; ++i) {
    const std::size_t record = start + 12 + i * 16;
    if (big_endian(data, record + 8, 4) + big_endian(data, record + 12, 4) > size) return false;
  }
  return true;
}

// A font file read for glyphs Geist lacks, kept while it serves any.
struct FallbackFont {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
};

class FontSet {
 public:
  void build(float scale) {
    // The language's own texts from the start: the first frame has its
    // glyphs, and no screen of it brings a rebuild.
    if (noted_language_ != current_language()) {
      noted_language_ = current_language();
      candidates_read_ = false;
      for (std::size_t key = 0; key < kTextCount; ++key) note(tr(static_cast<Text>(key)));
    }
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(kBaseRanges);
    for (const ImWchar c : noted_) builder.AddChar(c);
    ranges_.clear();
    builder.BuildRanges(&ranges_);
    assign_fallbacks();

    body_ = add_size(kBodyTextSize * scale);
    heading_ = add_size(kHeadingTextSize * scale);
    atlas.Build();
    // The glyphs are in the atlas now: the system fonts they came from (many
    // megabytes for Chinese, Japanese and Korean) are read again only if a
    // rebuild needs them.
    // The atlas was lent the font files, not given them: it frees none.
    for (ImFontConfig& config : atlas.ConfigData) config.FontDataOwnedByAtlas = false;
    atlas.ClearInputData();
    fallbacks_.clear();
    ImGui::GetIO().FontGlobalScale = 1.0f / scale;
    ImGui::GetIO().FontDefault = body_;
    dirty_ = false;
  }

  void note(std::string_view text) {
    unsigned int c = 0;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
      const int length = ImTextCharFromUtf8(&c, at, end);
      if (length <= 0) break;
      at += length;
      if (c < 0x20 || c > 0xFFFF || in_base(c)) continue;
      if (noted_.insert(static_cast<ImWchar>(c)).second) dirty_ = true;
    }
  }

  bool dirty() const { return dirty_; }
  ImFont* body() const { return body_; }
  ImFont* heading() const { return heading_; }

 private:
  static bool in_base(unsigned int c) {
    for (const ImWchar* range = kBaseRanges; range[0] != 0; range += 2) {
      if (c >= range[0] && c <= range[1]) return true;
    }
    return false;
  }

  static std::span<const unsigned char> geist() {
    return {tolva_geist_regular, static_cast<std::size_t>(tolva_geist_regular_end - tolva_geist_regular)};
  }

  // Finds, for each noted character Geist lacks, the first system font that
  // has it; only those fonts are merged in, with only those characters.
  void assign_fallbacks() {
    stbtt_fontinfo geist_info{};
    stbtt_InitFont(&geist_info, geist().data(), 0);
    std::vector<ImWchar> missing;
    for (const ImWchar c : noted_) {
      if (stbtt_FindGlyphIndex(&geist_info, c) == 0) missing.push_back(c);
    }
    fallback_ranges_.clear();
    if (missing.empty()) return;
    if (!candidates_read_) {
      candidates_ = os::fallback_font_files(current_language());
      candidates_read_ = true;
    }
    for (const std::string& path : candidates_) {
      if (missing.empty()) break;
      FallbackFont* font = open_fallback(path);
      if (font == nullptr) continue;
      std::vector<ImWchar> served;
      std::erase_if(missing, [&](ImWchar c) {
        if (stbtt_FindGlyphIndex(&font->info, c) == 0) return false;
        served.push_back(c);
        return true;
      });
      if (served.empty()) continue;
      ImFontGlyphRangesBuilder builder;
      for (const ImWchar c : served) builder.AddChar(c);
      ImVector<ImWchar> ranges;
      builder.BuildRanges(&ranges);
      fallback_ranges_.push_back({path, std::vector<ImWchar>(ranges.begin(), ranges.end())});
    }
  }

  FallbackFont* open_fallback(const std::string& path) {
    if (auto found = fallbacks_.find(path); found != fallbacks_.end()) return found->second.get();
    auto font = std::make_unique<FallbackFont>();
    auto file = os::File::open_for_reading(path);
    bool readable = file.has_value();
    if (readable) {
      if (const auto size = os::file_size(path)) font->data.reserve(static_cast<std::size_t>(*size));
      readable = file->read_all(1 << 16, [&](std::span<const char> block) {
                       const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
                       font->data.insert(font->data.end(), bytes, bytes + block.size());
                     }).has_value();
    }
    // A collection's header is 16 bytes before its first font's offset.
    const int offset = readable && font->data.size() >= 16 ? stbtt_GetFontOffsetForIndex(font->data.data(), 0) : -1;
    if (!tables_inside(font->data, offset) || stbtt_InitFont(&font->info, font->data.data(), offset) == 0) {
      font.reset();
    }
    return (fallbacks_[path] = std::move(font)).get();
  }

  ImFont* add_size(float pixels) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // Marked as the atlas's own so that it keeps no copy of its own of each
    // file for each size; build() takes the mark back before the atlas lets go.
    ImFontConfig config;
    config.FontDataOwnedByAtlas = true;
    std::snprintf(config.Name, sizeof config.Name, "Geist");
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(geist().data()),
                                              static_cast<int>(geist().size()), pixels, &config, ranges_.Data);
    for (const auto& [path, ranges] : fallback_ranges_) {
      FallbackFont& fallback = *fallbacks_.at(path);
      ImFontConfig merge;
      merge.MergeMode = true;
      merge.FontDataOwnedByAtlas = true;
      merge.FontNo = 0;
      atlas.AddFontFromMemoryTTF(fallback.data.data(), static_cast<int>(fallback.data.size()), pixels, &merge,
                                 ranges.data());
    }
    return font;
  }

  std::set<ImWchar> noted_;
  std::string noted_language_;
  bool dirty_ = true;
  ImVector<ImWchar> ranges_;
  std::vector<std::pair<std::string, std::vector<ImWchar>>> fallback_ranges_;
  std::map<std::string, std::unique_ptr<FallbackFont>> fallbacks_;
  std::vector<std::string> candidates_;
  bool candidates_read_ = false;
  ImFont* body_ = nullptr;
  ImFont* heading_ = nullptr;
};

FontSet& font_set() {
  static FontSet fonts;
  return fonts;
}

}  // namespace

void build_fonts(float scale) { font_set().build(scale); }
void note_shown_text(std::string_view text) { font_set().note(text); }
bool fonts_need_rebuild() { return font_set().dirty(); }
ImFont* body_font() { return font_set().body(); }
ImFont* heading_font() { return font_set().heading(); }

std::string_view font_licence() {
  return {tolva_geist_licence, static_cast<std::size_t>(tolva_geist_licence_end - tolva_geist_licence)};
}

}  // namespace tolva::ui
