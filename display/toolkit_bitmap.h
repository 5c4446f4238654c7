// The crossings between vesk_bitmap and the toolkit: a decoded image becomes a vesk_bitmap
// (keeping its alpha), and a panel's paint handler shows areas of its vesk_bitmap on screen
// through a vesk_screen_copy.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/region.h>
#include <wx/window.h>

#include "display/bitmap.h"

struct _cairo_surface;
struct _XDisplay;
struct _XGC;

// An image without alpha becomes opaque (alpha 255).
vesk_bitmap bitmap_from_image(const wxImage& image);
// A 24-bit toolkit bitmap of one area of the colours (clipped to the bitmap); an invalid
// bitmap when nothing of the area lies on the bitmap.
wxBitmap make_toolkit_bitmap(const vesk_bitmap& bitmap, const wxRect& area);

// The part of a window's update area that the window shows itself: less what its shown
// child windows (not top-level ones) cover. Only valid inside its paint handler.
wxRegion uncovered_update_region(const wxWindow& window);

// Shows areas of one panel's bitmap on screen. Where the toolkit paints with cairo (GTK 3)
// the source is an image surface over the bitmap's own buffer, whose byte order is the
// surface's, so nothing is converted, and only the asked-for region is painted, straight
// into the toolkit's paint context. A panel that says it changed only part of its picture
// (the text panes) also gets a copy of the picture on the display's side (an X pixmap):
// each paint brings it up to date with only what changed (a scroll moves it there, the
// changed rows are sent) and paints from it. Other toolkits get each rectangle of
// the region converted to a toolkit bitmap.
class vesk_screen_copy {
public:
  vesk_screen_copy() = default;
  vesk_screen_copy(const vesk_screen_copy&) = delete;
  vesk_screen_copy& operator=(const vesk_screen_copy&) = delete;
  ~vesk_screen_copy();

  // From the window's paint handler: copies the region (window pixels, the bitmap at 0,0)
  // of the bitmap to the window. damage is what changed in the bitmap since the last call;
  // a bitmap other than the last one counts as wholly changed.
  void paint(wxWindow& window, const vesk_bitmap& bitmap, const wxRegion& region,
             const vesk_bitmap_damage& damage);

  // Lets go of everything it made; the next paint starts afresh.
  void release();

private:
  // Makes the image surface over this bitmap's buffer (a new bitmap drops the display's
  // copy); false when cairo fails.
  bool prepare(const vesk_bitmap& bitmap);
  // Makes the display's copy, like the paint target and wholly stale.
  bool make_shown(_cairo_surface* like);
  // Applies the damage to the display's copy: a scroll, then the changed rows go stale.
  void apply(const vesk_bitmap_damage& damage);
  // Moves the display's copy up in place with one copy on the X server; false where the
  // copy is no X pixmap.
  bool scroll_on_display(int scrolled);
  // Sends the stale parts inside the region from the bitmap (its rows turned by origin) to
  // the display's copy.
  void refresh(const wxRegion& region, int origin);

  _cairo_surface* pixels = nullptr;  // image surface over the bitmap's buffer
  _cairo_surface* shown = nullptr;   // the display's copy of the picture
  _cairo_surface* spare = nullptr;   // scrolls copy from shown into this one, then swap
  _XDisplay* x_display = nullptr;    // the display of x_gc
  _XGC* x_gc = nullptr;              // for scrolls of an X pixmap in place
  const unsigned char* surface_pixels = nullptr;
  int width = 0, height = 0;
  wxRegion stale;  // parts of shown that differ from the bitmap
};
