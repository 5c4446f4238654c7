// The crossings between vesk_bitmap and the toolkit: a decoded image becomes a vesk_bitmap
// (keeping its alpha), and a panel's paint handler shows areas of its vesk_bitmap on screen
// through a vesk_screen_copy.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/region.h>

#include "display/bitmap.h"

struct _cairo_surface;

// An image without alpha becomes opaque (alpha 255).
vesk_bitmap bitmap_from_image(const wxImage& image);
// A 24-bit toolkit bitmap of one area of the colours (clipped to the bitmap); an invalid
// bitmap when nothing of the area lies on the bitmap.
wxBitmap make_toolkit_bitmap(const vesk_bitmap& bitmap, const wxRect& area);

// Shows areas of one panel's bitmap on screen. Where the device context draws with cairo
// (GTK 3), an image surface over the bitmap's own buffer, kept from paint to paint, is the
// source: the pixels are already in the surface's byte order, so nothing is copied or
// converted on our side and only the region asked for goes to the screen. Other device
// contexts get each rectangle of the region converted to a toolkit bitmap.
class vesk_screen_copy {
public:
  vesk_screen_copy() = default;
  vesk_screen_copy(const vesk_screen_copy&) = delete;
  vesk_screen_copy& operator=(const vesk_screen_copy&) = delete;
  ~vesk_screen_copy();

  // Copies the region (window pixels, the bitmap at 0,0) of the bitmap to the device
  // context; the bitmap may be another one than at the last call.
  void paint(wxDC& dc, const vesk_bitmap& bitmap, const wxRegion& region);

private:
  void release();

  _cairo_surface* surface = nullptr;
  const unsigned char* surface_pixels = nullptr;
  int surface_width = 0, surface_height = 0;
};
