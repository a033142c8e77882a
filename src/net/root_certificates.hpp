#pragma once

#include <string_view>

namespace tolva::net {

// The PEM roots every server certificate is checked against: Mozilla's set as
// Debian ships it, built into the program (plus the test root of a test build).
std::string_view root_certificates();

}  // namespace tolva::net
