// The text pane's picture as the Part primitives draw it, for checking the renderer's own
// faster paths against: the visible lines glyph by glyph through the transparent glyph
// primitive over the background, rows from the bottom up as a full repaint draws them.
#pragma once

#include <cstring>

#include "display/bitmap.h"
#include "display/glyph_set.h"
#include "display/textctrl_model.h"

namespace test_picture {

// The same picture, wherever each bitmap's ring of rows starts.
inline bool same_picture(const vesk_bitmap& a, const vesk_bitmap& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  for (int y = 0; y < a.GetHeight(); ++y)
    if (memcmp(a.pixel_at(0, y), b.pixel_at(0, y), size_t(a.stride())) != 0) return false;
  return true;
}

// A pane that follows (not top-anchored), without a selection.
inline vesk_bitmap text_pane_by_primitives(const vesk_textctrl_model& model,
                                           const vesk_glyph_set& glyphs) {
  const int width = model.get_width(), height = model.get_height();
  const int line_height = model.get_line_height();
  const uint32_t b = model.get_background();
  vesk_bitmap picture(width, height);
  picture.Clear({int(b >> 16), int(b >> 8 & 255), int(b & 255)});
  for (int row = 0; height - line_height - 1 - row * line_height > -line_height; ++row) {
    const int top = height - line_height - 1 - row * line_height;
    int x = 1;
    model.for_each_line_piece(model.get_scroll_position() - row,
                              [&](const char* text, int n, uint32_t color) {
      const vesk_color fg{int(color >> 16), int(color >> 8 & 255), int(color & 255)};
      for (int k = 0; k < n && x < width; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (const vesk_bitmap* glyph = glyphs.glyph(c & 127))
          picture.DrawTextGlyphTransparent(*glyph, x, top, fg);
        x += model.get_char_width(c);
      }
    });
  }
  return picture;
}

}  // namespace test_picture
