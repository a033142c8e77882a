// The toolkit's context as both window shells set it up.
#pragma once

namespace tolva::ui {

// No settings or log file on disk (Setup keeps none); the window's look and
// the system's light or dark theme applied.
void create_toolkit_context();

// Reads the system's app theme again; the next frame recolours.
void follow_system_theme();

}  // namespace tolva::ui
