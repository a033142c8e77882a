// Counts the bytes that operator new hands out in the program that links
// allocation_counter.cpp, which replaces it: what is live, and the most that
// was live at once since the last reset. Memory goals are checked on these
// counts, which no machine's speed or load changes.
#pragma once

#include <cstddef>

namespace tolva::testing {

// False in a build whose sanitizer brings its own operator new.
bool counting_allocations();
std::size_t live_allocated_bytes();
std::size_t peak_allocated_bytes();
// The peak starts again from what is live now.
void reset_allocation_peak();

}  // namespace tolva::testing
