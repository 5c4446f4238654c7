// The built-in images decode through the toolkit's PNG decoder to their sizes.
#include "display/builtin_images.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include "tests/support/gui_environment.h"

namespace {

constexpr int R = vesk_bitmap::red_byte, G = vesk_bitmap::green_byte,
              B = vesk_bitmap::blue_byte, A = vesk_bitmap::alpha_byte;

int opaque_pixels(const vesk_bitmap& bitmap) {
  int count = 0;
  for (int y = 0; y < bitmap.GetHeight(); ++y) {
    for (int x = 0; x < bitmap.GetWidth(); ++x) count += bitmap.pixel_at(x, y)[A] == 255;
  }
  return count;
}

TEST(BuiltinImages, DecodeToTheirSizesWithTheirAlpha) {
  wxImage::AddHandler(new wxPNGHandler);
  load_embedded_images();
  ASSERT_NE(logo_image, nullptr);
  EXPECT_EQ(logo_image->GetWidth(), 172);
  EXPECT_EQ(logo_image->GetHeight(), 43);
  ASSERT_NE(scroll_lock_image, nullptr);
  EXPECT_EQ(scroll_lock_image->GetWidth(), 21);
  EXPECT_EQ(scroll_lock_image->GetHeight(), 21);
  for (vesk_bitmap* icon : status_icon_images) {
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetWidth(), 17);
    EXPECT_EQ(icon->GetHeight(), 17);
    // Drawn on a transparent ground: partly opaque, never wholly.
    EXPECT_GT(opaque_pixels(*icon), 20);
    EXPECT_LT(opaque_pixels(*icon), 17 * 17);
  }
  // The hands differ only in colour: red, light blue, green at the palm's centre.
  const unsigned char* red = status_icon_images[2]->pixel_at(8, 11);
  const unsigned char* blue = status_icon_images[3]->pixel_at(8, 11);
  const unsigned char* green = status_icon_images[4]->pixel_at(8, 11);
  EXPECT_GT(red[R], red[B]);
  EXPECT_GT(blue[B], blue[R]);
  EXPECT_GT(green[G], green[R]);
  EXPECT_GT(opaque_pixels(*logo_image), 500);
}

}  // namespace
