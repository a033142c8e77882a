// Windows command lines: splitting one into arguments the way Windows
// programs do, and the inverse, so that a child receives exactly the
// arguments it was given.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::os {

// Arguments are UTF-16 as Windows gives them, not required to be valid Unicode.
using Argument = std::u16string;

struct SplitCommandLine {
  Argument program;
  std::vector<Argument> arguments;
};

// Splits a whole command line (program name first). An empty command line
// yields an empty program name and no arguments; the caller substitutes the
// executable's path.
SplitCommandLine split_command_line(std::u16string_view command_line);

// Quotes one argument so that splitting gives it back unchanged.
void append_quoted_argument(std::u16string& command_line, std::u16string_view argument);

// The command line that starts `program` with `arguments`: each argument
// quoted as needed, separated by single spaces.
std::u16string build_command_line(std::u16string_view program, std::span<const Argument> arguments);

}  // namespace tolva::os
