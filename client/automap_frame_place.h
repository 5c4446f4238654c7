// The automap's own frame (the map undocked) at the place remembered in the current
// character's record: shown there, moved onto a screen when that place lies off every
// screen (the primary screen first), and the place remembered again whenever the frame
// hides, whenever the window saves and when another character is logged in while it is
// shown. A place set while the frame is hidden holds when
// the window manager shows it (held_place, window_helpers.h).
// Layer: client (toolkit). GUI thread only.
#pragma once

#include <string>

class held_place;
class vesk_automap_frame;

// Shows or hides the frame, whose place `held` keeps and `character` names the character
// of; nothing without a frame. A frame already shown stays where it is while the character
// is the same; for another character, the place it stands at is remembered in the record
// of the one before and it moves to the current character's place.
void show_automap_frame(vesk_automap_frame* frame, held_place& held, std::string& character,
                        bool shown);
// The place of the frame, while shown, into the current record.
void store_automap_frame_position(vesk_automap_frame* frame);
