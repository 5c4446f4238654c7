// The function-key bar and the hint-button column without the toolkit: what the server's
// button tags ("bf1".."bf8", "b1".."b12") ask for, where the buttons go, how a function-key
// label wraps into two lines, and how a function-key button draws its pictures. The
// toolkit side (display/button_bars.h) applies these.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include <string>

#include "display/bitmap.h"
#include "display/button_model.h"
#include "display/color_themes.h"

class vesk_glyph_set;

struct vesk_button_place {
  int x = 0, y = 0, width = 0, height = 0;
};

// ---- the function-key bar ----

constexpr int fkey_button_count = 8;

// What a "bf" tag asks of the bar.
struct fkey_tag {
  enum kind_t { set, clear, ignore, bogus } kind = ignore;
  int number = 0;     // the digits after "bf" (0 without any)
  std::string label;  // for set: the data's first non-empty line
};

// "bf" and N: 1..8 set or clear their button, 9..12 are ignored silently, any other N is
// bogus. Line feeds before the label are skipped; nothing left clears the button.
fkey_tag parse_fkey_tag(const char* tag, const char* data);

// The bar's width at a height: 8 * height - 10.
int fkey_bar_width(int height);
// Button index (0..7) of a bar at x, y of the height: a square of side height - 5 (1 below
// a height of 6), 3 pixels in and 3 pixels apart.
vesk_button_place fkey_button_place(int index, int x, int y, int height);

struct fkey_label_lines {
  std::string line1, line2;
};

// The label wrapped into two lines for a button of the width, fitting measured in the font
// (what fits into width - 2 pixels). A first word too long for line 1 is cut there and line
// 2 starts at the second word; otherwise line 1 breaks before the blanks ahead of the
// first word that does not fit. Line 2 is cut to what fits, and a space among its last
// three characters (not its first) ends it, dropping a short fragment or trailing blanks.
// Tabs and line feeds show as spaces.
fkey_label_lines wrap_fkey_label(const vesk_glyph_set& font, const std::string& label,
                                 int width);

// How a function-key button draws one picture: colour indexes of the button theme, frame -1
// for none; the label lines show only in the active look.
vesk_text_button_look fkey_button_look(vesk_button_picture picture, bool active);

// One function-key picture: fill and bevel, the frame, the caption ("F3") white at 2,2 in
// the caption font, then (when lines is set) the two label lines at x 2 below it.
void render_fkey_picture(vesk_bitmap& target, const vesk_text_button_look& look,
                         const vesk_button_theme& theme, const vesk_glyph_set& caption_font,
                         const vesk_glyph_set& label_font, const char* caption,
                         const fkey_label_lines* lines);

// ---- the hint buttons ----

constexpr int hint_button_count = 12;
constexpr int hint_column_width = 97;
constexpr int hint_button_height = 26;

// What a "b" tag asks of the column.
struct hint_tag {
  enum kind_t { set, ignore, bogus } kind = ignore;
  int number = 0;       // the digits after "b"
  std::string label;    // the data's first line
  std::string command;  // everything after the first line feed; empty empties the button
};

// "b" and N: N outside 1..12 is bogus; digits followed by "t" are ignored.
hint_tag parse_hint_tag(const char* tag, const char* data);

// Places the buttons in use (index 0..11) from the column's x, y: 33 pixels apart, each
// run of consecutive buttons 16 pixels below the previous one; a button not in use gets a
// zero place.
void place_hint_buttons(const bool in_use[hint_button_count], int x, int y,
                        vesk_button_place places[hint_button_count]);
