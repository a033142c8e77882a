/*
 * Writes the text to standard output or error, continuing after short writes and dropping the rest
 * at the first failed one.
 */
#include <unistd.h>

#include "os/console.hpp"

namespace tolva::os {

void write_to_console(std::string_view text, ConsoleStream stream) {
  const int fd = stream == ConsoleStream::Error ? STDERR_FILENO : STDOUT_FILENO;
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace tolva::os
