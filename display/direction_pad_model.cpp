/*
 * Holds the pad's button table and the pure rules for geometry and lighting that the toolkit pad
 * applies.
 */
#include "display/direction_pad_model.h"

const direction_pad_button direction_pad_buttons[direction_pad_button_count] = {
    {"NW", "nwest", 128}, {"N", "north", 1},   {"NE", "neast", 2},  {"W", "west", 64},
    {"Out", "out", 0},    {"E", "east", 4},    {"SW", "swest", 32}, {"S", "south", 16},
    {"SE", "seast", 8},   {"Up", "up", 256},   {"Down", "down", 512},
};

direction_pad_place direction_pad_button_place(int i, int x, int y) {
  if (i == 10) return {x, y, 48, 31};       // down
  if (i == 9) return {x + 49, y, 48, 31};   // up
  // An index out of range gets an all-zero place.
  if (i < 0 || i > 8) return {};
  // Index 4 (Out) lands at (x + 33, y + 66); index 8 lands at (x + 66, y + 99), and its bottom
  // edge, y + 130, is the pad's height.
  return {x + 33 * (i % 3), y + 33 * (1 + i / 3), 31, 31};
}

bool direction_pad_lit(int i, int exits_mask) {
  if (i < 0 || i >= direction_pad_button_count) return false;
  if (i == direction_pad_out) return true;
  return (exits_mask & direction_pad_buttons[i].exits_bit) != 0;
}
