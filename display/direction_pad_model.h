// The direction pad without the toolkit: its eleven buttons (label, command word and the
// exits bit that lights each), where each sits in the pad, and which buttons an exits mask
// lights. The toolkit side (display/direction_pad.h) makes a command button of each.
//
// The exits mask has ten bits: 0 north, 1 northeast, 2 east, 3 southeast, 4 south,
// 5 southwest, 6 west, 7 northwest, 8 up, 9 down.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

struct direction_pad_button {
  const char* label;
  const char* command;
  int exits_bit;  // 0 for "Out", which no exit lights and which stays lit
};

constexpr int direction_pad_button_count = 11;
constexpr int direction_pad_width = 97;
constexpr int direction_pad_height = 130;

// In the pad's order: northwest, north, northeast, west, out, east, southwest, south,
// southeast, up, down.
extern const direction_pad_button direction_pad_buttons[direction_pad_button_count];
constexpr int direction_pad_out = 4;

struct direction_pad_place {
  int x = 0, y = 0, width = 0, height = 0;
};

// Button i's place when the pad's top left corner is at (x, y): "Down" and "Up" share the
// top row (48 by 31 each), the 3 by 3 grid of 31 by 31 buttons starts 33 pixels below.
direction_pad_place direction_pad_button_place(int i, int x, int y);

// Whether button i is lit under the mask: "Out" always, the others by their bit.
bool direction_pad_lit(int i, int exits_mask);
