// vesk_glyph_set: the table of pre-rendered glyph bitmaps that the text primitives of
// vesk_bitmap draw from, indexed by character code. Only codes 32 to 126 ever hold a glyph;
// a glyph is the character drawn white on black, as wide as its advance and as high as
// the font's line.
// Layer: display model (no toolkit). The glyph font (display/glyph_font.h) fills the table
// from the toolkit's rasteriser; tests fill it by hand. GUI thread only.
#pragma once

#include <memory>

#include "display/bitmap.h"

class vesk_glyph_set {
public:
  vesk_glyph_set() = default;
  vesk_glyph_set(const vesk_glyph_set&) = delete;
  vesk_glyph_set& operator=(const vesk_glyph_set&) = delete;

  // Width and height of the glyph of a code in 32..126; 0 and 0 otherwise. Null outputs
  // are skipped. Returns the height.
  int get_glyph_size(int code, int* width, int* height) const;
  // Sum of the widths of the glyphs that exist for the text's bytes (each taken AND 127)
  // and the height of the last of them; 0 by 0 when there is none. Nothing is written for
  // a null text.
  void get_text_extent(const char* text, int* width, int* height) const;

  std::unique_ptr<vesk_bitmap> glyphs[128];
};
