// Where the map's own frame may be put back: a place saved on one set of screens can lie off
// every screen of another (a monitor unplugged, a smaller display), and one the player left
// with the frame pushed nearly off the screen may show nothing of the map. A pure function
// of the frame's rectangle, its client area's (the map) and the screens' work areas.
// Layer: client, toolkit-free.
#pragma once

#include <vector>

#include "client/main_layout.h"

// The piece of the map that must show on one screen for the frame to stay where it was
// left: enough to see the map and to take hold of it.
constexpr int map_visible_width = 32;
constexpr int map_visible_height = 16;

// The frame's rectangle, kept when a piece of its client area at least map_visible_width by
// map_visible_height (all of a smaller one) lies on one screen. Else the frame is moved
// wholly onto a screen by as little as it takes: the screen holding most of the frame, or
// with none, the nearest one, the one listed first among equals (the caller lists the
// primary one first); a frame larger than the screen keeps its top left corner on it.
// Without screens it is kept.
layout_rect keep_frame_on_screen(const layout_rect& frame, const layout_rect& client,
                                 const std::vector<layout_rect>& screens);
