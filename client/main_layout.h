// Placement of the main window's panels: a pure function from the client size, the
// layout options and the panels' own sizes to rectangles. The main window applies them.
// Layer: client, toolkit-free.
#pragma once

struct single_config;

struct layout_rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const layout_rect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// A panel's place: whether the layout places it, whether it is shown, and where.
struct layout_slot {
  bool placed = false;
  bool shown = false;
  layout_rect rect;
};

struct main_layout_input {
  int width = 0, height = 0;           // client size
  int current_layout = 0;              // 0 embedded, 1 left top, 2 left bottom
  bool direction_button_enable = false;
  bool hint_button_enable = false;
  int pad_width = 0, pad_height = 0;   // the direction pad's own size
  bool automap_docked = false;
  bool automap_display = false;
  int automap_width = 0, automap_height = 0;
  int group_status_display = 0;
  int group_height = 0;                // the group display's own height
  bool fkey_button_display = false;
  bool popup_display = false;
  int fkey_bar_width = 0;              // the function-key bar's width at height 46
  bool status_bar = false;
  int input_height = 0;
  bool hpbar_enable = false, exp_display = false, enemy_hpbar_enable = false;
  bool playing = false;                // connection state 2
  bool channel_window_enable = false;
  int channel_window_height = 0;       // percent of the height above the input area
};

struct main_layout {
  layout_slot direction_pad, hint_buttons;
  layout_slot automap;        // placed only when docked beside the text (layouts 1 and 2)
  layout_slot group_display;  // placed in layouts 1 and 2 when the group display is on
  layout_slot fkey_bar, popup_buttons, status_bar, input_window, status_display;
  layout_slot channel_window, main_display;
};

// Height of the bottom row that holds the function-key bar and the popup buttons.
constexpr int layout_bottom_row_height = 46;
constexpr int layout_status_bar_height = 21;

main_layout compute_main_layout(const main_layout_input& in);

// The input for a client area of width x height with the layout options of a settings
// record (none: every option off, as the option getters give). The caller adds what live
// objects know: the connection state and the panels' own sizes.
main_layout_input main_layout_input_for(const single_config* record, int width, int height);
