// The pictures built into the program, decoded once at start from the embedded PNG files
// (display/embedded_files.h): the logo, the padlock of the frozen main display and the five
// status icons. Each is null until decoded and stays null when its file does not decode.
// Layer: display (toolkit: the PNG decoder; the PNG handler must be registered first).
// GUI thread only.
#pragma once

#include "display/bitmap.h"

constexpr int status_icon_count = 5;

extern vesk_bitmap* logo_image;         // the game's name, 172 x 43
extern vesk_bitmap* scroll_lock_image;  // a padlock, 21 x 21
// 17 x 17 each: no fighting (a red prohibition sign over a sword), sleeping (Zzz), a red
// hand, a light-blue hand, a green hand.
extern vesk_bitmap* status_icon_images[status_icon_count];

// Decodes the seven images in that order; each failure is logged.
void load_embedded_images();
