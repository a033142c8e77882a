// COM and registry failures as the user reads them: the system's message for
// an HRESULT.
#pragma once

#include "os/error.hpp"

namespace tolva::os {

// The HRESULT as the code, with the system's message for it. Some systems
// know only the plain Win32 message for an HRESULT of the Win32 facility; that
// message is the same text, so it stands in.
OsError error_from_hresult(long hresult);

}  // namespace tolva::os
