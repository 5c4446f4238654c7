#include "display/toolkit_bitmap.h"

#include <cairo.h>
#include <wx/graphics.h>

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
      p[vesk_bitmap::red_byte] = rgb[i * 3];
      p[vesk_bitmap::green_byte] = rgb[i * 3 + 1];
      p[vesk_bitmap::blue_byte] = rgb[i * 3 + 2];
      p[vesk_bitmap::alpha_byte] = alpha ? alpha[i] : 255;
    }
  }
  return bitmap;
}

wxBitmap make_toolkit_bitmap(const vesk_bitmap& bitmap, const wxRect& area) {
  const wxRect r = area.Intersect(wxRect(0, 0, bitmap.GetWidth(), bitmap.GetHeight()));
  if (!bitmap.pixels() || r.IsEmpty()) return wxBitmap();
  wxImage image(r.width, r.height, false);
  unsigned char* rgb = image.GetData();
  for (int y = r.y; y < r.GetBottom() + 1; ++y) {
    const unsigned char* p = bitmap.pixel_at(r.x, y);
    for (int x = 0; x < r.width; ++x, p += 4, rgb += 3) {
      rgb[0] = p[vesk_bitmap::red_byte];
      rgb[1] = p[vesk_bitmap::green_byte];
      rgb[2] = p[vesk_bitmap::blue_byte];
    }
  }
  return wxBitmap(image, 24);
}

vesk_screen_copy::~vesk_screen_copy() { release(); }

void vesk_screen_copy::release() {
  if (surface) cairo_surface_destroy(surface);
  surface = nullptr;
  surface_pixels = nullptr;
  surface_width = surface_height = 0;
}

void vesk_screen_copy::paint(wxDC& dc, const vesk_bitmap& bitmap, const wxRegion& region) {
  if (!bitmap.pixels() || region.IsEmpty()) return;
  cairo_t* cr = nullptr;
#if wxUSE_CAIRO && defined(__WXGTK3__)
  if (wxGraphicsContext* context = dc.GetGraphicsContext())
    cr = static_cast<cairo_t*>(context->GetNativeContext());
#endif
  if (!cr) {
    for (wxRegionIterator it(region); it; ++it) {
      const wxRect r = it.GetRect();
      const wxBitmap picture = make_toolkit_bitmap(bitmap, r);
      if (picture.IsOk()) dc.DrawBitmap(picture, r.x, r.y, false);
    }
    return;
  }
  if (surface_pixels != bitmap.pixels() || surface_width != bitmap.GetWidth() ||
      surface_height != bitmap.GetHeight()) {
    release();
    // The surface only reads the buffer; the bitmap stays its owner.
    surface = cairo_image_surface_create_for_data(const_cast<unsigned char*>(bitmap.pixels()),
                                                  CAIRO_FORMAT_RGB24, bitmap.GetWidth(),
                                                  bitmap.GetHeight(), bitmap.stride());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      release();
      return;
    }
    surface_pixels = bitmap.pixels();
    surface_width = bitmap.GetWidth();
    surface_height = bitmap.GetHeight();
  }
  // The buffer changed behind cairo's back: drop whatever cairo kept of the old pixels.
  cairo_surface_mark_dirty(surface);
  cairo_save(cr);
  for (wxRegionIterator it(region); it; ++it)
    cairo_rectangle(cr, it.GetX(), it.GetY(), it.GetW(), it.GetH());
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}
