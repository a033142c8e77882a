// The process from its command line to its exit code.
#pragma once

#include <expected>
#include <string>

#include "ui/core/setup_state.hpp"

namespace tolva::ui {

inline constexpr std::string_view kSeeHelp = "Setup --help lists its options.";
inline constexpr std::string_view kSetupVersion = "0.1.0";

// Chooses the behaviour and runs it; the window modes open the window and
// install from base_url.
int run_setup(int argc, char** argv, std::string base_url);

// After the window's loop: the Setup state's part, then the message box when
// the window never opened. Returns the exit code.
int wind_down(SetupState& state, const std::expected<void, std::string>& window_result);

}  // namespace tolva::ui
