// vesk_bitmap: a 32-bit picture (four bytes per pixel, rows top to bottom) with the software
// drawing primitives every panel paints with, and the two frame helpers. A pixel is one
// native 32-bit word 0xAARRGGBB, the layout of the screen's image surfaces, so a panel's
// pixels reach the screen without being converted (display/toolkit_bitmap.h); red_byte and
// the other offsets say where each channel lies inside the four bytes.
// Layer: display model (no toolkit). GUI thread only.
//
// Coordinates run x right and y down from the top-left pixel. Whatever falls outside the
// bitmap is clipped: no primitive writes outside the buffer, whatever coordinates, radius
// or sizes it is given. "Filling" a pixel writes its colour and alpha 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/color.h"

class vesk_glyph_set;

class vesk_bitmap {
public:
  // Largest width and height; larger (and negative) sizes are clamped.
  static constexpr int max_dimension = 16384;
  // The polygon accepts this many points at most.
  static constexpr int max_polygon_points = 1000;

  // Byte offsets of the channels inside a pixel.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  static constexpr int alpha_byte = 0, red_byte = 1, green_byte = 2, blue_byte = 3;
#else
  static constexpr int blue_byte = 0, green_byte = 1, red_byte = 2, alpha_byte = 3;
#endif

  vesk_bitmap();                       // 16 by 16
  vesk_bitmap(int width, int height);  // alpha 255 everywhere, colour undefined until drawn

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int stride() const { return width * 4; }  // bytes per row
  // The pixel buffer, null when the bitmap has no pixels (a side of 0). Its rows are the
  // picture's rows turned by row_origin (below).
  unsigned char* pixels() { return data.empty() ? nullptr : data.data(); }
  const unsigned char* pixels() const { return data.empty() ? nullptr : data.data(); }
  // Address of one pixel of the picture; the caller keeps x and y inside the bitmap.
  unsigned char* pixel_at(int x, int y) {
    return data.data() + (size_t(buffer_row(y)) * width + x) * 4;
  }
  const unsigned char* pixel_at(int x, int y) const {
    return data.data() + (size_t(buffer_row(y)) * width + x) * 4;
  }

  // The rows form a ring, so that a picture can move up without moving its pixels: picture
  // row y lies in buffer row (y + row_origin()) mod height. Every primitive, pixel_at and
  // Clear address the picture; only code that reads the buffer itself (pixels()) sees the
  // turn. A new bitmap and Clear have origin 0.
  int row_origin() const { return origin; }
  // Picture row y + rows becomes picture row y (rows may exceed the height); the rows that
  // come in at the bottom hold the ones that left at the top until drawn over.
  void rotate_rows(int rows);
  // Buffer row of picture row y, for 0 <= y < height.
  int buffer_row(int y) const { return y < height - origin ? y + origin : y + origin - height; }
  // Addresses of the first pixels of picture rows first .. first + count - 1, which lie
  // inside the bitmap, into out[0 .. count - 1]: drawing many glyphs on the same rows looks
  // each row up once.
  void row_addresses(int first, int count, unsigned char** out);

  // Fills count pixels from first on (no clipping: callers pass clipped spans); first is a
  // pixel of a bitmap's buffer, so it is aligned to four bytes.
  static void fill_span(const vesk_color& color, unsigned char* first, int count);

  void SetPixel(int x, int y, const vesk_color& color);  // colour only; alpha unchanged
  void SetPixel(int x, int y, int red, int green, int blue);
  void ClearAlpha();
  void Clear(const vesk_color& color);
  void DrawFilledRectangle(int x1, int y1, int x2, int y2, const vesk_color& color);
  void DrawFilledCircle(int cx, int cy, int radius, const vesk_color& color);
  void DrawXGradientRectangle(int x1, int y1, int x2, int y2, const vesk_color& from,
                              const vesk_color& to);
  void DrawYGradientRectangle(int x1, int y1, int x2, int y2, const vesk_color& from,
                              const vesk_color& to);
  void DrawLine(int x1, int y1, int x2, int y2, const vesk_color& color);
  void DrawGradientLine(int x1, int y1, int x2, int y2, const vesk_color& from,
                        const vesk_color& to);
  // points holds count pairs x, y; the offsets are added to every point.
  void DrawPolygon(int count, const int* points, int x_offset, int y_offset,
                   const vesk_color& outline, const vesk_color& fill);
  void DrawBitmapIgnoreAlpha(const vesk_bitmap& source, int x, int y);
  void DrawBitmapUseAlpha(const vesk_bitmap& source, int x, int y);
  // Glyph bitmaps hold a character white on black; the green channel is the coverage.
  void DrawTextGlyph(const vesk_bitmap& glyph, int x, int y, const vesk_color& foreground,
                     const vesk_color& background);
  void DrawTextGlyphTransparent(const vesk_bitmap& glyph, int x, int y,
                                const vesk_color& foreground);
  // Each byte shows the glyph of its low seven bits; bytes without a glyph are skipped.
  void DrawText(const vesk_glyph_set& font, const char* text, int x, int y,
                const vesk_color& foreground, const vesk_color& background);
  void DrawTextTransparent(const vesk_glyph_set& font, const char* text, int x, int y,
                           const vesk_color& foreground);
  // Outputs untouched for a null text.
  static void GetTextExtent(const vesk_glyph_set& font, const char* text, int* width,
                            int* height);

private:
  // Clips and draws a one-pixel line with 64-bit ends, so offsets cannot overflow.
  void draw_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const vesk_color& color);
  template <bool transparent>
  void draw_glyph(const vesk_bitmap& glyph, int x, int y, const vesk_color& foreground,
                  const vesk_color& background, const char* dest_message,
                  const char* source_message);
  template <bool transparent>
  void draw_text(const vesk_glyph_set& font, const char* text, int x, int y,
                 const vesk_color& foreground, const vesk_color& background);

  int width = 0;
  int height = 0;
  int origin = 0;  // buffer row of picture row 0
  std::vector<unsigned char> data;
};

// What changed in a bitmap since it was last shown: everything, or the picture moved up by
// scrolled pixel rows and the rows top .. bottom - 1 changed (the rows that came in at the
// bottom of a scroll among them).
struct vesk_bitmap_damage {
  bool whole = true;
  int scrolled = 0;
  int top = 0, bottom = 0;  // empty when bottom <= top

  static vesk_bitmap_damage none() {
    vesk_bitmap_damage d;
    d.whole = false;
    return d;
  }
  // Adds a later change to a bitmap of the given height.
  void add(const vesk_bitmap_damage& later, int height);
  // Marks rows [from, to) changed, clipped to the height.
  void add_rows(int from, int to, int height);
};

// A one-pixel frame in the colour with black corner pixels (rounded corners).
void draw_frame_lines(vesk_bitmap& bitmap, const vesk_color& color, int width, int height);

// Edge flags of draw_border_edges.
enum : int {
  vesk_border_top = 1,
  vesk_border_right = 2,
  vesk_border_bottom = 4,
  vesk_border_left = 8,
};
// Border lines on the flagged edges; without a colour (null) white outside, grey inside.
void draw_border_edges(vesk_bitmap& bitmap, int width, int height, int flags,
                       const vesk_color* color);
