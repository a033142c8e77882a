#include "os/error.hpp"

namespace tolva::os {

std::string OsError::text() const {
  if (code == 0 && message == "write zero") return message;
  return message + " (os error " + std::to_string(code) + ")";
}

OsError write_zero_error() { return OsError{0, "write zero"}; }

}  // namespace tolva::os
