// The automap's own frame (the map undocked) at the place remembered in the current
// character's record: shown there, moved onto a screen when that place lies off every
// screen (the primary screen first), and the place remembered again whenever the frame
// hides and whenever the window saves.
// Layer: client (toolkit). GUI thread only.
#pragma once

class vesk_automap_frame;

// Shows or hides the frame; nothing without a frame or when it already is so.
void show_automap_frame(vesk_automap_frame* frame, bool shown);
// The place of the frame, while shown, into the current record.
void store_automap_frame_position(vesk_automap_frame* frame);
