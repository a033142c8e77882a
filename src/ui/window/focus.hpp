// Keyboard focus across the window's own controls: Tab and Shift+Tab move it
// in drawing order, a click gives it, Enter and Space activate the focused
// control. The toolkit's own navigation is left off so no key acts twice.
#pragma once

#include <imgui.h>

namespace tolva::ui {

// Called once a frame before the controls and once after them. screen names
// the screen drawn: when it differs from the last frame's, the screen has
// just opened and its default button takes focus.
void begin_focus_frame(int screen = 0);
void end_focus_frame();

// The screen's default button: it takes focus when the screen opens, and
// Enter presses it while nothing else has focus. Called as it is drawn.
void mark_default(ImGuiID id);
bool activated_as_default(ImGuiID id);

// Escape pressed this frame: the screen's button that closes or keeps
// things as they are takes it.
bool escape_pressed();

// Registers a focusable control of this frame; true while it has focus.
bool take_part_in_focus(ImGuiID id);
void give_focus(ImGuiID id);
// Moves focus as Tab does (a field starts taking keys); for assistive
// technology, between frames.
void move_focus(ImGuiID id);
bool has_focus(ImGuiID id);

// True in the frame in which it gained focus by the keyboard.
bool focus_just_arrived(ImGuiID id);

// Enter or Space pressed this frame while the control has focus.
bool activated_by_keyboard(ImGuiID id);

}  // namespace tolva::ui
