// The main window on the screen, read back from the X server: the local test server's map
// in the automap, and the window's own background around the panels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/config.h"
#include "client/main_window.h"
#include "display/automap_window.h"
#include "display/color_themes.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"


namespace {

// The scene's map payload, as tools/game_server.py sends it.
std::string server_map() { return test_support::game_server_bytes("game_server.demo_map()"); }

unsigned long screen_pixel(int x, int y) {
  const std::vector<uint32_t> pixel = test_support::read_screen(x, y, 1, 1);
  return pixel.empty() ? 0xffffffff : pixel[0];
}

}  // namespace

TEST(AutomapScreen, ServerMapShowsTheDiamondWallsAndDoor) {
  OConfig::setup_default_config(nullptr);
  OConfig::set_current_layout(1);
  OConfig::set_automap_docked(1);
  OConfig::set_automap_display(1);
  vesk_mw* window = gui_test::show_main_window();
  window->session.process_tagged_data("login", "Wanderer", 8);
  const std::string map = server_map();
  ASSERT_GT(map.size(), 1000u);
  window->session.process_tagged_data("map", map.c_str(), int(map.size()));
  vesk_automap_renderer* panel = &window->automap->renderer;
  ASSERT_TRUE(panel->IsShown());
  // The map settles (no slide letter: one tick), then the panel is painted.
  gui_test::pump_events_until([&] { return !panel->model.animating; }, 3000);
  const vesk_automap& m = panel->model;
  const int c = m.cell_size, h = c / 2, a = m.frame_size / 2;
  const int off = a - m.map_size / 2 - 1;  // map pixel to panel pixel
  const wxPoint origin = panel->GetScreenPosition();
  auto at = [&](int x, int y) { return screen_pixel(origin.x + x, origin.y + y); };
  const unsigned long white = 0xffffff, door_green = 0x008000;
  ASSERT_TRUE(gui_test::pump_events_until([&] { return at(a, a - h) == white; }, 3000));
  // The grey crossroads gives a white diamond, on both outlines.
  EXPECT_EQ(at(a + h, a), white);
  EXPECT_EQ(at(a - (h - 1), a), white);
  // The closed wall south of the east room: a white bar along edge (13, 12).
  EXPECT_EQ(at(off + c * 13 + 2, off + c * 12 + h), white);
  // The door north of the crossroads: a green bar along edge (11, 10).
  EXPECT_EQ(at(off + c * 11 + 2, off + c * 10 + h + 1), door_green);
  window->Destroy();
}

// The window's own background, where no panel covers it (the column under the docked
// automap in layout 1), is on screen as the window's background bitmap, and a new
// background style reaches the screen with the next paint.
TEST(MainWindowScreen, TheUncoveredBackgroundIsTheBackgroundBitmapAndFollowsANewStyle) {
  OConfig::setup_default_config(nullptr);
  OConfig::set_current_layout(1);
  OConfig::set_automap_docked(1);
  OConfig::set_automap_display(1);
  OConfig::set_theme_bg_setting(2);
  create_color_themes();
  switch_color_themes(0, 0);
  vesk_mw* window = gui_test::show_main_window();
  gui_test::pump_events_until([&] { return window->GetClientSize().GetWidth() > 0; }, 3000);
  const wxRect map = window->automap->GetRect();
  // Points of the column between the automap's bottom and the logo's place.
  std::vector<wxPoint> column;
  for (int y = map.GetBottom() + 8; y < map.GetBottom() + 120; y += 7)
    for (int x = 2; x < map.width; x += 13) column.push_back(wxPoint(x, y));
  const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
  auto on_screen = [&](const wxPoint& p) { return screen_pixel(origin.x + p.x, origin.y + p.y); };
  auto in_bitmap = [&](const wxPoint& p) {
    const unsigned char* px = window->background->pixel_at(p.x, p.y);
    return (unsigned long)px[vesk_bitmap::red_byte] << 16 |
           (unsigned long)px[vesk_bitmap::green_byte] << 8 | px[vesk_bitmap::blue_byte];
  };
  auto column_shown = [&] {
    for (const wxPoint& p : column)
      if (on_screen(p) != in_bitmap(p)) return false;
    return true;
  };
  EXPECT_TRUE(gui_test::pump_events_until(column_shown, 3000));

  std::vector<unsigned long> before;
  for (const wxPoint& p : column) before.push_back(in_bitmap(p));
  OConfig::set_theme_bg_setting(4);
  window->relayout();
  bool changed = false;
  for (size_t i = 0; i < column.size(); ++i) changed = changed || in_bitmap(column[i]) != before[i];
  ASSERT_TRUE(changed) << "the two styles look alike in the column";
  window->Refresh();
  EXPECT_TRUE(gui_test::pump_events_until(column_shown, 3000));
  window->Destroy();
}
