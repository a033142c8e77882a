// Starting Tolva once Setup has put it in place.
#pragma once

#include <expected>
#include <string>

#include "text/failure.hpp"

namespace tolva::install {

// Starts the root executable (which, as the launcher, starts the current
// build) and does not wait for it.
std::expected<void, text::Message> launch_installed_app(const std::string& install_folder);

}  // namespace tolva::install
