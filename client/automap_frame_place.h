// The automap's own frame (the map undocked) at the place remembered for each character:
// shown at the current character's place (with none, over the main window's client area),
// moved wholly onto a screen when the map would not show there (frame_placement.h),
// and the place it stands at remembered for the character it was shown for whenever it
// hides, whenever the window saves and when another character is logged in. The place is
// its client area's corner, read from the X server, and the frame comes back with its
// client area there under any window manager (kept_place.h).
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

  // Shows the frame with a client area of the given size, at the current character's
  // place, or, with none remembered, over the main window's client area, its corner at the
  // area's (below the menu bar). A frame already shown stays where it is while the
  // character is the same; for another character, the place it stands at is remembered
  // for the one before and it moves to the current character's place, when one is
  // remembered.
  void show(const wxSize& client);
  // The main window was mapped by the X server and laid out: a frame shown before that at
  // no place kept, over its client area, moves over it again (the window manager, if any,
  // placed the main window only now).
  void parent_mapped();
  // Hides the frame, its place remembered for the character it was shown for.
  void hide();
  // The place of the frame's client area, while shown, into the record of the character it
  // stands for.
  void store();

private:
  // The current character's place, when one is remembered; whether one is.
  bool move_to_remembered_place();
  // Over the main window's client area, the frame's corner at the area's.
  void move_over_parent();

  vesk_automap_frame& frame;
  kept_place held;
  std::string character;  // whose place the frame was shown at
  bool over_parent = false;    // shown at no place kept before the main window was mapped
  bool parent_placed = false;  // the main window was mapped
};
