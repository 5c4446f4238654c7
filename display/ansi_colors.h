// The four ANSI colour tables and the process-wide choice among them. Each table gives,
// for white, red, yellow, green, cyan, blue, purple and the default colour, a dim, a
// normal and a bright value, packed 0xRRGGBB.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include <cstdint>

enum : int {
  ansi_table_default = 0,
  ansi_table_bright = 1,
  ansi_table_zmud = 2,
  ansi_table_gmud = 3,
  ansi_table_count = 4,
};

// Colour slots within a table, and the shade within a slot.
enum : int {
  ansi_white = 0,
  ansi_red,
  ansi_yellow,
  ansi_green,
  ansi_cyan,
  ansi_blue,
  ansi_purple,
  ansi_default,
  ansi_slot_count,
};
enum : int { ansi_dim = 0, ansi_normal = 1, ansi_bright = 2 };

extern const uint32_t ansi_color_tables[ansi_table_count][ansi_slot_count][3];

// The table in use; starts at the default table.
const uint32_t (*vesk_ansi_color_table())[3];
// Selects a table by number; numbers outside 0..3 select the default table.
void vesk_select_ansi_color_table(int index);
