// Where a remembered top-level frame may be put back: a position saved on one set of
// screens can lie off every screen of another (a monitor unplugged, a smaller display),
// and a frame there can be neither seen nor dragged back. A pure function of the frame's
// rectangle and the screens' rectangles.
// Layer: client, toolkit-free.
#pragma once

#include <vector>

#include "client/main_layout.h"

// Part of a frame that must lie on one screen for the player to reach its title bar.
constexpr int frame_reachable_width = 32;
constexpr int frame_reachable_height = 16;

// The frame's rectangle, kept when at least the reachable part of it (or all of a
// smaller frame) lies on one screen; else moved onto the first screen (the caller lists
// the primary one first) by as little as it takes, its top left corner kept on that
// screen when the frame is larger. Without screens it is kept.
layout_rect keep_frame_on_screen(const layout_rect& frame, const std::vector<layout_rect>& screens);

