// Which of its languages Setup speaks: the one asked for on the command line,
// else the first of the user's Windows display languages that Setup has,
// each tried in full and then by its language alone (pt-BR, then pt), else
// English.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolva::ui {

// The tag of one of the string table's languages.
std::string_view choose_language(std::span<const std::string> preferred, std::optional<std::string_view> asked);

// The language of a tag in the form the Apps & features entry's Language
// value takes (a Windows locale id, 1033 for English); 0 for a tag Setup
// doesn't speak.
std::uint32_t windows_language_id(std::string_view tag);

// Whether a text can be a language tag at all: letters and digits in parts of
// at most eight, joined by hyphens.
bool looks_like_language_tag(std::string_view text);

}  // namespace tolva::ui
