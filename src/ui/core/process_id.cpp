#include "ui/core/process_id.hpp"

#include <limits>

namespace tolva::ui {

std::optional<std::uint32_t> parse_process_id(std::u16string_view argument) {
  // Only ASCII digits are accepted below, so text that is not valid Unicode
  // (a lone surrogate) fails on its own.
  if (argument.starts_with(u'+')) argument.remove_prefix(1);
  if (argument.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char16_t c : argument) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace tolva::ui
