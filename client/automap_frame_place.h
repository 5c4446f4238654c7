// The automap's own frame (the map undocked) at the place remembered in the current
// character's record: shown there, moved onto a screen when that place lies off every
// screen (the primary screen first), and the place remembered again whenever the frame
// hides and whenever the window saves. A place set while the frame is hidden holds when
// the window manager shows it (held_place, window_helpers.h).
// Layer: client (toolkit). GUI thread only.
#pragma once

class held_place;
class vesk_automap_frame;

// Shows or hides the frame, whose place `held` keeps; nothing without a frame or when it
// already is so.
void show_automap_frame(vesk_automap_frame* frame, held_place& held, bool shown);
// The place of the frame, while shown, into the current record.
void store_automap_frame_position(vesk_automap_frame* frame);
