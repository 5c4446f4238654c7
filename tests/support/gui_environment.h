// The toolkit for gui test programs: a wxApp initialised on the test's display with an
// active event loop, set up once before the first test case runs. Built with
// QUENDRIS_GUI_PRIVATE_DISPLAY defined, the toolkit opens on an Xvfb display of the
// program's own, started first (for programs that press keys); with
// QUENDRIS_GUI_WINDOW_MANAGER defined too, openbox manages that display's windows, or
// another window manager a case asks for.
#pragma once

#include <functional>

#include "tests/support/private_display.h"

namespace gui_test {

// Handles pending toolkit events until done() holds or the time runs out; returns done().
bool pump_events_until(const std::function<bool()>& done, int milliseconds = 5000);

// The name of the X display the toolkit opened, for key presses and tools of a test (each
// case starts with the environment of the program's start, which may name another).
const char* display_name();

// For programs built with QUENDRIS_GUI_WINDOW_MANAGER: ends the window manager on the
// program's display and starts one of the kind in its place (none: no manager at all),
// unless that kind runs already; openbox comes back when the case ends. Windows shown
// already stay shown, managed by the new one. Whether the kind asked for runs.
bool use_window_manager(test_support::manager_kind kind);

// Makes main_font a 10-point fixed-width font unless it is set already.
void use_test_main_font();

// What the buttons draw with, unless set already: status_font 8 and ui_font 6 points
// fixed-width, and the first button theme.
void use_test_button_look();

}  // namespace gui_test
