// The line under a failure's message that says what to do next, chosen by
// the kind of failure the run noted.
#pragma once

#include <string>

#include "install/run_context.hpp"

namespace tolva::ui {

// Empty for a failure with nothing to advise beyond its message.
std::string failure_advice(const install::FailureFacts& facts);

}  // namespace tolva::ui
