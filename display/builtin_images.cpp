/*
 * Decodes the embedded PNG files into the shared bitmaps. Each call frees what an earlier call
 * made, so reloading does not leak, and a pointer stays null when its file is absent or does not
 * decode.
 */
#include "display/builtin_images.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include "display/embedded_files.h"
#include "display/toolkit_bitmap.h"
#include "foundation/log.h"

vesk_bitmap* logo_image = nullptr;
vesk_bitmap* scroll_lock_image = nullptr;
vesk_bitmap* status_icon_images[status_icon_count] = {};

namespace {

vesk_bitmap* decode(int index) {
  if (index >= vesk_embedded_images_count) return nullptr;
  const vesk_embedded_file& file = vesk_embedded_images[index];
  wxMemoryInputStream stream(file.bytes, file.size);
  wxImage image;
  if (!image.LoadFile(stream, wxBITMAP_TYPE_PNG) || !image.IsOk()) {
    vesk_log_at_level(1, "Error in load_embedded_images(), unable to decode %s.\n", file.name);
    return nullptr;
  }
  return new vesk_bitmap(bitmap_from_image(image));
}

}  // namespace

void load_embedded_images() {
  delete logo_image;
  logo_image = decode(0);
  delete scroll_lock_image;
  scroll_lock_image = decode(1);
  for (vesk_bitmap*& icon : status_icon_images) {
    delete icon;
    icon = nullptr;
  }
  // Slots 0 and 1 hold the logo and padlock, so icon i reads slot 2 + i; for example, the fifth
  // icon reads slot 6.
  for (int i = 0; i < status_icon_count; ++i) status_icon_images[i] = decode(2 + i);
}
