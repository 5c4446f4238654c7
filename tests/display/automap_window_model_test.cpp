// The automap window's size, title and picture, and the direction pad's table, places and
// lights, without the toolkit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/automap_window_model.h"
#include "display/direction_pad_model.h"
#include "display/glyph_set.h"

namespace {

bool same(const vesk_color& a, const vesk_color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

vesk_color pixel(const vesk_bitmap& b, int x, int y) {
  const unsigned char* p = b.pixel_at(x, y);
  return {p[vesk_bitmap::red_byte], p[vesk_bitmap::green_byte], p[vesk_bitmap::blue_byte]};
}

// Every printable character a solid white block of 3 by 6 pixels; the blank is dark.
struct block_font : vesk_glyph_set {
  block_font() {
    for (int code = 32; code < 127; ++code) {
      auto glyph = std::make_unique<vesk_bitmap>(3, 6);
      glyph->Clear(code == ' ' ? vesk_color_black : vesk_color_white);
      set_glyph(code, std::move(glyph));
    }
  }
};

// The columns of row y that are not black, as the first and last one (-1 for none).
std::pair<int, int> lit_span(const vesk_bitmap& b, int y, int from, int to) {
  // Scans the inclusive range from..to. The callers pass the columns inside the frame, 1 to width
  // - 2, so the frame's own pixels never count as lit.
  int first = -1, last = -1;
  for (int x = from; x <= to; ++x)
    if (!same(pixel(b, x, y), vesk_color_black)) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// The argument is the map's side, cell * 18 + 3. The window adds 2 to it for its width and 23 for
// its height, so for cell 7 the side is 129, giving 131 by 152.
TEST(AutomapWindowModel, WindowSizeFollowsTheCellSize) {
  struct size_case {
    int cell, width, height;
  };
  for (const size_case& c : {size_case{5, 95, 116}, size_case{7, 131, 152},
                             size_case{9, 167, 188}, size_case{13, 239, 260}}) {
    const automap_window_geometry size = automap_window_size(c.cell * 18 + 3);
    EXPECT_EQ(size.width, c.width) << c.cell;
    EXPECT_EQ(size.height, c.height) << c.cell;
  }
}

// The cases fix the precedence. When not playing, the title is the offline one whatever the combat
// flag. When playing, combat wins over the area name, and a null area gives an empty text.
TEST(AutomapWindowModel, TitleSaysMapCombatOrTheAreaByState) {
  const vesk_color light_red = {255, 128, 128};
  struct title_case {
    bool playing, combat;
    const char* area;
    automap_title_kind kind;
    const char* text;
    vesk_color color;
  };
  const title_case cases[] = {
      {false, false, "Forest", automap_title_kind::offline, "  Map  ", vesk_color_white},
      {false, true, "Forest", automap_title_kind::offline, "  Map  ", vesk_color_white},
      {true, true, "Forest", automap_title_kind::combat, "Combat!", light_red},
      {true, false, "Forest", automap_title_kind::area, "Forest", vesk_color_white},
      {true, false, nullptr, automap_title_kind::area, "", vesk_color_white},
  };
  for (const title_case& c : cases) {
    const automap_title title = automap_title_for(c.playing, c.combat, c.area);
    EXPECT_EQ(title.kind, c.kind) << c.text;
    EXPECT_STREQ(title.text, c.text);
    EXPECT_TRUE(same(title.color, c.color)) << c.text;
  }
}

TEST(AutomapWindowModel, PictureHasFrameSeparatorBlackCornersAndPlacedTitle) {
  block_font font;
  const automap_window_geometry size = automap_window_size(7 * 18 + 3);  // 131 by 152
  const vesk_color frame = {10, 20, 200}, map = {0, 99, 0};
  // Each picture starts cleared to the map colour, so any pixel still showing it afterwards is one
  // draw_automap_window left alone.
  auto paint = [&](const automap_title& title) {
    vesk_bitmap b(size.width, size.height);
    b.Clear(map);
    draw_automap_window(b, &font, title, frame);
    return b;
  };

  const vesk_bitmap offline = paint(automap_title_for(false, false, ""));
  // These are the top edge, the left edge, the right edge at x 130, the bottom edge at y 151, and
  // the separator row 21 under the title strip, all in the frame colour.
  for (auto [x, y] : {std::pair{1, 0}, {0, 1}, {130, 5}, {5, 151}, {5, 21}, {129, 21}})
    EXPECT_TRUE(same(pixel(offline, x, y), frame)) << x << "," << y;
  // The four outer corners are left black rather than frame-coloured.
  for (auto [x, y] : {std::pair{0, 0}, {130, 0}, {0, 151}, {130, 151}})
    EXPECT_TRUE(same(pixel(offline, x, y), vesk_color_black)) << x << "," << y;
  // Pixels (1, 1) and (129, 20) are opposite corners of the title strip, which is filled black
  // between the frame and the separator.
  EXPECT_TRUE(same(pixel(offline, 1, 1), vesk_color_black));
  EXPECT_TRUE(same(pixel(offline, 129, 20), vesk_color_black));
  EXPECT_TRUE(same(pixel(offline, 60, 22), map));  // the map's area is left alone
  // "  Map  " is measured as "Combat!" (21 pixels): centred at 65 - 10 = 55; its three
  // letters start after the two blanks. The text's top is (20 - 6) / 2 + 1 = 8.
  EXPECT_EQ(lit_span(offline, 8, 1, 129), (std::pair<int, int>{61, 69}));
  // Row 7 is just above the text's top row 8, so nothing there may be lit.
  EXPECT_EQ(lit_span(offline, 7, 1, 129), (std::pair<int, int>{-1, -1}));

  const vesk_bitmap fight = paint(automap_title_for(true, true, "Forest"));
  // Combat! is 7 glyphs of 3 pixels, 21 wide, so from the centred start 55 it runs to 75. Row 10
  // lies within the glyph rows 8 to 13.
  EXPECT_EQ(lit_span(fight, 10, 1, 129), (std::pair<int, int>{55, 75}));
  // Light red (255, 128, 128), through the glyph blend's division by 256.
  EXPECT_TRUE(same(pixel(fight, 55, 10), {254, 127, 127}));

  const vesk_bitmap area = paint(automap_title_for(true, false, "Forest"));
  // The area name is not centred: "Forest" starts at x 4, and its 6 glyphs of 3 pixels end at 21.
  EXPECT_EQ(lit_span(area, 10, 1, 129), (std::pair<int, int>{4, 21}));

  // A narrow window keeps the centred text at x 5 at least.
  vesk_bitmap narrow(20, 40);
  // With a 20-pixel width the centred start would be 20 / 2 - 10 = 0, which is raised to the
  // minimum of 5.
  draw_automap_window(narrow, &font, automap_title_for(true, true, ""), frame);
  EXPECT_EQ(lit_span(narrow, 10, 1, 18).first, 5);
}

// The table holds eleven buttons: the 3 by 3 compass grid in reading order with Out at its centre,
// then Up and Down.
TEST(DirectionPadModel, ButtonsAndPlaces) {
  const char* labels = "NW N NE W Out E SW S SE Up Down ";
  std::string joined;
  // Each label is followed by a blank, which is why the expected string ends with one.
  for (const direction_pad_button& b : direction_pad_buttons) joined += std::string(b.label) + " ";
  EXPECT_EQ(joined, labels);
  EXPECT_STREQ(direction_pad_buttons[0].command, "nwest");
  EXPECT_STREQ(direction_pad_buttons[8].command, "seast");
  EXPECT_STREQ(direction_pad_buttons[direction_pad_out].command, "out");

  struct place_case {
    int i, x, y, width, height;
  };
  // From origin (100, 50), Down and Up are 48 by 31 and share the top row at x 100 and 149. The
  // compass grid starts 33 lower, at y 83, with 31-pixel buttons every 33 pixels, so button 8 sits
  // at (100 + 66, 50 + 99).
  for (const place_case& c : {place_case{10, 100, 50, 48, 31}, place_case{9, 149, 50, 48, 31},
                              place_case{0, 100, 83, 31, 31}, place_case{1, 133, 83, 31, 31},
                              place_case{4, 133, 116, 31, 31}, place_case{8, 166, 149, 31, 31}}) {
    const direction_pad_place p = direction_pad_button_place(c.i, 100, 50);
    EXPECT_EQ(p.x, c.x) << c.i;
    EXPECT_EQ(p.y, c.y) << c.i;
    EXPECT_EQ(p.width, c.width) << c.i;
    EXPECT_EQ(p.height, c.height) << c.i;
  }
  // Every button lies inside the 97 by 130 pad.
  for (int i = 0; i < direction_pad_button_count; ++i) {
    // Placed at origin 0, the grid's far corner is 66 + 31 = 97 across and 99 + 31 = 130 down,
    // which is the pad's full size.
    const direction_pad_place p = direction_pad_button_place(i, 0, 0);
    EXPECT_LE(p.x + p.width, direction_pad_width) << i;
    EXPECT_LE(p.y + p.height, direction_pad_height) << i;
  }
}

TEST(DirectionPadModel, ExitsMaskLightsItsButtonsAndOutAlways) {
  auto lit = [](int mask) {
    std::string names;
    for (int i = 0; i < direction_pad_button_count; ++i)
      if (direction_pad_lit(i, mask)) names += std::string(direction_pad_buttons[i].label) + " ";
    return names;
  };
  // Out is lit even with an empty mask. The bits do not follow table order: bit 0 lights N and bit
  // 6 lights W.
  EXPECT_EQ(lit(0), "Out ");
  EXPECT_EQ(lit(1), "N Out ");      // code "AB"
  EXPECT_EQ(lit(64), "W Out ");     // code "CA"
  // 31 << 5 sets bits 5 to 9, which between them light NW, W, SW, Up and Down.
  EXPECT_EQ(lit(31 << 5), "NW W Out SW Up Down ");
  EXPECT_EQ(lit(1023), "NW N NE W Out E SW S SE Up Down ");
  // 1024 is bit 10 alone and lights nothing beyond Out. Index 11 lies past the eleven buttons and
  // is never lit.
  EXPECT_EQ(lit(1024), "Out ");  // only ten bits mean anything
  EXPECT_FALSE(direction_pad_lit(11, 1023));
}

}  // namespace
