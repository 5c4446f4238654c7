// What the X server reported with the key being handled, which the toolkit's key event
// leaves out: the whole modifier state (the toolkit gives AltGr, the level-three shift,
// as Ctrl and Alt together), and the name the X keyboard gives the key's place (the
// toolkit names a key only by what the layout types on it).
// Layer: display (toolkit). GUI thread only; read in a key handler.
#pragma once

struct key_event_state {
  bool known = false;             // false: not read from a key event of the X server
  unsigned modifiers = 0;         // the X core protocol's modifier state mask
};

// The state of the key event now being handled, when it is the key with this hardware
// code (the toolkit's raw key flags); not known otherwise (an event made by the program).
key_event_state current_key_event_state(int hardware_code);

// The X keyboard's name of the place of the key with this hardware code ("AE01" to "AE10"
// the row of digits from left to right, "AC01" the first letter key of the home row),
// whatever layout is in use: written into name (at least 5 bytes) with its NUL. Asks the
// X server, so it is read only for a key that needs it. False, with name empty, when the
// key has no name or the names cannot be read.
bool key_place_name(int hardware_code, char* name);
