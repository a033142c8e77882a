#include <cerrno>
#include <cstring>

#include "os/error.hpp"

namespace tolva::os {

OsError error_from_code(std::uint32_t code) {
  return OsError{code, std::strerror(static_cast<int>(code))};
}

OsError last_error() { return error_from_code(static_cast<std::uint32_t>(errno)); }

OsError no_room_error() { return error_from_code(ENOSPC); }

bool names_no_room(std::string_view line) {
  for (const int code : {ENOSPC, EDQUOT}) {
    if (line.find("(os error " + std::to_string(code) + ")") != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace tolva::os
