#include "display/glyph_set.h"

#include <climits>
#include <cstdint>

int vesk_glyph_set::get_glyph_size(int code, int* width, int* height) const {
  const vesk_bitmap* glyph = (code >= 32 && code <= 126) ? glyphs[code].get() : nullptr;
  int w = glyph ? glyph->GetWidth() : 0;
  int h = glyph ? glyph->GetHeight() : 0;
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
    const vesk_bitmap* glyph = glyphs[static_cast<unsigned char>(*p) & 127].get();
    if (!glyph) continue;
    total += glyph->GetWidth();
    last_height = glyph->GetHeight();
  }
  if (width) *width = total > INT_MAX ? INT_MAX : static_cast<int>(total);
  if (height) *height = last_height;
}
