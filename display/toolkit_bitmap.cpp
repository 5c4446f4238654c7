#include "display/toolkit_bitmap.h"

vesk_bitmap bitmap_from_image(const wxImage& image) {
  vesk_bitmap bitmap(image.IsOk() ? image.GetWidth() : 0, image.IsOk() ? image.GetHeight() : 0);
  if (!bitmap.pixels()) return bitmap;
  const unsigned char* rgb = image.GetData();
  const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
  const int w = bitmap.GetWidth();
  for (int y = 0; y < bitmap.GetHeight(); ++y) {
    unsigned char* p = bitmap.pixel_at(0, y);
    for (int x = 0; x < w; ++x, p += 4) {
      const size_t i = size_t(y) * image.GetWidth() + x;
      p[0] = rgb[i * 3];
      p[1] = rgb[i * 3 + 1];
      p[2] = rgb[i * 3 + 2];
      p[3] = alpha ? alpha[i] : 255;
    }
  }
  return bitmap;
}

wxBitmap make_toolkit_bitmap(const vesk_bitmap& bitmap) {
  if (!bitmap.pixels()) return wxBitmap();
  const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
  wxImage image(w, h, false);
  unsigned char* rgb = image.GetData();
  for (int y = 0; y < h; ++y) {
    const unsigned char* p = bitmap.pixel_at(0, y);
    for (int x = 0; x < w; ++x, p += 4, rgb += 3) {
      rgb[0] = p[0];
      rgb[1] = p[1];
      rgb[2] = p[2];
    }
  }
  return wxBitmap(image, 24);
}
