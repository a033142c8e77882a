// What the process does with the Setup state once the window has gone.
#pragma once

#include <optional>

#include "ui/core/setup_state.hpp"
#include "ui/core/worker.hpp"

namespace tolva::ui {

// Sets the cancel flag, waits for a running worker however long it takes,
// then starts the clean-up copy if an uninstall left a removal hand-over.
// When the copy can't be started, the uninstall's registration is put back
// on the install, which is still whole. Returns how the worker it waited for
// ended, if there was one.
std::optional<WorkerOutcome> wind_down_state(SetupState& state);

// The clean-up copy on the install folder, when an uninstall left a removal
// hand-over; nothing otherwise. A copy that can't be started puts the
// registration back, as above.
void start_cleanup_copy(SetupState& state);

}  // namespace tolva::ui
