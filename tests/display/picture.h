// Pictures of small bitmaps as rows of characters, for comparing drawings with tables:
// '.' black, '#' white, 'r' red, 'g' green, 'b' blue, '+' grey 128, '?' anything else.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/bitmap.h"
#include "display/glyph_set.h"

namespace test_picture {

// Byte offsets of the channels inside a pixel.
constexpr int R = vesk_bitmap::red_byte, G = vesk_bitmap::green_byte,
              B = vesk_bitmap::blue_byte, A = vesk_bitmap::alpha_byte;

inline char symbol(const unsigned char* p) {
  vesk_color c{p[R], p[G], p[B]};
  if (c == vesk_color_black) return '.';
  if (c == vesk_color_white) return '#';
  if (c == vesk_color_red) return 'r';
  if (c == vesk_color_green) return 'g';
  if (c == vesk_color_blue) return 'b';
  if (c == vesk_color_grey128) return '+';
  return '?';
}

inline std::vector<std::string> picture(const vesk_bitmap& bitmap) {
  std::vector<std::string> rows;
  for (int y = 0; y < bitmap.GetHeight(); ++y) {
    std::string row;
    for (int x = 0; x < bitmap.GetWidth(); ++x) row += symbol(bitmap.pixel_at(x, y));
    rows.push_back(row);
  }
  return rows;
}

// Fills a glyph table for 32..126 with glyphs 6 pixels wide and 10 high, each a full green
// column at x 0: a text n characters long is 6n wide.
inline void fill_column_glyphs(vesk_glyph_set& font) {
  for (int c = 32; c <= 126; ++c) {
    auto glyph = std::make_unique<vesk_bitmap>(6, 10);
    glyph->Clear({0, 0, 0});
    for (int y = 0; y < 10; ++y) glyph->SetPixel(0, y, 0, 255, 0);
    font.set_glyph(c, std::move(glyph));
  }
}

inline vesk_color pixel_color(const vesk_bitmap& bitmap, int x, int y) {
  const unsigned char* p = bitmap.pixel_at(x, y);
  return {p[R], p[G], p[B]};
}

inline vesk_bitmap black_bitmap(int width, int height) {
  vesk_bitmap bitmap(width, height);
  bitmap.Clear(vesk_color_black);
  return bitmap;
}

}  // namespace test_picture
