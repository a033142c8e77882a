// The window's accessibility model served to Microsoft Active Accessibility:
// the client area answers WM_GETOBJECT with an IAccessible whose children are
// the controls the last frame described (ui/access_model.hpp). Screen readers
// read names, roles, states, values and places from it and press, check or
// type through it; the requests reach the controls in the next frame.
#pragma once

#include <windows.h>

#include "ui/access/access_announcer.hpp"

namespace tolva::ui {

class WindowAccessible;

// Created with the window, released with it.
WindowAccessible* new_window_accessible(HWND window, const float* scale);
void release_window_accessible(WindowAccessible* accessible);

// The answer to WM_GETOBJECT for OBJID_CLIENT.
LRESULT answer_get_object(WindowAccessible* accessible, WPARAM w);

// After each frame: tells listening clients what changed (focus, structure,
// a new screen's heading, the progress at every tenth).
void announce_changes(WindowAccessible* accessible, const AccessChanges& changes);

}  // namespace tolva::ui
