// The colour themes of buttons, panel frames and the main window's background: nine named
// themes of each kind, built once at start, and the two current themes that every renderer
// reads at draw time.
// Layer: display model (no toolkit). GUI thread only; the tables never change once built.
#pragma once

#include "display/color.h"

// Theme codes, shared by both kinds; any other code selects Blue.
enum : int {
  vesk_theme_yellow = 0,
  vesk_theme_blue = 1,
  vesk_theme_red = 2,
  vesk_theme_brown = 40,
  vesk_theme_ygreen = 50,
  vesk_theme_green = 60,
  vesk_theme_cyan = 70,
  vesk_theme_purple = 80,
  vesk_theme_grey = 90,
};

// Colour 0 frames panels such as the automap window, colour 1 frames the group and vitals
// displays; colours 2 to 25 are eight button looks of edge, fill and text: lit, lit with
// the pointer over it, normal, normal with the pointer, pressed, toggled, toggled with the
// pointer, disabled.
struct vesk_button_theme {
  static constexpr int color_count = 26;
  vesk_color colors[color_count];
};

// From the lightest to the darkest.
struct vesk_background_theme {
  static constexpr int color_count = 3;
  vesk_color colors[color_count];
};

// The current themes; null until the first switch.
extern const vesk_button_theme* active_button_theme;
extern const vesk_background_theme* active_background_theme;

// Builds the nine button themes, then the nine background themes. Once, before any panel.
void create_color_themes();
// Frees the themes and clears both current ones, as before create_color_themes(). For
// tests that run many cases in one process.
void reset_color_themes();

// Select the theme of a code (the configured option). When the themes were not built the
// error is logged at debug level 2 and the Blue theme's slot, null then too, is selected.
void switch_background_theme(int code);
void switch_button_theme(int code);
// The background theme, then the button theme.
void switch_color_themes(int button_code, int background_code);
