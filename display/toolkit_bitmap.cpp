#include "display/toolkit_bitmap.h"

#include <cairo-xlib.h>
#include <cairo.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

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

wxRegion uncovered_update_region(const wxWindow& window) {
  wxRegion region = window.GetUpdateRegion();
  // A frame's bars sit outside its client area, where its paint does not reach.
  const wxFrame* frame = dynamic_cast<const wxFrame*>(&window);
  for (const wxWindow* child : window.GetChildren()) {
    if (!child->IsShown() || child->IsTopLevel()) continue;
    if (frame && (child == (const wxWindow*)frame->GetMenuBar() ||
                  child == (const wxWindow*)frame->GetStatusBar() ||
                  child == (const wxWindow*)frame->GetToolBar()))
      continue;
    region.Subtract(child->GetRect());
  }
  return region;
}

vesk_screen_copy::~vesk_screen_copy() { release(); }

void vesk_screen_copy::release() {
  if (x_gc) XFreeGC(x_display, x_gc);
  x_gc = nullptr;
  x_display = nullptr;
  for (_cairo_surface** s : {&pixels, &shown, &spare}) {
    if (*s) cairo_surface_destroy(*s);
    *s = nullptr;
  }
  surface_pixels = nullptr;
  width = height = 0;
  stale.Clear();
}

bool vesk_screen_copy::prepare(const vesk_bitmap& bitmap) {
  if (pixels && surface_pixels == bitmap.pixels() && width == bitmap.GetWidth() &&
      height == bitmap.GetHeight())
    return true;
  release();
  // The surface only reads the buffer; the bitmap stays its owner.
  pixels = cairo_image_surface_create_for_data(const_cast<unsigned char*>(bitmap.pixels()),
                                               CAIRO_FORMAT_RGB24, bitmap.GetWidth(),
                                               bitmap.GetHeight(), bitmap.stride());
  if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
    release();
    return false;
  }
  surface_pixels = bitmap.pixels();
  width = bitmap.GetWidth();
  height = bitmap.GetHeight();
  return true;
}

bool vesk_screen_copy::make_shown(cairo_surface_t* like) {
  shown = cairo_surface_create_similar(like, CAIRO_CONTENT_COLOR, width, height);
  if (cairo_surface_status(shown) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(shown);
    shown = nullptr;
    return false;
  }
  stale = wxRegion(0, 0, width, height);
  return true;
}

// Paints the source at the vertical offset onto the context, inside the clip rectangles.
static void paint_at(cairo_t* cr, cairo_surface_t* source, int dy, const wxRegion& clip) {
  if (clip.IsEmpty()) return;
  cairo_save(cr);
  for (wxRegionIterator it(clip); it; ++it)
    cairo_rectangle(cr, it.GetX(), it.GetY(), it.GetW(), it.GetH());
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0, dy);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Paints, inside the clip, the picture whose rows the source buffer holds turned by origin
// (vesk_bitmap's ring): picture rows 0 .. height - origin - 1 are buffer rows origin .. height - 1,
// the rest are buffer rows 0 .. origin - 1.
static void paint_picture(cairo_t* cr, cairo_surface_t* source, int origin, int width,
                          int height, const wxRegion& clip) {
  if (origin == 0) {
    paint_at(cr, source, 0, clip);
    return;
  }
  wxRegion upper = clip;
  upper.Intersect(wxRect(0, 0, width, height - origin));
  paint_at(cr, source, -origin, upper);
  wxRegion lower = clip;
  lower.Intersect(wxRect(0, height - origin, width, origin));
  paint_at(cr, source, height - origin, lower);
}

// Copies the source onto the target at the offset, inside the clip rectangles.
static void copy_surface(cairo_surface_t* target, cairo_surface_t* source, int dy,
                         const wxRegion& clip) {
  cairo_t* cr = cairo_create(target);
  paint_at(cr, source, dy, clip);
  cairo_destroy(cr);
}

