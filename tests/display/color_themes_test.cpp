// The theme tables and the selection by code.
#include "display/color_themes.h"

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace {

// Themes are global and are only made by create_color_themes in the next test, so this one expects
// none to exist yet. Both pointers stay null, and the background error is logged before the button
// error.
TEST(ColorThemes, SwitchingBeforeTheThemesExistLogsAndSelectsNothing) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  switch_color_themes(2, 90);
  EXPECT_EQ(active_button_theme, nullptr);
  EXPECT_EQ(active_background_theme, nullptr);
  EXPECT_EQ(log.text(),
            "Error in switch_background_theme() - null theme for index 90.\n"
            "Error in switch_button_theme() - null theme for index 2.\n");
}

// Codes 0, 1, 2 and 40 to 90 in steps of ten have their own colours. Codes 3, 99 and -1 get
// exactly the colours of code 1, the blue theme. Button colours 0 and 1 are equal, and colour 25
// is {96, 96, 96}, in every theme listed.
TEST(ColorThemes, CodesSelectTheirThemesAndUnknownCodesSelectBlue) {
  create_color_themes();
  struct theme_case {
    int code;
    vesk_color panel_frame, lit_edge, disabled_edge, lightest, darkest;
  };
  const theme_case cases[] = {
      {0, {192, 192, 0}, {255, 255, 0}, {96, 96, 48}, {80, 80, 0}, {32, 32, 0}},
      {1, {48, 48, 192}, {64, 64, 255}, {24, 24, 96}, {0, 0, 96}, {0, 0, 32}},
      {2, {192, 0, 0}, {255, 192, 0}, {48, 48, 48}, {80, 0, 0}, {32, 0, 0}},
      {40, {160, 96, 64}, {160, 96, 64}, {48, 48, 48}, {80, 32, 16}, {32, 16, 8}},
      {50, {144, 192, 0}, {192, 255, 0}, {72, 96, 48}, {48, 80, 0}, {16, 32, 0}},
      {60, {0, 192, 0}, {128, 255, 128}, {24, 48, 24}, {0, 80, 0}, {0, 32, 0}},
      {70, {48, 144, 192}, {64, 192, 255}, {24, 72, 96}, {0, 56, 80}, {0, 24, 48}},
      {80, {192, 96, 192}, {255, 192, 255}, {48, 24, 48}, {80, 0, 80}, {32, 0, 32}},
      {90, {192, 192, 192}, {192, 192, 192}, {64, 64, 64}, {64, 64, 64}, {16, 16, 16}},
      {3, {48, 48, 192}, {64, 64, 255}, {24, 24, 96}, {0, 0, 96}, {0, 0, 32}},
      {99, {48, 48, 192}, {64, 64, 255}, {24, 24, 96}, {0, 0, 96}, {0, 0, 32}},
      {-1, {48, 48, 192}, {64, 64, 255}, {24, 24, 96}, {0, 0, 96}, {0, 0, 32}},
  };
  for (const theme_case& c : cases) {
    // The same code goes to both the button and the background switch, so each row checks one
    // theme of each kind.
    switch_color_themes(c.code, c.code);
    ASSERT_NE(active_button_theme, nullptr);
    ASSERT_NE(active_background_theme, nullptr);
    EXPECT_EQ(active_button_theme->colors[0], c.panel_frame) << c.code;
    EXPECT_EQ(active_button_theme->colors[1], c.panel_frame) << c.code;
    EXPECT_EQ(active_button_theme->colors[2], c.lit_edge) << c.code;
    EXPECT_EQ(active_button_theme->colors[23], c.disabled_edge) << c.code;
    EXPECT_EQ(active_button_theme->colors[25], (vesk_color{96, 96, 96})) << c.code;
    EXPECT_EQ(active_background_theme->colors[0], c.lightest) << c.code;
    EXPECT_EQ(active_background_theme->colors[2], c.darkest) << c.code;
  }

  // Blue alone writes its text yellow; grey alone presses darker than it toggles.
  switch_button_theme(1);
  EXPECT_EQ(active_button_theme->colors[10], vesk_color_yellow);
  // Indices 15 and 18 are the plain pressed fill and the toggle pressed fill in the look table.
  switch_button_theme(90);
  EXPECT_EQ(active_button_theme->colors[15], (vesk_color{32, 32, 32}));
  EXPECT_EQ(active_button_theme->colors[18], (vesk_color{48, 48, 48}));

  // Button and background themes are chosen independently.
  switch_color_themes(2, 90);
  // Colour 0 here is the red theme's frame from code 2, and background colour 2 is the grey
  // theme's darkest from code 90.
  EXPECT_EQ(active_button_theme->colors[0], (vesk_color{192, 0, 0}));
  EXPECT_EQ(active_background_theme->colors[2], (vesk_color{16, 16, 16}));
}

}  // namespace
