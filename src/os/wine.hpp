// Whether this Windows program runs under Wine, for tests that meet the known
// gaps of Wine (shell-link property stores, some known folders).
#pragma once

#include <optional>
#include <string>

namespace tolva::os {

// Wine's version text under Wine; nullopt on Windows itself and on Linux.
std::optional<std::string> wine_version();

}  // namespace tolva::os
