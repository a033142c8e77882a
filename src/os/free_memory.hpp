// Giving the C library's freed memory back to the system at a point where a
// phase's temporary memory has just gone and a long phase begins.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tolva::os {

// glibc keeps freed memory between live blocks resident until told. The
// Windows program's private bytes show no such growth, so there this does
// nothing.
inline void give_back_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tolva::os
