// The automap's own frame (the map undocked) at the place remembered for each character:
// shown at the current character's place, moved onto a screen when that place lies off
// every screen (the primary screen first), and the place it stands at remembered for the
// character it was shown for whenever it hides, whenever the window saves and when
// another character is logged in. The place is its client area's corner, read from the X
// server, and the frame comes back with its client area there under any window manager
// (kept_place.h).
// Layer: client (toolkit). GUI thread only.
#pragma once

#include <wx/gdicmn.h>

#include <string>

#include "client/kept_place.h"

class vesk_automap_frame;

class automap_frame_place {
public:
  // Made with the frame (hidden); lives as long as it.
  explicit automap_frame_place(vesk_automap_frame& frame);
  automap_frame_place(const automap_frame_place&) = delete;
  automap_frame_place& operator=(const automap_frame_place&) = delete;

  // Shows the frame with a client area of the given size. A frame already shown stays
  // where it is while the character is the same; for another character, the place it
  // stands at is remembered for the one before and it moves to the current character's
  // place.
  void show(const wxSize& client);
  // Hides the frame, its place remembered for the character it was shown for.
  void hide();
  // The place of the frame's client area, while shown, into the record of the character it
  // stands for.
  void store();

private:
  // The current character's place, when one is remembered.
  void move_to_remembered_place();

  vesk_automap_frame& frame;
  kept_place held;
  std::string character;  // whose place the frame was shown at
};
