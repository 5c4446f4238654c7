// Where the main output pane puts the windows docked inside its text area in the
// "Embedded" window layout: the automap window at the top right, the group display below
// it (or at the top right when there is no automap). A pure function, so the placement is
// tested without windows.
// Layer: display model (no toolkit).
#pragma once

struct main_display_dock_input {
  int text_width = 0;             // the text pane's width
  // An automap window was docked here once (the record is kept when it moves out) and its
  // size and margin (twice its map cell size) still set the places.
  bool automap_recorded = false;
  bool automap_in_pane = false;   // it lies in the text pane now
  int automap_width = 0, automap_height = 0, automap_margin = 0;
  bool playing = false;           // connection state 2
  bool automap_display = false;   // option automap_display
  bool group_in_pane = false;     // the group display lies in the text pane
  bool group_wanted = false;      // option group_status_display on and members present
  int group_height = 0;           // the height its rows need
};

struct main_display_dock {
  bool automap_placed = false, automap_shown = false;
  int automap_x = 0, automap_y = 0;
  bool group_placed = false, group_shown = false;
  int group_x = 0, group_y = 0, group_width = 1, group_height = 1;
};

main_display_dock compute_main_display_dock(const main_display_dock_input& in);
