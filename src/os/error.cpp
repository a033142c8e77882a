#include "os/error.hpp"

namespace tolva::os {

// Errors of Setup's own making carry no system code.
std::string OsError::text() const {
  if (code == 0 && !message.empty()) return message;
  return message + " (os error " + std::to_string(code) + ")";
}

OsError write_zero_error() { return OsError{0, "write zero"}; }

OsError not_a_file_error() { return OsError{0, "not a regular file"}; }

}  // namespace tolva::os
