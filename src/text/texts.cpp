/*
 * Picks the text for a key in the chosen language and fills in its named arguments. The key list
 * in texts.hpp is expanded here into the stable names and the English texts, both in enum order,
 * so a key serves as an index. set_language finds a table by its tag and builds one full lookup,
 * English first and the translation over it; tr then only indexes that lookup. The chosen table
 * and lookup are state shared by the whole process and start out as English. Filling in arguments
 * is separate from that state and works on any pattern.
 */
#include "text/texts.hpp"

#include <algorithm>

#include "text/lang/languages.hpp"

namespace tolva::text {
namespace {

// Indexed by the numeric value of Text. That works because the enum and this array come from the
// same list in the same order, and kTextCount is counted from it too, so no slot is left empty.
constexpr std::array<std::string_view, kTextCount> kNames = {
#define TOLVA_TEXT_NAME(key, name, english) name,
    TOLVA_TEXTS(TOLVA_TEXT_NAME)
#undef TOLVA_TEXT_NAME
};

// The outer braces are for std::array and the inner ones for the plain array it holds; the pairs
// don't initialize it without both. Entry i always has key i, as the enum is expanded from the
// same list, and english() relies on that when it indexes without a search. The translated tables
// give no such promise.
constexpr std::array<std::pair<Text, std::string_view>, kTextCount> kEnglishTexts = {{
#define TOLVA_TEXT_ENGLISH(key, name, english) {Text::key, english},
    TOLVA_TEXTS(TOLVA_TEXT_ENGLISH)
#undef TOLVA_TEXT_ENGLISH
}};

// A language exists for find_language and languages() only once its table is listed here. The
// order is what languages() hands out, with English first as the header promises. Pointers are
// kept because the tables are separate objects defined in their own files.
constexpr const LanguageTable* kTables[] = {
    &lang::kEnglish,
    &lang::kGerman,
    &lang::kFrench,
    &lang::kSpanish,
    &lang::kPortugueseBrazil,
    &lang::kItalian,
    &lang::kDutch,
    &lang::kPolish,
    &lang::kTurkish,
    &lang::kRussian,
    &lang::kUkrainian,
    &lang::kJapanese,
    &lang::kChineseSimplified,
    &lang::kChineseTraditional,
    &lang::kKorean,
};

using Lookup = std::array<std::string_view, kTextCount>;

// Gives every key a text whatever the table lacks, so tr needs no fallback check of its own. The
// result holds views of the tables' texts and copies no characters.
Lookup lookup_for(const LanguageTable& table) {
  Lookup texts{};
  // English has to go in first. With the two loops swapped it would overwrite every translation.
  for (const auto& [key, text] : kEnglishTexts) texts[static_cast<std::size_t>(key)] = text;
  // Only the keys the table lists are replaced. For "zh-Hans", WelcomeHeading becomes "欢迎使用 Tolva"
  // while Cancelled keeps "Setup was cancelled.". An entry with an empty text would still count as
  // a translation and blank the English one.
  for (const auto& [key, text] : table.texts) texts[static_cast<std::size_t>(key)] = text;
  return texts;
}

// The two members belong together: texts must be the lookup built from table, or current_language
// would name one language while tr speaks another. The defaults make tr work in English before
// set_language is ever called.
struct Current {
  const LanguageTable* table = &lang::kEnglish;
  Lookup texts = lookup_for(lang::kEnglish);
};

// Built on first use, so it doesn't depend on the order in which globals in different files are
// initialized. The language guards that first construction against several threads, but
// set_language later writes through this reference without a lock, so it has to be finished before
// other threads read texts.
Current& current() {
  static Current chosen;
  return chosen;
}

// Compares whole tags, ignoring ASCII case: "pt-br" equals "pt-BR", but "zh" and "zh-Hans" differ
// because their lengths do.
bool same_tag(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

namespace lang {
// English goes through the same kind of table as the translations, so it can be found by tag and
// listed like them. Its texts view the array expanded from the header's list, which makes it the
// one table in this file that is complete by construction.
const LanguageTable kEnglish = {"en", "English", kEnglishTexts};
}  // namespace lang

std::span<const LanguageTable> languages() {
  // A span needs the tables side by side in memory, while kTables holds pointers to scattered
  // objects, so they are copied once into a vector. It is static because the returned span views
  // it and must stay valid after the call. These are copies: their addresses differ from what
  // find_language returns, so compare languages by tag and not by pointer.
  static const std::vector<LanguageTable> all = [] {
    std::vector<LanguageTable> tables;
    for (const LanguageTable* table : kTables) tables.push_back(*table);
    return tables;
  }();
  return all;
}

const LanguageTable* find_language(std::string_view tag) {
  for (const LanguageTable* table : kTables) {
    // Returns the table object itself, which lives as long as the program, so callers may keep the
    // pointer.
    if (same_tag(table->tag, tag)) return table;
  }
  return nullptr;
}

std::string_view text_name(Text key) { return kNames[static_cast<std::size_t>(key)]; }
// No search is needed because entry i of kEnglishTexts holds key i.
std::string_view english(Text key) { return kEnglishTexts[static_cast<std::size_t>(key)].second; }

void set_language(std::string_view tag) {
  const LanguageTable* table = find_language(tag);
  // An unknown tag switches to English; it doesn't keep the language that was set before.
  if (table == nullptr) table = &lang::kEnglish;
  current().table = table;
  // Replaces the views in the lookup, not the characters they point to. A string_view obtained
  // from tr earlier therefore still reads correctly, but in the previous language.
  current().texts = lookup_for(*table);
}

std::string_view current_language() { return current().table->tag; }

// Plain indexing without a bounds check, so the key must be one of the enumerators; a number cast
// to Text could read past the end.
std::string_view tr(Text key) { return current().texts[static_cast<std::size_t>(key)]; }

std::string_view tr(Text key, std::string_view tag) {
  if (const LanguageTable* table = find_language(tag)) {
    // Searches the table entry by entry, since a translation may leave keys out and order them
    // freely, so a key can't index it. Nothing is built or stored, and the chosen language stays
    // as it was.
    for (const auto& [found, text] : table->texts) {
      if (found == key) return text;
    }
  }
  // Reached in two cases: no table has the tag, or the table has no entry for the key.
  // tr(Text::Cancelled, "zh-Hans") takes the second way and gives "Setup was cancelled.".
  return english(key);
}

// Copies the pattern into the result piece by piece and asks `put` for each name. Only the pattern
// is scanned, never the result, which is why braces inside a value are left alone. `extra` is a
// guess at how much the values add and only saves reallocations; the result is right if they need
// more.
std::string substitute(std::string_view pattern, std::size_t extra,
                       const std::function<bool(std::string_view name, std::string& out)>& put) {
  std::string out;
  out.reserve(pattern.size() + extra);
  std::size_t at = 0;
  while (at < pattern.size()) {
    // Traced on "{name} {percent}%": braces at 0 and 5 give "name" and `at` becomes 6; the next
    // pair at 7 and 15 first copies the space at 6, then gives "percent", and `at` becomes 16. No
    // further brace is found, and the "%" is added after the loop.
    const std::size_t open = pattern.find('{', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = pattern.find('}', open + 1);
    // An opening brace that is never closed isn't an argument; the rest of the pattern, brace
    // included, is copied as it stands.
    if (close == std::string_view::npos) break;
    out.append(pattern.substr(at, open - at));
    // For an unknown name the braces are copied along with it. `put` must append nothing when it
    // returns false, or that output would stand in front of the kept placeholder.
    if (!put(pattern.substr(open + 1, close - open - 1), out)) out.append(pattern.substr(open, close - open + 1));
    at = close + 1;
  }
  // Adds what follows the last argument, and the whole pattern when it has none. `at` is at most
  // the pattern's size, and substr accepts that limit and returns an empty piece.
  out.append(pattern.substr(at));
  return out;
}

std::string format(std::string_view pattern, std::initializer_list<TextArg> args) {
  return substitute(pattern, 32, [&](std::string_view name, std::string& out) {
    // Names are compared exactly, case included, and the first match wins if a name is given
    // twice. An argument the pattern never mentions is simply not asked for.
    const auto arg = std::ranges::find(args, name, &TextArg::name);
    if (arg == args.end()) return false;
    // An empty value still counts as found: the placeholder disappears and nothing takes its
    // place.
    out.append(arg->value);
    return true;
  });
}

std::string tr(Text key, std::initializer_list<TextArg> args) { return format(tr(key), args); }

// Pairs braces by the same rule as substitute, so it reports the names that substitute would ask
// for. The views point into the pattern, which must outlive the returned vector.
std::vector<std::string_view> placeholders(std::string_view pattern) {
  std::vector<std::string_view> names;
  std::size_t at = 0;
  while ((at = pattern.find('{', at)) != std::string_view::npos) {
    const std::size_t close = pattern.find('}', at + 1);
    if (close == std::string_view::npos) break;
    // Repeated names are kept: the English OtherAccountInstall gives signed_in, running_as,
    // running_as, signed_in. A comparison between two languages has to allow for a different order
    // or number of uses.
    names.push_back(pattern.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  return names;
}

}  // namespace tolva::text
