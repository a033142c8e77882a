/*
 * Gives an empty list on POSIX: no machine-added roots are reported.
 */
#include "os/machine_roots.hpp"

namespace tolva::os {

std::vector<std::string> machine_added_roots() { return {}; }

}  // namespace tolva::os
