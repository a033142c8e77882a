// The description text of the install progress screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "list/release_pointer.hpp"
#include "ui/core/setup_state.hpp"

namespace tolva::ui {

// The version as the label shows it; a 0.0.0 build also names its id.
std::string version_label(const list::LiveBuild& live);

// "Downloading Tolva 1.2.3 — 12.3 of 400.0 MB" once a download has started,
// "Asking <server> for the newest Tolva…" before.
std::string progress_label(const SetupState& state, std::string_view server_name);

// "Tolva 1.2.3, 86.3 MB to download": the release found before the button
// was pressed, as the welcome screen shows it.
std::string early_release_label(const list::LiveBuild& live, std::uint64_t total_size);

}  // namespace tolva::ui
