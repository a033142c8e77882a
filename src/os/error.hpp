// Operating-system errors as the user reads them.
#pragma once

#include <cstdint>
#include <string>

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

// A write that accepted no bytes: the system reports no error for it.
OsError write_zero_error();

}  // namespace tolva::os
