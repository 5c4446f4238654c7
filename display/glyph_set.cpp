#include "display/glyph_set.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

vesk_glyph_coverage::vesk_glyph_coverage(const vesk_bitmap& glyph)
    : glyph_width(glyph.GetWidth()), glyph_height(glyph.GetHeight()) {
  row_end.reserve(size_t(glyph_height));
  for (int y = 0; y < glyph_height; ++y) {
    const unsigned char* p = glyph.pixel_at(0, y);
    for (int x = 0; x < glyph_width; ++x, p += 4) {
      const int v = p[vesk_bitmap::green_byte];
      if (v != 0) covered_pixels.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(v)});
    }
    row_end.push_back(static_cast<uint32_t>(covered_pixels.size()));
  }
}

namespace {

// A pixel word with its bytes 0 and 2 in the 16-bit lanes at bits 0 and 16 and its bytes 1
// and 3 in the lanes at bits 32 and 48, so that one 64-bit multiply scales all four bytes:
// a byte times at most 255, plus another such product whose factors add up to 255, stays
// below 65536 and never carries into the next lane.
uint64_t spread(uint32_t word) {
  return (uint64_t(word) & 0x00FF00FFu) | ((uint64_t(word) & 0xFF00FF00u) << 24);
}

uint32_t pixel_word(int red, int green, int blue, int alpha) {
  unsigned char bytes[4];
  bytes[vesk_bitmap::red_byte] = static_cast<unsigned char>(red);
  bytes[vesk_bitmap::green_byte] = static_cast<unsigned char>(green);
  bytes[vesk_bitmap::blue_byte] = static_cast<unsigned char>(blue);
  bytes[vesk_bitmap::alpha_byte] = static_cast<unsigned char>(alpha);
  uint32_t word;
  memcpy(&word, bytes, 4);
  return word;
}

}  // namespace

// Per channel (foreground * v + old * (255 - v)) / 256, truncated, as the transparent glyph
// primitive computes it; the alpha byte keeps its old value.
void vesk_glyph_coverage::blend(unsigned char* const* rows, int x, const vesk_color& foreground,
                                const int* ink, const uint32_t* solid) const {
  const uint64_t lanes = 0x00FF00FF00FF00FFull;
  const uint64_t fore = spread(pixel_word(foreground.red, foreground.green, foreground.blue, 0));
  const uint32_t alpha = pixel_word(0, 0, 0, 255);
  const covered* c = covered_pixels.data();
  for (int row = 0; row < glyph_height; ++row) {
    unsigned char* line = rows[row] + size_t(x) * 4;
    const covered* end = covered_pixels.data() + row_end[size_t(row)];
    if (ink && ink[row] <= x) {
      for (; c < end; ++c) memcpy(line + size_t(c->x) * 4, &solid[c->v], 4);
      continue;
    }
    for (; c < end; ++c) {
      unsigned char* p = line + size_t(c->x) * 4;
      uint32_t old;
      memcpy(&old, p, 4);
      const uint64_t mixed = ((spread(old) * (255u - c->v) + fore * c->v) >> 8) & lanes;
      const uint32_t out = ((uint32_t(mixed) | uint32_t(mixed >> 24)) & ~alpha) | (old & alpha);
      memcpy(p, &out, 4);
    }
  }
}

void vesk_glyph_coverage::make_solid(const vesk_color& foreground, const vesk_color& background,
                                     uint32_t solid[256]) {
  for (int v = 0; v < 256; ++v) {
    const int keep = 255 - v;
    solid[v] = pixel_word((foreground.red * v + background.red * keep) / 256,
                          (foreground.green * v + background.green * keep) / 256,
                          (foreground.blue * v + background.blue * keep) / 256, 255);
  }
}

void vesk_glyph_set::set_glyph(int code, std::unique_ptr<vesk_bitmap> glyph) {
  if (code < 32 || code > 126) return;
  glyph_entry& e = table[code];
  e.coverage = glyph ? std::make_unique<vesk_glyph_coverage>(*glyph) : nullptr;
  e.bitmap = std::move(glyph);
  tallest = 0;
  for (const glyph_entry& other : table)
    if (other.bitmap) tallest = std::max(tallest, other.bitmap->GetHeight());
}

int vesk_glyph_set::get_glyph_size(int code, int* width, int* height) const {
  const vesk_bitmap* g = (code >= 32 && code <= 126) ? glyph(code) : nullptr;
  int w = g ? g->GetWidth() : 0;
  int h = g ? g->GetHeight() : 0;
  if (width) *width = w;
  if (height) *height = h;
  return h;
}

void vesk_glyph_set::get_text_extent(const char* text, int* width, int* height) const {
  if (!text) return;
  // Summed wide so that a very long text saturates instead of overflowing.
  int64_t total = 0;
  int last_height = 0;
  for (const char* p = text; *p; ++p) {
    const vesk_bitmap* g = glyph(static_cast<unsigned char>(*p) & 127);
    if (!g) continue;
    total += g->GetWidth();
    last_height = g->GetHeight();
  }
  if (width) *width = total > INT_MAX ? INT_MAX : static_cast<int>(total);
  if (height) *height = last_height;
}
