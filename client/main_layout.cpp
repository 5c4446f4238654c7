/*
 * Turns the client size and layout options into panel rectangles without touching any window.
 * compute_main_layout fills the right column first, then the left column by layout number. It then
 * stacks the central area upward from the bottom edge: bottom row, status bar, input and status
 * display, with the channel window at the top and the main display between. main_layout_input_for
 * copies the option fields from a settings record, and the caller adds panel sizes and connection
 * state before calling compute_main_layout.
 */
#include "client/main_layout.h"

#include "client/config.h"

namespace {

// Every width and height handed to a panel is at least 1.
layout_slot place(int x, int y, int width, int height) {
  layout_slot slot;
  slot.placed = true;
  slot.shown = true;
  slot.rect = {x, y, width < 1 ? 1 : width, height < 1 ? 1 : height};
  return slot;
}

layout_slot hidden() { return layout_slot{}; }

}  // namespace

main_layout compute_main_layout(const main_layout_input& in) {
  main_layout out;
  const int w = in.width;
  const int h = in.height;
  const bool automap_beside = in.automap_docked && in.automap_display;
  const bool bottom_row = in.fkey_button_display || in.popup_display;

  // Right column: direction pad above the hint buttons.
  int right = w;
  if (in.direction_button_enable || in.hint_button_enable) {
    // The pad column sits 2 pixels from the right edge, and the central area stops 2 more before
    // it. With w 800 and pad_width 100, the pad is at x 698 and right is 696.
    right = w - in.pad_width - 4;
    int next_y = 2;
    if (in.direction_button_enable) {
      out.direction_pad = place(w - in.pad_width - 2, 2, in.pad_width, in.pad_height);
      next_y = in.pad_height + 4;
    }
    if (in.hint_button_enable) {
      out.hint_buttons = place(w - in.pad_width - 2, next_y, in.pad_width, h - next_y);
    }
  }

  // Left column: the docked automap and the group display.
  const int column_width = automap_beside ? in.automap_width : 160;
  if (in.current_layout == 1) {
    int group_y = 2;
    if (automap_beside) {
      out.automap = place(2, 2, in.automap_width, in.automap_height);
      group_y = in.automap_height + 12;
    }
    if (in.group_status_display != 0) {
      out.group_display = place(2, group_y, column_width, in.group_height);
    }
  } else if (in.current_layout == 2) {
    // Layout 2 stacks upward from the bottom. With h 600, a bottom row and an automap 150 high,
    // the automap starts at y 448 and the group display ends at 438.
    int limit = bottom_row ? h - layout_bottom_row_height - 2 : h - 2;
    if (automap_beside) {
      int automap_y = h - 2 - in.automap_height;
      out.automap = place(2, automap_y, in.automap_width, in.automap_height);
      limit = automap_y - 10;
    }
    if (in.group_status_display != 0) {
      out.group_display = place(2, limit - in.group_height, column_width, in.group_height);
    }
  }

  // The central area.
  int left = 0;
  if (in.current_layout == 1 || in.current_layout == 2) {
    // The central area starts 4 pixels past the left column: the automap width plus 4, or the
    // fixed 160-wide group column plus 4.
    if (automap_beside) left = in.automap_width + 4;
    else if (in.group_status_display != 0) left = 164;
  }
  // Keeps central_width at least 1 when the columns meet or overlap.
  if (right <= left) right = left + 1;
  const int central_width = right - left;

  int bottom = h;
  if (bottom_row) bottom = h - layout_bottom_row_height;
  int popup_x = left;
  if (in.fkey_button_display) {
    out.fkey_bar = place(left, bottom, in.fkey_bar_width, layout_bottom_row_height);
    popup_x = left + in.fkey_bar_width;
  }
  if (in.popup_display) {
    out.popup_buttons = place(popup_x, bottom, w - popup_x, layout_bottom_row_height);
  }

  if (in.status_bar) {
    bottom -= layout_status_bar_height;
    out.status_bar = place(left, bottom, central_width, layout_status_bar_height);
  }

  bottom -= in.input_height;
  out.input_window = place(left, bottom, central_width, in.input_height);

  int status_height = 0;
  if (in.hpbar_enable && in.enemy_hpbar_enable) status_height = 42;
  else if (in.hpbar_enable || in.exp_display || in.enemy_hpbar_enable) status_height = 21;
  if (status_height > 0) {
    bottom -= status_height;
    out.status_display = place(left, bottom, central_width, status_height);
  }

  int channel_height = 0;
  if (in.playing && in.channel_window_enable) {
    // A percentage of the height left above the stacked panels. A setting of 30 with bottom 500
    // gives 150, and the result is at least 1.
    channel_height = in.channel_window_height * bottom / 100;
    if (channel_height < 1) channel_height = 1;
    out.channel_window = place(left, 0, central_width, channel_height);
  } else {
    out.channel_window = hidden();
  }

  // Fills the space between the channel window (0 high when hidden) and the stacked panels.
  out.main_display = place(left, channel_height, central_width, bottom - channel_height);
  return out;
}

main_layout_input main_layout_input_for(const single_config* record, int width, int height) {
  main_layout_input in;
  in.width = width;
  in.height = height;
  // Without a record only the size is set, and every option keeps its default off value.
  if (!record) return in;
  in.current_layout = record->current_layout;
  in.direction_button_enable = record->direction_button_enable;
  in.hint_button_enable = record->hint_button_enable;
  in.automap_docked = record->automap_docked;
  in.automap_display = record->automap_display;
  in.group_status_display = record->group_status_display;
  in.fkey_button_display = record->fkey_button_display;
  in.popup_display = record->popup_display;
  in.status_bar = record->status_bar;
  in.input_height = record->input_height;
  in.hpbar_enable = record->hpbar_enable;
  in.exp_display = record->exp_display;
  in.enemy_hpbar_enable = record->enemy_hpbar_enable;
  in.channel_window_enable = record->channel_window_enable;
  in.channel_window_height = record->channel_window_height;
  return in;
}
