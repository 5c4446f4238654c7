// The main window's background: the six patterns drawn into a bitmap in the colours of a
// background theme, the bitmap's size rule, and the placement of the logo with the web
// address in the corner the current layout leaves free.
// Layer: display model (no toolkit). GUI thread only (one private random generator).
//
// Every pattern is a pure function of the style, the theme and the bitmap's size: the
// generator is put back to its fixed start for every row, so a style drawn twice gives the
// same bytes.
#pragma once

#include "display/bitmap.h"
#include "display/color_themes.h"

// Background styles (the configuration's "theme_bg_setting"); values above 5 draw Maze2.
enum : int {
  vesk_background_none = 0,
  vesk_background_solid = 1,
  vesk_background_maze1 = 2,
  vesk_background_maze2 = 3,
  vesk_background_bubbles = 4,
  vesk_background_maze3 = 5,
};

// Draws the style over the whole bitmap with the theme's colours (lightest first).
void draw_background(vesk_bitmap& bitmap, int style, const vesk_background_theme& theme);

// One side of a new background bitmap: the smallest multiple of 256 above the client's side,
// never smaller than the old bitmap's side (-1 or 0 when there is none).
int background_side(int client_side, int old_side);

struct vesk_logo_placement {
  int logo_x = 0, logo_y = 0;        // the logo image's top-left corner
  int address_x = 0, address_y = 0;  // the web address text's top-left corner
  int rect_x = 0, rect_y = 0, rect_width = 0, rect_height = 0;  // the clickable area
};

// Where the logo (logo_width x logo_height) and the address text (text_width x text_height)
// go in a client area of client_width x client_height: top-left in layout 2, bottom-left in
// layout 1, bottom-right in layout 0 (and any other layout).
vesk_logo_placement place_logo(int layout, int client_width, int client_height, int logo_width,
                               int logo_height, int text_width, int text_height);

// True when (x, y) lies strictly inside the placement's area: a point on its edge misses.
bool logo_hit(const vesk_logo_placement& placement, int x, int y);
