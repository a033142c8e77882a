#include "ui/core/language_choice.hpp"

#include <algorithm>
#include <vector>

#include "ui/core/texts.hpp"

namespace tolva::ui {
namespace {

struct LanguageId {
  std::string_view tag;
  std::uint32_t id;
};

// The locale ids of the table's languages, each the language's main country
// (Spanish as Spain's modern sort, which Windows itself uses for "es").
constexpr LanguageId kLanguageIds[] = {
    {"en", 1033},      {"de", 1031}, {"fr", 1036}, {"es", 3082}, {"pt-BR", 1046}, {"it", 1040},
    {"nl", 1043},      {"pl", 1045}, {"tr", 1055}, {"ru", 1049}, {"uk", 1058},    {"ja", 1041},
    {"zh-Hans", 2052}, {"zh-Hant", 1028}, {"ko", 1042},
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string normalised(std::string_view tag) {
  std::string out;
  for (const char c : tag) out.push_back(c == '_' ? '-' : lower(c));
  return out;
}

std::vector<std::string_view> subtags(std::string_view tag) {
  std::vector<std::string_view> parts;
  while (!tag.empty()) {
    const std::size_t hyphen = tag.find('-');
    parts.push_back(tag.substr(0, hyphen));
    if (hyphen == std::string_view::npos) break;
    tag.remove_prefix(hyphen + 1);
  }
  return parts;
}

// Chinese is told by its script; a tag without one by the region, whose
// custom sets the script (Taiwan, Hong Kong and Macao write traditional).
std::string_view chinese_table(const std::vector<std::string_view>& parts) {
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "hant") return "zh-Hant";
    if (parts[i] == "hans") return "zh-Hans";
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] == "tw" || parts[i] == "hk" || parts[i] == "mo") return "zh-Hant";
  }
  return "zh-Hans";
}

// The table for one tag: the tag itself, then shorter and shorter (pt-BR,
// pt), where a bare language stands for the table of that language.
std::optional<std::string_view> table_for(std::string_view tag) {
  const std::string lowered = normalised(tag);
  const std::vector<std::string_view> parts = subtags(lowered);
  if (parts.empty() || parts[0].empty()) return std::nullopt;
  if (parts[0] == "zh") {
    const LanguageTable* table = find_language(chinese_table(parts));
    return table ? std::optional(table->tag) : std::nullopt;
  }
  for (std::size_t n = parts.size(); n >= 1; --n) {
    std::string prefix;
    for (std::size_t i = 0; i < n; ++i) prefix += (i ? "-" : "") + std::string(parts[i]);
    if (const LanguageTable* table = find_language(prefix)) return table->tag;
  }
  for (const LanguageTable& table : languages()) {
    if (normalised(table.tag.substr(0, table.tag.find('-'))) == parts[0]) return table.tag;
  }
  return std::nullopt;
}

}  // namespace

std::string_view choose_language(std::span<const std::string> preferred, std::optional<std::string_view> asked) {
  if (asked) {
    if (auto table = table_for(*asked)) return *table;
  }
  for (const std::string& tag : preferred) {
    if (auto table = table_for(tag)) return *table;
  }
  return "en";
}

std::uint32_t windows_language_id(std::string_view tag) {
  const auto found = std::ranges::find(kLanguageIds, tag, &LanguageId::tag);
  return found == std::end(kLanguageIds) ? 0 : found->id;
}

bool looks_like_language_tag(std::string_view text) {
  if (text.empty()) return false;
  const std::string lowered = normalised(text);
  for (const std::string_view part : subtags(lowered)) {
    if (part.empty() || part.size() > 8) return false;
    if (!std::ranges::all_of(part, [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        })) {
      return false;
    }
  }
  return true;
}

}  // namespace tolva::ui
