// vesk_glyph_set: the table of pre-rendered glyph bitmaps that the text primitives of
// vesk_bitmap draw from, indexed by character code. Only codes 32 to 126 ever hold a glyph;
// a glyph is the character drawn white on black, as wide as its advance and as high as
// the font's line.
// Beside each glyph the set keeps its coverage (vesk_glyph_coverage): the glyph's pixels
// whose coverage is not 0, made once when the glyph is stored, so that the text pane can
// blend a glyph without visiting its empty pixels. Glyphs are therefore stored whole, with
// set_glyph, and read through glyph(); a stored glyph is never changed in place.
// Layer: display model (no toolkit). The glyph font (display/glyph_font.h) fills the table
// from the toolkit's rasteriser; tests fill it by hand. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/bitmap.h"

// The non-zero coverage of one glyph, row by row.
class vesk_glyph_coverage {
public:
  explicit vesk_glyph_coverage(const vesk_bitmap& glyph);

  int width() const { return glyph_width; }
  int height() const { return glyph_height; }
  // The same pixels as vesk_bitmap::DrawTextGlyphTransparent of the glyph at x and the
  // picture row of rows[0]: rows holds the addresses of the height() picture rows the glyph
  // covers (vesk_bitmap::row_addresses), and x .. x + width() - 1 lies inside the bitmap.
  // With ink and solid, a glyph row r whose picture is known to hold the background from x
  // on (ink[r] <= x) takes its pixels from solid instead of blending: solid[v] is what
  // coverage v gives over the background (make_solid).
  void blend(unsigned char* const* rows, int x, const vesk_color& foreground,
             const int* ink = nullptr, const uint32_t* solid = nullptr) const;
  // The pixel words of the foreground blended over the background (alpha 255, as the fills
  // write it) at every coverage.
  static void make_solid(const vesk_color& foreground, const vesk_color& background,
                         uint32_t solid[256]);

private:
  struct covered {
    uint16_t x;
    uint16_t v;  // 1..255
  };
  int glyph_width = 0, glyph_height = 0;
  std::vector<uint32_t> row_end;  // per row, the end of its pixels in covered_pixels
  std::vector<covered> covered_pixels;
};

class vesk_glyph_set {
public:
  vesk_glyph_set() = default;
  vesk_glyph_set(const vesk_glyph_set&) = delete;
  vesk_glyph_set& operator=(const vesk_glyph_set&) = delete;

  // The glyph of a code (0..127), null when it has none.
  const vesk_bitmap* glyph(int code) const { return entry(code).bitmap.get(); }
  // Its coverage, null when it has no glyph.
  const vesk_glyph_coverage* coverage(int code) const { return entry(code).coverage.get(); }
  // Stores (or, with null, removes) the glyph of a code in 32..126; other codes are left
  // without a glyph.
  void set_glyph(int code, std::unique_ptr<vesk_bitmap> glyph);
  // The tallest glyph's height, 0 without glyphs.
  int max_glyph_height() const { return tallest; }

  // Width and height of the glyph of a code in 32..126; 0 and 0 otherwise. Null outputs
  // are skipped. Returns the height.
  int get_glyph_size(int code, int* width, int* height) const;
  // Sum of the widths of the glyphs that exist for the text's bytes (each taken AND 127)
  // and the height of the last of them; 0 by 0 when there is none. Nothing is written for
  // a null text.
  void get_text_extent(const char* text, int* width, int* height) const;

private:
  struct glyph_entry {
    std::unique_ptr<vesk_bitmap> bitmap;
    std::unique_ptr<vesk_glyph_coverage> coverage;
  };
  const glyph_entry& entry(int code) const { return table[code & 127]; }

  glyph_entry table[128];
  int tallest = 0;
};
