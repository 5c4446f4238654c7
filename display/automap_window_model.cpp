/*
 * Pure functions behind the automap window. They give the window's size from the map panel's side,
 * choose the title bar's text, kind and colour from the play and combat state, and paint the title
 * bar and the frame around the map.
 */
#include "display/automap_window_model.h"

#include "display/glyph_set.h"

automap_window_geometry automap_window_size(int map_frame_size) {
  // For example, a 207-pixel map gives a window 209 wide and 230 high.
  return {map_frame_size + 2, map_frame_size + 23};
}

automap_title automap_title_for(bool playing, bool combat, const char* area_name) {
  automap_title title;
  if (!playing) {
    title.kind = automap_title_kind::offline;
    title.text = "  Map  ";
    title.color = vesk_color_white;
  } else if (combat) {
    title.kind = automap_title_kind::combat;
    title.text = "Combat!";
    title.color = {255, 128, 128};
  } else {
    title.kind = automap_title_kind::area;
    title.text = area_name ? area_name : "";
    title.color = vesk_color_white;
  }
  return title;
}

void draw_automap_window(vesk_bitmap& target, const vesk_glyph_set* font,
                         const automap_title& title, const vesk_color& frame_color) {
  const int w = target.GetWidth();
  const int h = target.GetHeight();
  target.DrawFilledRectangle(1, 1, w - 2, automap_title_bottom, vesk_color_black);
  if (font) {
    int tw = 0, th = 0;
    // "Combat!" is measured whatever the title, so every title shares the same top row and the
    // same centring width.
    font->get_text_extent("Combat!", &tw, &th);
    // With th = 14 the text's top is at (20 - 14) / 2 + 1 = 4.
    const int y = (automap_title_bottom - th) / 2 + 1;
    // With w = 209 and tw = 50, x is 104 - 25 = 79.
    int x = w / 2 - tw / 2;
    if (x < 5) x = 5;
    // The area name is left-aligned, so any centred x is overridden.
    if (title.kind == automap_title_kind::area) x = 4;
    target.DrawTextTransparent(*font, title.text, x, y, title.color);
  }
  target.DrawLine(0, 0, w - 1, 0, frame_color);
  target.DrawLine(0, 0, 0, h - 1, frame_color);
  target.DrawLine(0, h - 1, w - 1, h - 1, frame_color);
  target.DrawLine(w - 1, 0, w - 1, h - 1, frame_color);
  // Row 21 is the separator between the title bar and the map at row 22.
  target.DrawLine(0, automap_map_y - 1, w - 1, automap_map_y - 1, frame_color);
  // The corner pixels are blacked out after the lines are drawn, which leaves the frame with cut
  // corners.
  target.SetPixel(0, 0, vesk_color_black);
  target.SetPixel(w - 1, 0, vesk_color_black);
  target.SetPixel(0, h - 1, vesk_color_black);
  target.SetPixel(w - 1, h - 1, vesk_color_black);
}
