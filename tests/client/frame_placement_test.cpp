// The map's frame is put back where the player left it while enough of its map shows on
// some screen, and moved wholly onto a screen, as little as it takes, when it would not.
#include "client/frame_placement.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// A frame around a map of 167 by 188 with a border of 1 and a title bar of 20: client at
// (x, y), the frame's corner at (x - 1, y - 20) and its size 169 by 209.
constexpr int map_width = 167, map_height = 188;
layout_rect client_at(int x, int y) { return {x, y, map_width, map_height}; }
layout_rect frame_around(const layout_rect& client) {
  return {client.x - 1, client.y - 20, client.width + 2, client.height + 21};
}

TEST(FramePlacement, KeptWhileEnoughOfTheMapShowsElseMovedWhollyOntoAScreen) {
  // The primary screen alone, or with a second one to its right, taller.
  const std::vector<layout_rect> one = {{0, 0, 1280, 1024}};
  const std::vector<layout_rect> two = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
  struct place_case {
    const char* what;
    const std::vector<layout_rect>& screens;
    int x, y;              // the map's corner left by the player
    int frame_x, frame_y;  // where the frame's corner ends up
  };
  const place_case cases[] = {
      {"wholly on the screen", one, 100, 200, 99, 180},
      {"wholly on the second screen", two, 1500, 50, 1499, 30},
      {"below the screen, a strip of its title bar on it", one, 1245, 1028, 1111, 815},
      {"8 rows of the map on the screen", one, 1040, 1016, 1039, 815},
      {"16 rows of the map on the screen", one, 1040, 1008, 1039, 988},
      {"32 columns of the map off the left edge", one, -135, 300, -136, 280},
      {"31 columns of the map off the left edge", one, -136, 300, 0, 280},
      {"the map above the top, 16 rows showing", one, 600, -172, 599, -192},
      {"the map above the top, 15 rows showing", one, 600, -173, 599, 0},
      {"below the first screen, on the taller second", two, 1245, 1028, 1244, 1008},
      {"across both screens, 15 columns on the first", two, 1265, 100, 1264, 80},
      {"past the second screen's right edge, 31 columns on it", two, 3169, 400, 3031, 380},
      {"off every screen, beyond the second", two, 3500, 500, 3031, 480},
      {"off every screen, below the first", two, 300, 1500, 299, 815},
      {"far off", two, -5000, -3000, 0, 0},
      {"at the ends of int", two, INT_MAX - 10, INT_MIN + 30, 3031, 0},
  };
  for (const place_case& c : cases) {
    SCOPED_TRACE(c.what);
    const layout_rect client = client_at(c.x, c.y), frame = frame_around(client);
    const layout_rect placed = keep_frame_on_screen(frame, client, c.screens);
    EXPECT_EQ(placed.x, c.frame_x);
    EXPECT_EQ(placed.y, c.frame_y);
    EXPECT_EQ(placed.width, frame.width);
    EXPECT_EQ(placed.height, frame.height);
  }
}

TEST(FramePlacement, SmallMapsAndLargeFramesAndNoScreens) {
  const std::vector<layout_rect> screen = {{0, 0, 1280, 1024}};
  // A map smaller than the piece that must show: all of it.
  const layout_rect small = {1270, 1014, 8, 8};
  EXPECT_EQ(keep_frame_on_screen(frame_around(small), small, screen).x, 1269);
  const layout_rect cut = {1273, 1014, 8, 8};
  EXPECT_EQ(keep_frame_on_screen(frame_around(cut), cut, screen).x, 1270);
  // A frame larger than the screen keeps its top left corner on it.
  const layout_rect huge = {-300, 1500, 2000, 1500};
  const layout_rect placed = keep_frame_on_screen(frame_around(huge), huge, screen);
  EXPECT_EQ(placed.x, 0);
  EXPECT_EQ(placed.y, 0);
  // Without screens nothing is known: the frame stays.
  const layout_rect far = {-9000, 0, 10, 10};
  EXPECT_EQ(keep_frame_on_screen(frame_around(far), far, {}).x, -9001);
}

}  // namespace
