// A remembered frame position is kept while the frame can be reached on some screen, and
// moved onto the first screen when it lies off every one.
#include "client/frame_placement.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(FramePlacement, KeptWhenReachableElseMovedOntoTheFirstScreen) {
  const std::vector<layout_rect> screens = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
  struct place_case {
    layout_rect frame;
    int x, y;  // where it ends up
  };
  const place_case cases[] = {
      {{100, 200, 170, 190}, 100, 200},
      {{1500, 50, 170, 190}, 1500, 50},      // on the second screen
      {{-138, 10, 170, 190}, -138, 10},      // 32 columns still on screen
      {{-139, 10, 170, 190}, 0, 10},         // 31 columns: moved in
      {{3100, 1064, 170, 190}, 3100, 1064},  // 100 by 16 of it on the second screen
      {{3100, 1065, 170, 190}, 1110, 834},   // 15 rows: into the first screen
      {{5000, 3000, 170, 190}, 1110, 834},   // a screen that is gone
      {{-5000, -3000, 170, 190}, 0, 0},
      {{INT_MAX - 10, INT_MIN + 10, 170, 190}, 1110, 0},
      {{1270, 1014, 8, 8}, 1270, 1014},  // a frame smaller than the reachable part
  };
  for (const place_case& c : cases) {
    const layout_rect placed = keep_frame_on_screen(c.frame, screens);
    EXPECT_EQ(placed.x, c.x) << c.frame.x << "," << c.frame.y;
    EXPECT_EQ(placed.y, c.y) << c.frame.x << "," << c.frame.y;
    EXPECT_EQ(placed.width, c.frame.width);
    EXPECT_EQ(placed.height, c.frame.height);
  }
  // Without screens nothing is known: the frame stays.
  EXPECT_EQ(keep_frame_on_screen({-9000, 0, 10, 10}, {}).x, -9000);
}

}  // namespace
