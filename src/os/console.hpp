// Text for the console that started Setup, if one did: Setup is a GUI
// program, which Windows starts without a console of its own.
#pragma once

#include <string_view>

namespace tolva::os {

enum class ConsoleStream { Output, Error };

// To the standard output or error Setup was given (a pipe or a file a script
// redirected it to), else to the console of the process that started it.
// Nothing happens when there is neither.
void write_to_console(std::string_view text, ConsoleStream stream);

}  // namespace tolva::os
