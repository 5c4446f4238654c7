// What the X server reported with the key being handled, which the toolkit's key event
// leaves out: the whole modifier state (the toolkit gives AltGr, the level-three shift,
// as Ctrl and Alt together) and what the key gives at its first two levels in the group
// the key was struck in (the toolkit names a key by its first level only).
// Layer: display (toolkit). GUI thread only; read in a key handler.
#pragma once

struct key_event_state {
  bool known = false;             // false: not read from a key event of the X server
  unsigned modifiers = 0;         // the X core protocol's modifier state mask
  long unshifted_keysym = 0;      // the key's X keysym at its first level, 0 for none
  long shifted_keysym = 0;        // at its second (Shift) level, 0 for none
};

// The state of the key event now being handled, when it is the key with this hardware
// code (the toolkit's raw key flags); not known otherwise (an event made by the program).
key_event_state current_key_event_state(int hardware_code);
