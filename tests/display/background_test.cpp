// The background patterns, the background bitmap's size rule and the logo's placement.
#include "display/background.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

const vesk_background_theme theme = {{{200, 100, 50}, {20, 180, 90}, {7, 8, 9}}};

bool same_pixels(const vesk_bitmap& a, const vesk_bitmap& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
         memcmp(a.pixels(), b.pixels(), size_t(a.stride()) * a.GetHeight()) == 0;
}

std::set<uint32_t> colours_in(const vesk_bitmap& bitmap) {
  std::set<uint32_t> colours;
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    for (int x = 0; x < bitmap.GetWidth(); ++x) {
      uint32_t pixel;
      memcpy(&pixel, bitmap.pixel_at(x, y), 4);
      colours.insert(pixel & 0xffffffu);
    }
  return colours;
}

uint32_t rgb(const vesk_color& c) { return uint32_t(c.red) << 16 | c.green << 8 | c.blue; }

TEST(Background, EveryStyleDrawsTheSameBytesTwiceInItsOwnColours) {
  struct style_case {
    int style;
    std::set<uint32_t> colours;
  };
  const uint32_t black = 0, first = rgb(theme.colors[0]), second = rgb(theme.colors[1]),
                 third = rgb(theme.colors[2]);
  const style_case cases[] = {
      {0, {black}},
      {1, {third}},
      {2, {black, second}},
      {3, {black, first, second}},
      {4, {black, first, second, third}},
      {5, {black, first, second}},
      {9, {black, first, second}},  // unknown styles draw Maze2
  };
  for (const style_case& c : cases) {
    SCOPED_TRACE(c.style);
    vesk_bitmap a(300, 200), b(300, 200);
    // A different picture first, so the second drawing starts from other state.
    draw_background(b, 4, theme);
    draw_background(a, c.style, theme);
    draw_background(b, c.style, theme);
    EXPECT_TRUE(same_pixels(a, b));
    EXPECT_EQ(colours_in(a), c.colours);
  }
}

TEST(Background, StylesAndRowsDiffer) {
  vesk_bitmap maze1(100, 100), maze2(100, 100), maze3(100, 100);
  draw_background(maze1, 2, theme);
  draw_background(maze2, 3, theme);
  draw_background(maze3, 5, theme);
  EXPECT_FALSE(same_pixels(maze1, maze3));
  // Maze2 lays the same lines as Maze1, some of them in the first colour.
  const vesk_background_theme one_colour = {{theme.colors[1], theme.colors[1], theme.colors[2]}};
  draw_background(maze2, 3, one_colour);
  EXPECT_TRUE(same_pixels(maze1, maze2));
  // Each row is reseeded with its own y, so two rows of cells are not copies.
  EXPECT_NE(memcmp(maze1.pixel_at(0, 0), maze1.pixel_at(0, 5), size_t(maze1.stride())), 0);
}

TEST(Background, BitmapSidesGrowInStepsOf256AndNeverShrink) {
  EXPECT_EQ(background_side(984, -1), 1024);
  EXPECT_EQ(background_side(728, -1), 768);
  EXPECT_EQ(background_side(1030, 1024), 1280);
  EXPECT_EQ(background_side(1024, -1), 1280);  // above the client's side, not equal
  EXPECT_EQ(background_side(300, 1024), 1024);
  EXPECT_EQ(background_side(0, -1), 256);
}

TEST(Background, LogoGoesToTheCornerTheLayoutLeavesFree) {
  // A logo of 172 x 43 and an address of 200 x 14: the area is 200 x 52, centre 100.
  const vesk_logo_placement top_left = place_logo(2, 800, 600, 172, 43, 200, 14);
  EXPECT_EQ(top_left.logo_x, 14);
  EXPECT_EQ(top_left.logo_y, 0);
  EXPECT_EQ(top_left.address_x, 0);
  EXPECT_EQ(top_left.address_y, 38);
  EXPECT_EQ(top_left.rect_x, 0);
  EXPECT_EQ(top_left.rect_y, 0);
  EXPECT_EQ(top_left.rect_width, 200);
  EXPECT_EQ(top_left.rect_height, 52);

  const vesk_logo_placement bottom_left = place_logo(1, 800, 600, 172, 43, 200, 14);
  EXPECT_EQ(bottom_left.logo_x, 14);
  EXPECT_EQ(bottom_left.logo_y, 553);
  EXPECT_EQ(bottom_left.address_y, 586);
  EXPECT_EQ(bottom_left.rect_x, 0);
  EXPECT_EQ(bottom_left.rect_y, 548);

  const vesk_logo_placement bottom_right = place_logo(0, 800, 600, 172, 43, 200, 14);
  EXPECT_EQ(bottom_right.logo_x, 614);
  EXPECT_EQ(bottom_right.address_x, 600);
  EXPECT_EQ(bottom_right.rect_x, 600);
  EXPECT_EQ(bottom_right.rect_y, 548);
}

TEST(Background, OnlyPointsStrictlyInsideTheLogoAreaHit) {
  const vesk_logo_placement p = place_logo(0, 800, 600, 172, 43, 200, 14);
  EXPECT_TRUE(logo_hit(p, 700, 574));
  EXPECT_TRUE(logo_hit(p, 601, 549));
  EXPECT_TRUE(logo_hit(p, 799, 599));
  EXPECT_FALSE(logo_hit(p, 600, 574));  // left edge
  EXPECT_FALSE(logo_hit(p, 700, 548));  // top edge
  EXPECT_FALSE(logo_hit(p, 800, 574));  // one past the right
  EXPECT_FALSE(logo_hit(p, 700, 600));
}

}  // namespace
