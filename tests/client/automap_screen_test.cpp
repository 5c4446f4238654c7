// The automap on the screen: the local test server's map drawn by the real main window,
// read back from the X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client/config.h"
#include "client/main_window.h"
#include "display/automap_window.h"
#include "tests/support/gui_environment.h"

// Last: Xlib's macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The scene's map payload, as tools/game_server.py sends it.
std::string server_map() {
  const std::string command = "python3 -c \"import sys; sys.path.insert(0, '" QUENDRIS_SOURCE_TREE
                              "/tools'); import game_server; "
                              "sys.stdout.buffer.write(game_server.demo_map())\"";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

unsigned long screen_pixel(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0xffffffff;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  unsigned long value = 0xffffffff;
  if (image) {
    value = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return value;
}

}  // namespace

TEST(AutomapScreen, ServerMapShowsTheDiamondWallsAndDoor) {
  gui_test::use_test_main_font();
  OConfig::setup_default_config(nullptr);
  OConfig::set_current_layout(1);
  OConfig::set_automap_docked(1);
  OConfig::set_automap_display(1);
  vesk_mw* window = new vesk_mw("Quendris", wxDefaultPosition, wxSize(984, 728));
  window->Show(true);
  window->process_tagged_data("login", "Wanderer", 8);
  const std::string map = server_map();
  ASSERT_GT(map.size(), 1000u);
  window->process_tagged_data("map", map.c_str(), int(map.size()));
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
