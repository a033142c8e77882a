/*
 * Answers nullopt, as this build is no Windows program.
 */
#include "os/wine.hpp"

namespace tolva::os {

std::optional<std::string> wine_version() { return std::nullopt; }

}  // namespace tolva::os
