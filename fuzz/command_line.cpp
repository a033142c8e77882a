// Windows command lines: any line splits without fault, and arguments quoted
// into a line split back to themselves.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "os/command_line.hpp"

using tolva::fuzz::check;
using tolva::os::Argument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string line(size / 2, u'\0');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  const auto split = tolva::os::split_command_line(line);

  // The same code units read as arguments: NUL separates them.
  std::vector<Argument> arguments(1);
  for (const char16_t c : line) {
    if (c == u'\0') arguments.emplace_back();
    else arguments.back() += c;
  }
  const Argument program = u"C:\\Program Files\\Tolva\\Tolva.exe";
  const std::u16string built = tolva::os::build_command_line(program, arguments);
  const auto back = tolva::os::split_command_line(built);
  check(back.program == program, "the program comes back");
  check(back.arguments == arguments, "a quoted command line splits back to its arguments");
  (void)split;
  return 0;
}
