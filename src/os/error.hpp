// Operating-system errors as the user reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolva::os {

struct OsError {
  std::uint32_t code = 0;  // Win32 error code, or errno elsewhere
  std::string message;     // the system's own text

  // "<message> (os error N)"; a write that took no bytes reads "write zero".
  std::string text() const;
};

// The error of the last failed system call on this thread.
OsError last_error();
OsError error_from_code(std::uint32_t code);

// A path or name the system would not take: text that is not valid Unicode,
// or a name where only a plain one may stand.
OsError invalid_name_error();

// A write that accepted no bytes: the system reports no error for it.
OsError write_zero_error();

// The system's own "disk full" error, for room found missing before a write.
OsError no_room_error();

// Whether the error is the system's "disk full" (or a quota's, which is a
// full disk for this user).
bool is_no_room(const OsError& error);

// A name that Setup opens as a file but that is something else: a folder, a
// link, a pipe, a device.
OsError not_a_file_error();

}  // namespace tolva::os
