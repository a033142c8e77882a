// The process id that clean-up mode waits for, as its command line gives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolva::ui {

// Decimal digits after an optional "+", leading zeros allowed, at most
// 4294967295; anything else (a sign, spaces, other characters) gives none.
std::optional<std::uint32_t> parse_process_id(std::u16string_view argument);

}  // namespace tolva::ui
