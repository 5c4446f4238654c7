// The automap window without the toolkit: its size around the map panel, what its title
// bar says (and where, and in which colour), and the picture of the title bar and the thin
// frame that surround the map. The toolkit window (display/automap_window.h) only paints
// it and keeps the map panel inside.
//
// Geometry, with F the map panel's side (the renderer's frame_size): the window is F + 2
// wide and F + 23 high; rows 1 to 20 hold the title, row 21 is a separator line, the map
// sits at (1, 22) with size F by F; columns 0 and F + 1 and row F + 22 carry the frame.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include "display/bitmap.h"

class vesk_glyph_set;

constexpr int automap_title_bottom = 20;  // last row of the title bar
constexpr int automap_map_x = 1;
constexpr int automap_map_y = 22;

struct automap_window_geometry {
  int width = 0, height = 0;
};
automap_window_geometry automap_window_size(int map_frame_size);

// The three things the title bar can say: "  Map  " while not playing, "Combat!" while a
// fight runs, else the area's name.
enum class automap_title_kind { offline, combat, area };

struct automap_title {
  automap_title_kind kind = automap_title_kind::offline;
  const char* text = "";  // points into the area name for the area kind
  vesk_color color;
};

// area_name may be null (read as empty).
automap_title automap_title_for(bool playing, bool combat, const char* area_name);

// Paints the title bar and the frame of a window that fills the target: a black title bar
// (1, 1)-(w - 2, 20), the title drawn transparent ("  Map  " and "Combat!" centred by the
// width of "Combat!" but at least at x 5, the area name at x 4; the text's top at
// (20 - height) / 2 + 1), the frame lines and the separator in frame_color, and black
// corner pixels. The map's area is left as it is. Without a font no text is drawn.
void draw_automap_window(vesk_bitmap& target, const vesk_glyph_set* font,
                         const automap_title& title, const vesk_color& frame_color);
