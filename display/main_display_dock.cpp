/*
 * Places the docked windows from the top right of the text pane. When an automap is recorded, the
 * group shares the automap's column and width.
 */
#include "display/main_display_dock.h"

#include <algorithm>

main_display_dock compute_main_display_dock(const main_display_dock_input& in) {
  main_display_dock out;
  const int default_width = in.text_width / 5;
  int x, y, group_width;
  if (in.automap_recorded) {
    const int margin = in.automap_margin;
    x = in.text_width - in.automap_width - margin;
    y = margin;
    group_width = in.automap_width;
    if (in.automap_in_pane) {
      out.automap_placed = true;
      out.automap_x = x;
      out.automap_y = margin;
      if (in.playing && in.automap_display) {
        out.automap_shown = true;
        // Example: a text width of 800, an automap of 200 by 150 and a margin of 16 put the
        // automap at x 584, y 16. A shown automap then moves the group down to y 176.
        y += in.automap_height + 10;
      }
    }
  } else {
    // Without an automap, a text width of 800 gives a group width of 160 at x 630, y 10.
    x = in.text_width - default_width - 10;
    y = 10;
    group_width = default_width;
  }
  if (in.group_in_pane) {
    out.group_placed = true;
    out.group_shown = in.group_wanted;
    out.group_x = x;
    out.group_y = y;
    out.group_width = std::max(1, group_width);
    out.group_height = std::max(1, in.group_height);
  }
  return out;
}
