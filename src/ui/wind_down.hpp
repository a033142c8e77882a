// What the process does with the Setup state once the window has gone.
#pragma once

#include <optional>

#include "ui/setup_state.hpp"
#include "ui/worker.hpp"

namespace tolva::ui {

// Sets the cancel flag, waits for a running worker however long it takes,
// then starts the clean-up copy if an uninstall left a removal hand-over.
// A clean-up copy that can't be started is ignored. Returns how the worker
// it waited for ended, if there was one.
std::optional<WorkerOutcome> wind_down_state(SetupState& state);

// The clean-up copy on the install folder, when an uninstall left a removal
// hand-over; nothing otherwise.
void start_cleanup_copy(SetupState& state);

}  // namespace tolva::ui
