// Where a remembered top-level frame may be put back: a position saved on one set of
// screens can lie off every screen of another (a monitor unplugged, a smaller display),
// and a frame there can be neither seen nor dragged back; and which corner of a frame to
// remember. Pure functions of the frame's rectangles and the screens' rectangles.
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

// The frame's own top left corner, the place a move puts it at, from the toolkit's
// reports: `outer` the frame's position and outer size, `client` its client area's place
// on the screen and size. The toolkit derives the position from the client area's place
// and the borders the window manager reported so far: read before the borders are known,
// it is the client area's place, a title bar too low. A position at the client area's
// place on a frame with borders is taken for that: the corner is then the client area's
// place less the left border (half of the width the borders add) and the top one (the
// height they add less a bottom border as wide as a side one). Otherwise the position.
layout_rect frame_corner(const layout_rect& outer, const layout_rect& client);
