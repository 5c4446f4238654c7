// The automap window and the direction pad in the real main window: the title tags, the
// "dirs" tag reaching the pad and the compass, docked and separate modes, and the
// separate frame's close and remembered place.
#include <gtest/gtest.h>
#include <wx/display.h>

#include <string>

#include "client/config.h"
#include "client/main_window.h"
#include "display/automap_window.h"
#include "display/direction_pad.h"
#include "display/frame.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "foundation/log.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/test_support.h"

namespace {

// A small map: the player's room and one room north of it, with a slide-free letter.
std::string small_map() {
  std::string text = "X";
  for (int line = 0; line < 12; ++line) text += std::string(11, '@') + "\n";
  for (int line = 0; line < 11; ++line) text += std::string(12, '@') + "\n";
  for (int line = 0; line < 24; ++line) text += std::string(12, 'D') + "\n";
  for (int line = 0; line < 11; ++line) {
    std::string row;
    for (int i = 0; i < 11; ++i) row += (i == 5 && (line == 5 || line == 4)) ? "AAE@" : "@@@@";
    text += row + "\n";
  }
  return text;
}

vesk_mw* open_window(int layout, int docked, int display) {
  OConfig::setup_default_config(nullptr);
  OConfig::set_current_layout(layout);
  OConfig::set_automap_docked(docked);
  OConfig::set_automap_display(display);
  OConfig::set_direction_button_enable(1);
  return gui_test::show_main_window();
}

bool has_map(vesk_mw* window) {
  const vesk_automap& m = window->automap->renderer.model;
  return m.room_present(11, 11) && m.room_present(11, 9) && !m.room_present(13, 11);
}

TEST(AutomapInWindow, TitleTagsReachTheAutomapWindow) {
  vesk_mw* window = open_window(1, 1, 1);
  vesk_automap_window* map = window->automap;
  EXPECT_EQ(map->GetName(), "main automap");
  window->session.process_tagged_data("areaname", "Old Forest", 10);
  EXPECT_STREQ(map->area_name.text(), "Old Forest");
  window->session.process_tagged_data("combat", "whatever", 8);
  EXPECT_EQ(map->combat, 1);
  window->session.process_tagged_data("ncombat", "", 0);
  EXPECT_EQ(map->combat, 0);
  window->session.process_tagged_data("combat", "", 0);
  window->session.disconnect("Connection to server closed.");  // the map is reset
  EXPECT_EQ(map->combat, 0);
  EXPECT_STREQ(map->area_name.text(), "");
  window->Destroy();
}

TEST(AutomapInWindow, DirsTagEnablesThePadAndLightsItsExitsAndTheCompass) {
  vesk_mw* window = open_window(1, 1, 1);
  vesk_direction_pad& pad = *window->direction_pad;
  ASSERT_TRUE(pad.buttons[0]->IsShown());
  // At the top of the right column.
  const wxSize client = window->GetClientSize();
  EXPECT_EQ(pad.buttons[10]->GetPosition(), wxPoint(client.GetWidth() - 97 - 2, 2));
  for (vesk_command_button* b : pad.buttons) EXPECT_EQ(b->button.state, vesk_button_disabled);
  window->session.process_tagged_data("dirs", "on AB", 5);
  for (vesk_command_button* b : pad.buttons) EXPECT_EQ(b->button.state, vesk_button_normal);
  std::string lit;
  for (vesk_command_button* b : pad.buttons)
    if (b->active) lit += b->label + " ";
  EXPECT_EQ(lit, "N Out ");
  EXPECT_EQ(window->automap->renderer.model.exits, 1);
  window->session.process_tagged_data("dirs", "on @A", 5);  // bad code: the mask stays
  EXPECT_EQ(window->automap->renderer.model.exits, 1);
  window->session.process_tagged_data("dirs", "off", 3);
  for (vesk_command_button* b : pad.buttons) EXPECT_EQ(b->button.state, vesk_button_disabled);
  EXPECT_TRUE(pad.buttons[1]->active);

  OConfig::set_direction_button_enable(0);
  for (vesk_command_button* b : pad.buttons) EXPECT_FALSE(b->IsShown());
  window->Destroy();
}

TEST(AutomapInWindow, DockedAndSeparateModesSwitchKeepingTheMap) {
  vesk_mw* window = open_window(1, 1, 1);
  window->session.process_tagged_data("login", "Wanderer", 8);
  // A map waits while the last one settles; the window's ticks decode it.
  const std::string map = small_map();
  window->session.process_tagged_data("map", map.c_str(), int(map.size()));
  ASSERT_TRUE(gui_test::pump_events_until([&] { return has_map(window); }, 3000));
  vesk_automap_window* automap = window->automap;
  EXPECT_EQ(automap->GetParent(), window);
  EXPECT_EQ(automap->GetPosition(), wxPoint(2, 2));
  EXPECT_TRUE(automap->IsShown());
  EXPECT_FALSE(window->automap_frame->IsShown());

  OConfig::set_automap_docked(0);
  window->rebuild_layout();
  EXPECT_EQ(automap->GetParent(), window->automap_frame);
  EXPECT_TRUE(window->automap_frame->IsShown());
  EXPECT_EQ(window->automap_frame->GetClientSize(),
            wxSize(automap->get_width(), automap->get_height()));
  EXPECT_EQ(automap->GetPosition(), wxPoint(0, 0));
  EXPECT_TRUE(has_map(window));

  // Into the main display's text area ("Embedded"), then beside the text again.
  OConfig::set_automap_docked(1);
  OConfig::set_current_layout(0);
  EXPECT_EQ(automap->GetParent(), window->main_display->textctrl);
  EXPECT_FALSE(window->automap_frame->IsShown());
  EXPECT_TRUE(automap->IsShown());
  OConfig::set_current_layout(2);
  EXPECT_EQ(automap->GetParent(), window);
  EXPECT_TRUE(has_map(window));

  // A zoom resizes the window and keeps the option.
  const int width = automap->get_width();
  window->increase_map_size();
  EXPECT_EQ(automap->get_width(), width + 36);
  EXPECT_EQ(OConfig::get_automap_size(), automap->renderer.model.cell_size);
  window->options.set_automap_cell_size(6);
  EXPECT_EQ(automap->get_width(), 131);
  EXPECT_EQ(OConfig::get_automap_size(), 7);
  EXPECT_TRUE(has_map(window));
  window->Destroy();
}

TEST(AutomapInWindow, ClosingTheFrameSwitchesTheMapOffAndItComesBackInPlace) {
  vesk_mw* window = open_window(1, 0, 0);
  vesk_automap_frame* frame = window->automap_frame;
  // Moved as the player moves it: once the frame is on the screen and its mapping handled,
  // which puts it where it first shows (the handler here runs after the frame's own).
  bool mapped = false;
  const unsigned long calls = on_mapping(*frame, [&] { mapped = true; });
  window->set_automap_display(1);
  const bool came_up = frame->IsShown() && gui_test::pump_events_until([&] { return mapped; });
  forget_mapping(*frame, calls);
  ASSERT_TRUE(came_up);
  frame->Move(150, 120);
  gui_test::pump_events_until([&] { return frame->GetPosition() == wxPoint(150, 120); }, 2000);
  const wxPoint place = frame->GetPosition();
  frame->Close();
  EXPECT_FALSE(frame->IsShown());
  EXPECT_FALSE(window->automap->IsShown());
  EXPECT_EQ(OConfig::get_automap_display(), 0);
  EXPECT_EQ(OConfig::get_automap_docked(), 0);  // closing does not dock the map
  int x = 0, y = 0;
  ASSERT_TRUE(OConfig::get_automap_frame_position(&x, &y));
  EXPECT_EQ(wxPoint(x, y), place);

  window->set_automap_display(1);
  EXPECT_TRUE(frame->IsShown());
  EXPECT_TRUE(window->automap->IsShown());
  EXPECT_EQ(frame->GetPosition(), place);
  window->Destroy();
}

TEST(AutomapInWindow, AFramePlaceOffEveryScreenIsMovedOnScreen) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  vesk_mw* window = open_window(1, 0, 0);
  vesk_automap_frame* frame = window->automap_frame;
  EXPECT_FALSE(frame->IsShown());
  OConfig::set_automap_frame_position(30000, -30000);
  window->set_automap_display(1);
  ASSERT_TRUE(frame->IsShown());
  const wxRect screen = wxDisplay(0u).GetClientArea();
  const wxPoint place = frame->GetPosition();
  EXPECT_TRUE(screen.Contains(place)) << place.x << "," << place.y;
  EXPECT_NE(log.text().find("the map at 30000,-30000 would not show"),
            std::string::npos)
      << log.text();
  window->Destroy();
}

}  // namespace