void vesk_screen_copy::apply(const vesk_bitmap_damage& damage) {
  if (damage.whole || damage.scrolled >= height) {
    stale = wxRegion(0, 0, width, height);
    return;
  }
  if (damage.scrolled > 0) {
    const int kept = height - damage.scrolled;
    if (!scroll_on_display(damage.scrolled)) {
      if (!spare) {
        spare = cairo_surface_create_similar(shown, CAIRO_CONTENT_COLOR, width, height);
        if (cairo_surface_status(spare) != CAIRO_STATUS_SUCCESS) {
          cairo_surface_destroy(spare);
          spare = nullptr;
          stale = wxRegion(0, 0, width, height);
          return;
        }
      }
      // Moved on the display's side: nothing of the kept picture is sent again.
      copy_surface(spare, shown, -damage.scrolled, wxRegion(0, 0, width, kept));
      std::swap(shown, spare);
    }
    stale.Offset(0, -damage.scrolled);
    stale.Intersect(wxRect(0, 0, width, kept));
    stale.Union(wxRect(0, kept, width, damage.scrolled));
  }
  if (damage.bottom > damage.top)
    stale.Union(wxRect(0, damage.top, width, damage.bottom - damage.top));
}

bool vesk_screen_copy::scroll_on_display(int scrolled) {
  if (cairo_surface_get_type(shown) != CAIRO_SURFACE_TYPE_XLIB) return false;
  Display* display = cairo_xlib_surface_get_display(shown);
  const Drawable pixmap = cairo_xlib_surface_get_drawable(shown);
  if (!x_gc) {
    // No exposure events: the pixmap is ours and wholly defined.
    XGCValues values = {};
    values.graphics_exposures = False;
    x_gc = XCreateGC(display, pixmap, GCGraphicsExposures, &values);
    if (!x_gc) return false;
    x_display = display;
  }
  cairo_surface_flush(shown);
  XCopyArea(display, pixmap, pixmap, x_gc, 0, scrolled, width, height - scrolled, 0, 0);
  cairo_surface_mark_dirty(shown);
  return true;
}

void vesk_screen_copy::refresh(const wxRegion& region, int origin) {
  wxRegion send = stale;
  send.Intersect(region);
  if (send.IsEmpty()) return;
  // The buffer changed behind cairo's back: drop whatever cairo kept of the old pixels.
  cairo_surface_mark_dirty(pixels);
  cairo_t* cr = cairo_create(shown);
  paint_picture(cr, pixels, origin, width, height, send);
  cairo_destroy(cr);
  stale.Subtract(send);
}

void vesk_screen_copy::paint(wxWindow& window, const vesk_bitmap& bitmap,
                             const wxRegion& region, const vesk_bitmap_damage& damage) {
  if (!bitmap.pixels() || region.IsEmpty()) return;
  cairo_t* cr = nullptr;
#if defined(__WXGTK3__)
  // The paint handler's own cairo context: a wxPaintDC would only wrap it, at the cost of
  // looking up the window's default style on every paint.
  cr = window.GTKPaintContext();
#endif
  if (!cr) {
    wxPaintDC dc(&window);
    for (wxRegionIterator it(region); it; ++it) {
      const wxRect r = it.GetRect();
      const wxBitmap picture = make_toolkit_bitmap(bitmap, r);
      if (picture.IsOk()) dc.DrawBitmap(picture, r.x, r.y, false);
    }
    return;
  }
  if (!prepare(bitmap)) return;
  if (shown) {
    apply(damage);
  } else if (!damage.whole) {
    // The first paint that changed only part of the picture: from now on the display
    // keeps a copy. Panels that redraw everything are painted straight from the buffer.
    make_shown(cairo_get_target(cr));
  }
  if (shown) {
    refresh(region, bitmap.row_origin());
    paint_at(cr, shown, 0, region);
  } else {
    cairo_surface_mark_dirty(pixels);
    paint_picture(cr, pixels, bitmap.row_origin(), width, height, region);
  }
}
