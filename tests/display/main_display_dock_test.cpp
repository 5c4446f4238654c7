// Placement of the windows docked in the main output pane's text area.
#include "display/main_display_dock.h"

#include <gtest/gtest.h>

namespace {

TEST(MainDisplayDock, GroupAloneSitsAFifthWideAtTheTopRight) {
  main_display_dock_input in;
  in.text_width = 500;
  in.group_in_pane = true;
  in.group_wanted = true;
  in.group_height = 60;
  const main_display_dock d = compute_main_display_dock(in);
  EXPECT_FALSE(d.automap_placed);
  EXPECT_TRUE(d.group_placed);
  EXPECT_TRUE(d.group_shown);
  EXPECT_EQ(d.group_x, 390);
  EXPECT_EQ(d.group_y, 10);
  EXPECT_EQ(d.group_width, 100);
  EXPECT_EQ(d.group_height, 60);
}

TEST(MainDisplayDock, AutomapShowsOnlyWhilePlayingAndPushesTheGroupDown) {
  main_display_dock_input in;
  in.text_width = 600;
  in.automap_recorded = in.automap_in_pane = true;
  in.automap_width = 150;
  in.automap_height = 120;
  in.automap_margin = 16;
  in.automap_display = true;
  in.group_in_pane = true;
  in.group_wanted = false;  // no members: placed but hidden
  in.group_height = 0;

  main_display_dock d = compute_main_display_dock(in);  // not playing
  EXPECT_TRUE(d.automap_placed);
  EXPECT_FALSE(d.automap_shown);
  EXPECT_EQ(d.automap_x, 600 - 150 - 16);
  EXPECT_EQ(d.automap_y, 16);
  EXPECT_EQ(d.group_y, 16);  // where the automap would be
  EXPECT_EQ(d.group_x, 434);
  EXPECT_EQ(d.group_width, 150);
  EXPECT_EQ(d.group_height, 1);
  EXPECT_FALSE(d.group_shown);

  in.playing = true;
  d = compute_main_display_dock(in);
  EXPECT_TRUE(d.automap_shown);
  EXPECT_EQ(d.group_y, 16 + 120 + 10);

  in.automap_display = false;
  d = compute_main_display_dock(in);
  EXPECT_FALSE(d.automap_shown);
  EXPECT_EQ(d.group_y, 16);

  // Moved out of the pane, its record still sets the group's place and width.
  in.automap_in_pane = false;
  in.automap_display = true;
  d = compute_main_display_dock(in);
  EXPECT_FALSE(d.automap_placed);
  EXPECT_EQ(d.group_x, 434);
  EXPECT_EQ(d.group_width, 150);
}

}  // namespace
