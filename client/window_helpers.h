// Placement helpers for top-level windows, and a layout tracing aid. Toolkit side.
#pragma once

class wxWindow;

// Moves the window, keeping its size, to the centre of the display that holds it. A display
// reporting a size below 1 is taken as 640 wide or 480 high, with a log line.
void wx_center_window(wxWindow* window);

// Layout tracing on standard output: "<label> - start    x,    y" for end 0 and
// "<label> - end      x,    y" for end 1, indented by the depth, which grows by three after
// each start and shrinks by three after each end. A depth below 0 is logged and reset to 0.
void resize_debug_function(const char* label, int end, int x, int y);
// The trace's current indentation; 0 at start.
extern int resize_debug_depth;
