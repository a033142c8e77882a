// The clean-up mode's process id: what parses is the decimal number it reads.
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "ui/core/process_id.hpp"

using tolva::fuzz::check;

// Builds UTF-16 text from byte pairs, low byte first, dropping an odd last byte, and recomputes
// each accepted id digit by digit. Refused text ends the run unchecked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  const auto id = tolva::ui::parse_process_id(text);
  if (!id) return 0;
  std::u16string digits = text.starts_with(u'+') ? text.substr(1) : text;
  check(!digits.empty(), "digits follow");
  std::uint64_t value = 0;
  for (const char16_t c : digits) {
    check(c >= u'0' && c <= u'9', "only digits");
    value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    // Stopping past 32 bits keeps the 64-bit value from wrapping round to a false match on long
    // input.
    if (value > 0xFFFFFFFFu) break;
  }
  check(value == *id, "the number read is the number written");
  return 0;
}
