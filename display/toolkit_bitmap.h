// The two crossings between vesk_bitmap and the toolkit: a decoded image becomes a
// vesk_bitmap (keeping its alpha), and a vesk_bitmap becomes a toolkit bitmap only to be
// copied to the screen in a paint handler.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

#include "display/bitmap.h"

// An image without alpha becomes opaque (alpha 255).
vesk_bitmap bitmap_from_image(const wxImage& image);
// A 24-bit toolkit bitmap of the colours; an invalid bitmap when the source has no pixels.
wxBitmap make_toolkit_bitmap(const vesk_bitmap& bitmap);
