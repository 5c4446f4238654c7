/*
 * Builds nine button themes and nine background themes on the heap, keeps them in two slot-indexed
 * tables, and points the two current-theme globals at the entries that a theme code selects.
 * create_color_themes must run before any switch; until then, or after reset_color_themes, every
 * slot is null, and a switch logs and leaves the current theme null. Codes reach slots through
 * slot_of_code, so the public codes (0, 1, 2, 40 to 90) need not follow the table order.
 */
#include "display/color_themes.h"

#include "foundation/log.h"

// Borrowed pointers into the tables below, never owned; null until the first switch and again
// after a reset.
const vesk_button_theme* active_button_theme = nullptr;
const vesk_background_theme* active_background_theme = nullptr;

namespace {

// One slot per theme, in the order of the tables below.
enum theme_slot { red, brown, yellow, ygreen, green, cyan, blue, purple, grey, slot_count };

// Owned entries: each is allocated by create_color_themes and freed by reset_color_themes, and is
// null before the first and after the second.
const vesk_button_theme* button_themes[slot_count];
const vesk_background_theme* background_themes[slot_count];

// vesk_theme_blue has no case of its own: it and every unknown code fall to the default. For
// example code 40 gives brown, while code 1 and code 7 both give blue.
theme_slot slot_of_code(int code) {
  switch (code) {
    case vesk_theme_yellow: return yellow;
    case vesk_theme_red: return red;
    case vesk_theme_brown: return brown;
    case vesk_theme_ygreen: return ygreen;
    case vesk_theme_green: return green;
    case vesk_theme_cyan: return cyan;
    case vesk_theme_purple: return purple;
    case vesk_theme_grey: return grey;
    default: return blue;
  }
}

// Each builder returns a new theme that the slot table then owns, laid out as vesk_button_theme
// describes: two frame colours, then eight button looks of edge, fill and text, 2 + 8 × 3 = 26
// entries.
const vesk_button_theme* build_button_theme_red() {
  return new vesk_button_theme{{
      {192, 0, 0}, {192, 0, 0},
      {255, 192, 0}, {80, 0, 0}, {255, 255, 255},
      {96, 96, 96}, {64, 0, 0}, {255, 255, 255},
      {128, 96, 0}, {48, 0, 0}, {255, 255, 255},
      {128, 128, 128}, {64, 0, 0}, {255, 255, 255},
      {64, 64, 64}, {48, 0, 0}, {192, 192, 192},
      {128, 128, 128}, {48, 0, 0}, {255, 255, 255},
      {96, 96, 96}, {32, 0, 0}, {255, 255, 255},
      {48, 48, 48}, {32, 0, 0}, {96, 96, 96},
  }};
}

const vesk_button_theme* build_button_theme_brown() {
  return new vesk_button_theme{{
      {160, 96, 64}, {160, 96, 64},
      {160, 96, 64}, {80, 48, 32}, {255, 255, 255},
      {96, 96, 96}, {64, 48, 32}, {255, 255, 255},
      {128, 96, 64}, {48, 32, 16}, {255, 255, 255},
      {128, 128, 128}, {64, 48, 32}, {255, 255, 255},
      {64, 64, 64}, {48, 32, 16}, {192, 192, 192},
      {128, 128, 128}, {48, 32, 16}, {255, 255, 255},
      {96, 96, 96}, {32, 24, 16}, {255, 255, 255},
      {48, 48, 48}, {32, 24, 16}, {96, 96, 96},
  }};
}

const vesk_button_theme* build_button_theme_yellow() {
  return new vesk_button_theme{{
      {192, 192, 0}, {192, 192, 0},
      {255, 255, 0}, {96, 96, 96}, {255, 255, 255},
      {192, 192, 0}, {64, 64, 64}, {255, 255, 255},
      {192, 192, 0}, {48, 48, 48}, {255, 255, 255},
      {255, 255, 0}, {64, 64, 64}, {255, 255, 255},
      {128, 128, 0}, {48, 48, 48}, {192, 192, 192},
      {255, 255, 0}, {48, 48, 48}, {255, 255, 255},
      {192, 192, 0}, {32, 32, 32}, {255, 255, 255},
      {96, 96, 48}, {32, 32, 32}, {96, 96, 96},
  }};
}

const vesk_button_theme* build_button_theme_ygreen() {
  return new vesk_button_theme{{
      {144, 192, 0}, {144, 192, 0},
      {192, 255, 0}, {72, 96, 0}, {255, 255, 255},
      {144, 192, 0}, {48, 64, 0}, {255, 255, 255},
      {144, 192, 0}, {32, 48, 0}, {255, 255, 255},
      {192, 255, 0}, {48, 64, 0}, {255, 255, 255},
      {96, 128, 0}, {32, 48, 0}, {192, 192, 192},
      {192, 255, 0}, {32, 48, 0}, {255, 255, 255},
      {144, 192, 0}, {16, 32, 0}, {255, 255, 255},
      {72, 96, 48}, {16, 32, 0}, {96, 96, 96},
  }};
}

const vesk_button_theme* build_button_theme_green() {
  return new vesk_button_theme{{
      {0, 192, 0}, {0, 192, 0},
      {128, 255, 128}, {0, 80, 0}, {255, 255, 255},
      {48, 96, 48}, {0, 64, 0}, {255, 255, 255},
      {0, 128, 0}, {0, 48, 0}, {255, 255, 255},
      {64, 128, 64}, {0, 64, 0}, {255, 255, 255},
      {32, 64, 32}, {0, 48, 0}, {192, 192, 192},
      {64, 128, 64}, {0, 48, 0}, {255, 255, 255},
      {48, 96, 48}, {0, 32, 0}, {255, 255, 255},
      {24, 48, 24}, {0, 32, 0}, {96, 96, 96},
  }};
}

const vesk_button_theme* build_button_theme_cyan() {
  return new vesk_button_theme{{
      {48, 144, 192}, {48, 144, 192},
      {64, 192, 255}, {0, 64, 80}, {255, 255, 255},
      {48, 144, 192}, {0, 48, 64}, {255, 255, 255},
      {32, 96, 128}, {0, 32, 48}, {255, 255, 255},
      {64, 192, 255}, {0, 48, 64}, {255, 255, 255},
      {0, 96, 128}, {0, 32, 48}, {192, 192, 192},
      {0, 192, 255}, {0, 32, 48}, {255, 255, 255},
      {0, 144, 192}, {0, 24, 32}, {255, 255, 255},
      {24, 72, 96}, {0, 24, 32}, {96, 96, 96},
  }};
}

const vesk_button_theme* build_button_theme_blue() {
  return new vesk_button_theme{{
      {48, 48, 192}, {48, 48, 192},
      {64, 64, 255}, {0, 0, 80}, {255, 255, 0},
      {48, 48, 192}, {0, 0, 64}, {255, 255, 0},
      {32, 32, 128}, {0, 0, 48}, {255, 255, 0},
      {64, 64, 255}, {0, 0, 64}, {255, 255, 0},
      {0, 0, 128}, {0, 0, 48}, {192, 192, 192},
      {0, 0, 255}, {0, 0, 48}, {255, 255, 0},
      {0, 0, 192}, {0, 0, 32}, {255, 255, 0},
      {24, 24, 96}, {0, 0, 32}, {96, 96, 96},
  }};
}

const vesk_button_theme* build_button_theme_purple() {
  return new vesk_button_theme{{
      {192, 96, 192}, {192, 96, 192},
      {255, 192, 255}, {80, 0, 80}, {255, 255, 255},
      {96, 48, 96}, {64, 0, 64}, {255, 255, 255},
      {128, 64, 128}, {48, 0, 48}, {255, 255, 255},
      {128, 64, 128}, {64, 0, 64}, {255, 255, 255},
      {64, 32, 64}, {48, 0, 48}, {192, 192, 192},
      {128, 64, 128}, {48, 0, 48}, {255, 255, 255},
      {96, 48, 96}, {32, 0, 32}, {255, 255, 255},
      {48, 24, 48}, {32, 0, 32}, {96, 96, 96},
  }};
}

const vesk_button_theme* build_button_theme_grey() {
  return new vesk_button_theme{{
      {192, 192, 192}, {192, 192, 192},
      {192, 192, 192}, {80, 80, 80}, {255, 255, 255},
      {128, 128, 128}, {64, 64, 64}, {255, 255, 255},
      {96, 96, 96}, {48, 48, 48}, {255, 255, 255},
      {128, 128, 128}, {64, 64, 64}, {255, 255, 255},
      {64, 64, 64}, {32, 32, 32}, {192, 192, 192},
      {128, 128, 128}, {48, 48, 48}, {255, 255, 255},
      {96, 96, 96}, {32, 32, 32}, {255, 255, 255},
      {64, 64, 64}, {32, 32, 32}, {96, 96, 96},
  }};
}

// Three colours per theme, from lightest to darkest, stored straight into the table rather than
// returned.
void build_background_themes() {
  background_themes[red] = new vesk_background_theme{{{80, 0, 0}, {56, 0, 0}, {32, 0, 0}}};
  background_themes[brown] = new vesk_background_theme{{{80, 32, 16}, {56, 24, 16}, {32, 16, 8}}};
  background_themes[yellow] = new vesk_background_theme{{{80, 80, 0}, {56, 56, 0}, {32, 32, 0}}};
  background_themes[ygreen] = new vesk_background_theme{{{48, 80, 0}, {32, 56, 0}, {16, 32, 0}}};
  background_themes[green] = new vesk_background_theme{{{0, 80, 0}, {0, 48, 0}, {0, 32, 0}}};
  background_themes[cyan] = new vesk_background_theme{{{0, 56, 80}, {0, 40, 64}, {0, 24, 48}}};
  background_themes[blue] = new vesk_background_theme{{{0, 0, 96}, {0, 0, 64}, {0, 0, 32}}};
  background_themes[purple] = new vesk_background_theme{{{80, 0, 80}, {56, 0, 56}, {32, 0, 32}}};
  background_themes[grey] = new vesk_background_theme{{{64, 64, 64}, {32, 32, 32}, {16, 16, 16}}};
}

}  // namespace

