#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolva::os {

// The value of an environment variable in UTF-8; nullopt when it is unset.
std::optional<std::string> environment_variable(std::string_view name);

// Sets or (with nullopt) removes a variable of this process, in the C
// runtime's copy as well.
void set_environment_variable(std::string_view name, const std::optional<std::string>& value);

}  // namespace tolva::os
