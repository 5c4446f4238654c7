/*
 * Tests compute_main_layout and main_layout_input_for. compute_main_layout turns a
 * main_layout_input (window size, panel sizes and on/off options) into a main_layout of placed
 * rectangles. main_layout_input_for fills that input from a single_config record. Each layout test
 * starts from bare(), switches on the options under test and compares rectangles with expect_rect.
 * The expected numbers show panels taking space from the window's edges: the bottom button row,
 * status bar and input window stack upward, side columns narrow the central area, and the main
 * display gets what remains.
 */
#include "client/main_layout.h"

#include <gtest/gtest.h>

#include "client/config.h"

namespace {

// Fixed panel sizes with the options left at their defaults, so each expected rectangle follows
// from these numbers alone; for example, a 700-high window puts the 30-pixel input window at y =
// 700 - 30 = 670.
main_layout_input bare(int width, int height) {
  main_layout_input in;
  in.width = width;
  in.height = height;
  in.input_height = 30;
  in.pad_width = 120;
  in.pad_height = 120;
  in.automap_width = 200;
  in.automap_height = 150;
  in.group_height = 90;
  in.fkey_bar_width = 300;
  return in;
}

// Checks that the slot was placed as well as each coordinate; the label names the slot in failure
// messages.
void expect_rect(const layout_slot& slot, layout_rect rect, const char* what) {
  EXPECT_TRUE(slot.placed) << what;
  EXPECT_EQ(slot.rect.x, rect.x) << what;
  EXPECT_EQ(slot.rect.y, rect.y) << what;
  EXPECT_EQ(slot.rect.width, rect.width) << what;
  EXPECT_EQ(slot.rect.height, rect.height) << what;
}

TEST(MainLayout, EmbeddedLayoutWithEverythingOffGivesTheMainDisplayTheWindow) {
  // Layout 0 with nothing enabled: the input window takes the bottom 30 pixels and the main
  // display the 670 above it, both full width.
  main_layout out = compute_main_layout(bare(984, 700));
  expect_rect(out.input_window, {0, 670, 984, 30}, "input");
  expect_rect(out.main_display, {0, 0, 984, 670}, "main");
  EXPECT_FALSE(out.status_display.placed);
  EXPECT_FALSE(out.channel_window.shown);
  EXPECT_FALSE(out.group_display.placed);
}

TEST(MainLayout, LeftTopWithUndockedAutomapAndGroupDisplay) {
  main_layout_input in = bare(984, 700);
  in.current_layout = 1;
  in.group_status_display = 1;
  in.automap_display = true;  // undocked: lives in its own frame
  main_layout out = compute_main_layout(in);
  // The undocked automap's 200 width goes unused, so the group column is 160 wide at (2, 2), and
  // the main display starts at 2 + 160 + 2 = 164.
  expect_rect(out.group_display, {2, 2, 160, 90}, "group");
  EXPECT_FALSE(out.automap.placed);
  EXPECT_EQ(out.main_display.rect.x, 164);
  EXPECT_EQ(out.main_display.rect.width, 984 - 164);
}

TEST(MainLayout, DockedAutomapInBothSideLayouts) {
  main_layout_input in = bare(984, 700);
  in.automap_docked = in.automap_display = true;
  in.group_status_display = 2;
  in.current_layout = 1;
  main_layout top = compute_main_layout(in);
  // Docked, the automap heads the left column; the group display follows 10 pixels below the
  // automap's bottom edge (2 + 150 + 10 = 162), and the main display starts at 2 + 200 + 2 = 204.
  expect_rect(top.automap, {2, 2, 200, 150}, "automap top");
  expect_rect(top.group_display, {2, 162, 200, 90}, "group top");
  EXPECT_EQ(top.main_display.rect.x, 204);

  in.current_layout = 2;
  in.popup_display = true;
  main_layout bottom = compute_main_layout(in);
  // Layout 2 stacks the column from the bottom: automap at 700 - 2 - 150 = 548, group at 548 - 10
  // - 90 = 448; the popup row is 46 tall at 700 - 46 = 654 and 984 - 204 = 780 wide.
  expect_rect(bottom.automap, {2, 548, 200, 150}, "automap bottom");
  expect_rect(bottom.group_display, {2, 448, 200, 90}, "group bottom");
  // The bottom row spans from the central area's left edge to the window's right edge.
  expect_rect(bottom.popup_buttons, {204, 654, 780, 46}, "popups");
}

TEST(MainLayout, RightColumnBottomRowStatusAndChannel) {
  main_layout_input in = bare(1000, 700);
  in.direction_button_enable = in.hint_button_enable = true;
  in.fkey_button_display = in.popup_display = true;
  in.status_bar = true;
  in.hpbar_enable = in.enemy_hpbar_enable = true;
  in.channel_window_enable = true;
  in.channel_window_height = 25;
  main_layout out = compute_main_layout(in);
  // The right column starts at 1000 - 2 - 120 = 878; the hint buttons sit below the pad from 2 +
  // 120 + 2 = 124 to the bottom, 700 - 124 = 576 tall.
  expect_rect(out.direction_pad, {878, 2, 120, 120}, "pad");
  expect_rect(out.hint_buttons, {878, 124, 120, 576}, "hints");
  // The bottom row gives the function-key bar its 300 pixels at the left and the popups the other
  // 700; the central area above is 878 - 2 = 876 wide.
  expect_rect(out.fkey_bar, {0, 654, 300, 46}, "fkeys");
  expect_rect(out.popup_buttons, {300, 654, 700, 46}, "popups");
  // Stacked above the row: status bar 654 - 21 = 633, input 633 - 30 = 603, and a 42-high status
  // display with both hp bars on, leaving 561 for the main display.
  expect_rect(out.status_bar, {0, 633, 876, 21}, "status bar");
  expect_rect(out.input_window, {0, 603, 876, 30}, "input");
  expect_rect(out.status_display, {0, 561, 876, 42}, "status display");
  EXPECT_FALSE(out.channel_window.shown);  // only while playing
  EXPECT_EQ(out.main_display.rect.height, 561);

  in.playing = true;
  in.hpbar_enable = in.enemy_hpbar_enable = false;
  in.exp_display = true;
  in.height = 400 + 46 + 21 + 30 + 21;  // 400 pixels left above the input area
  out = compute_main_layout(in);
  // With only exp_display on, the status display is 21 high, so 400 pixels remain; the channel
  // window takes the top 100 and the main display the other 300.
  expect_rect(out.channel_window, {0, 0, 876, 100}, "channel");
  expect_rect(out.main_display, {0, 100, 876, 300}, "main");
}

TEST(MainLayout, TinyWindowsNeverGiveEmptyPanels) {
  main_layout_input in = bare(10, 10);
  in.direction_button_enable = true;
  in.status_bar = true;
  // Fixed panels larger than a 10x10 window must still leave at least one pixel for the main
  // display and the input window.
  main_layout out = compute_main_layout(in);
  EXPECT_GE(out.main_display.rect.width, 1);
  EXPECT_GE(out.main_display.rect.height, 1);
  EXPECT_GE(out.input_window.rect.width, 1);
}

// The window and the tests build the input from a settings record: each layout option
// reaches its own field, and the live parts stay for the caller.
TEST(MainLayout, InputFromARecordTakesItsLayoutOptions) {
  single_config record;
  record.set_defaults();
  record.current_layout = 2;
  record.direction_button_enable = 1;
  record.hint_button_enable = 0;
  record.automap_docked = 1;
  record.automap_display = 0;
  record.group_status_display = 2;
  record.fkey_button_display = 1;
  record.popup_display = 0;
  record.status_bar = 1;
  record.input_height = 37;
  record.hpbar_enable = 0;
  record.exp_display = 1;
  record.enemy_hpbar_enable = 1;
  record.channel_window_enable = 0;
  record.channel_window_height = 41;
  // Each option is copied across, with integer flags turned into bools; playing and the automap
  // size stay unset (false and 0) for the caller.
  const main_layout_input in = main_layout_input_for(&record, 640, 480);
  EXPECT_EQ(in.width, 640);
  EXPECT_EQ(in.height, 480);
  EXPECT_EQ(in.current_layout, 2);
  EXPECT_TRUE(in.direction_button_enable);
  EXPECT_FALSE(in.hint_button_enable);
  EXPECT_TRUE(in.automap_docked);
  EXPECT_FALSE(in.automap_display);
  EXPECT_EQ(in.group_status_display, 2);
  EXPECT_TRUE(in.fkey_button_display);
  EXPECT_FALSE(in.popup_display);
  EXPECT_TRUE(in.status_bar);
  EXPECT_EQ(in.input_height, 37);
  EXPECT_FALSE(in.hpbar_enable);
  EXPECT_TRUE(in.exp_display);
  EXPECT_TRUE(in.enemy_hpbar_enable);
  EXPECT_FALSE(in.channel_window_enable);
  EXPECT_EQ(in.channel_window_height, 41);
  EXPECT_FALSE(in.playing);
  EXPECT_EQ(in.automap_width, 0);

  // With no record, only the size is filled in, and the options and input height stay zero or
  // false.
  const main_layout_input none = main_layout_input_for(nullptr, 640, 480);
  EXPECT_EQ(none.width, 640);
  EXPECT_EQ(none.current_layout, 0);
  EXPECT_EQ(none.input_height, 0);
  EXPECT_FALSE(none.automap_display);
}

}  // namespace