// Runs once before any switch; a second run belongs only after reset_color_themes has emptied the
// slots. The background themes are built last, after all nine button themes.
void create_color_themes() {
  button_themes[red] = build_button_theme_red();
  button_themes[brown] = build_button_theme_brown();
  button_themes[yellow] = build_button_theme_yellow();
  button_themes[ygreen] = build_button_theme_ygreen();
  button_themes[green] = build_button_theme_green();
  button_themes[cyan] = build_button_theme_cyan();
  button_themes[blue] = build_button_theme_blue();
  button_themes[purple] = build_button_theme_purple();
  button_themes[grey] = build_button_theme_grey();
  build_background_themes();
}

// The current pointers are cleared first so that nothing keeps pointing at a freed theme. Deleting
// a null slot does nothing, so a reset before any create only nulls pointers that are already
// null.
void reset_color_themes() {
  active_button_theme = nullptr;
  active_background_theme = nullptr;
  for (int slot = 0; slot < slot_count; ++slot) {
    delete button_themes[slot];
    button_themes[slot] = nullptr;
    delete background_themes[slot];
    background_themes[slot] = nullptr;
  }
}

// When the code's slot is null (the themes were not built), the error is logged at level 2 and the
// Blue slot is taken instead, which is null too in that case, so the current theme stays null.
void switch_background_theme(int code) {
  active_background_theme = nullptr;
  active_background_theme = background_themes[slot_of_code(code)];
  if (!active_background_theme) {
    vesk_log_at_level(2, "Error in switch_background_theme() - null theme for index %d.\n", code);
    active_background_theme = background_themes[blue];
  }
}

// Same lookup and fallback as the background switch, applied to the button table.
void switch_button_theme(int code) {
  active_button_theme = nullptr;
  active_button_theme = button_themes[slot_of_code(code)];
  if (!active_button_theme) {
    vesk_log_at_level(2, "Error in switch_button_theme() - null theme for index %d.\n", code);
    active_button_theme = button_themes[blue];
  }
}

// Background first, then buttons; each switch logs on its own when the tables are empty.
void switch_color_themes(int button_code, int background_code) {
  switch_background_theme(background_code);
  switch_button_theme(button_code);
}
