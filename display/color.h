// Colours of the software drawing: three ints, each 0..255, and the standard colours.
// Layer: display model (no toolkit). The standard colours are constants, usable at any time.
#pragma once

struct vesk_color {
  int red;
  int green;
  int blue;
};

inline bool operator==(const vesk_color& a, const vesk_color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator!=(const vesk_color& a, const vesk_color& b) { return !(a == b); }

extern const vesk_color vesk_color_red;
extern const vesk_color vesk_color_yellow;
extern const vesk_color vesk_color_green;
extern const vesk_color vesk_color_cyan;
extern const vesk_color vesk_color_blue;
extern const vesk_color vesk_color_magenta;
extern const vesk_color vesk_color_black;
extern const vesk_color vesk_color_grey64;
extern const vesk_color vesk_color_grey128;
extern const vesk_color vesk_color_grey192;
extern const vesk_color vesk_color_white;
