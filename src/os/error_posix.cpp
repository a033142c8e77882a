/*
 * Builds errors from errno values, with strerror supplying the text. last_error has to come
 * straight after the failed call, before another one changes errno.
 */
#include <cerrno>
#include <cstring>

#include "os/error.hpp"

namespace tolva::os {

OsError error_from_code(std::uint32_t code) {
  return OsError{code, std::strerror(static_cast<int>(code))};
}

OsError last_error() { return error_from_code(static_cast<std::uint32_t>(errno)); }

OsError invalid_name_error() { return error_from_code(EINVAL); }

OsError no_room_error() { return error_from_code(ENOSPC); }

bool is_no_room(const OsError& error) { return error.code == ENOSPC || error.code == EDQUOT; }

}  // namespace tolva::os
