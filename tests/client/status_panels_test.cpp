// The main window's vitals display, group display and status bar: the tags and commands
// that reach them, where the layouts put them, and the reset when the connection ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/config.h"
#include "client/main_window.h"
#include "display/automap_window.h"
#include "display/glyph_font.h"
#include "display/group_display.h"
#include "display/main_display.h"
#include "display/status_panels.h"
#include "display/textctrl.h"
#include "foundation/clock.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"

namespace {

vesk_mw* open_window(int layout) {
  // An earlier case's window goes first: its end takes the configuration's listener away.
  gui_test::pump_events_until([] { return false; }, 100);
  if (!status_font)
    status_font = new vesk_glyph_font(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                                      wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                      wxFONTENCODING_DEFAULT);
  vesk_mw* window = gui_test::open_main_window();
  // The window settles at its size (the menu bar takes its share) before the panels count.
  gui_test::pump_events_until([] { return false; }, 300);
  // A character of its own per case, so no case finds the options another one set.
  static int cases = 0;
  const std::string name = "Wanderer" + std::to_string(++cases);
  window->session.process_tagged_data("login", name.c_str(), int(name.size()));
  OConfig::set_current_layout(layout);
  return window;
}

void tag(vesk_mw* window, const char* name, const char* data) {
  window->session.process_tagged_data(name, data, int(strlen(data)));
}

TEST(StatusPanels, TagsReachThePanelsAndTheEndOfTheConnectionResetsThem) {
  vesk_mw* window = open_window(1);
  vesk_status_display* vitals = window->status_display;
  vesk_status_bar* bar = window->status_bar;
  EXPECT_TRUE(bar->IsShown());
  EXPECT_TRUE(vitals->IsShown());
  // Hit points, enemy and experience all on: two rows of 21.
  EXPECT_EQ(vitals->GetSize().GetHeight(), 42);
  EXPECT_EQ(bar->GetSize().GetHeight(), 21);
  EXPECT_EQ(bar->GetPosition().y, vitals->GetPosition().y + 42 + OConfig::get_input_height());

  tag(window, "hp", "150 200 30 120 90 90");
  tag(window, "enemyhp", "40 a grey wolf");
  tag(window, "xpp", "500 200");
  EXPECT_EQ(vitals->model.hp, 150);
  EXPECT_EQ(vitals->model.move_max, 90);
  EXPECT_EQ(vitals->model.enemy_name, "a grey wolf");
  EXPECT_EQ(vitals->model.exp_values[0], 500);
  tag(window, "ncombat", "");
  EXPECT_EQ(vitals->model.enemy_percent, -1);

  tag(window, "skystate", "110 3 720 12:00 pm");
  EXPECT_EQ(bar->model.clock_text, "12:00 pm");
  EXPECT_EQ(bar->sky->model.minute, 720);
  EXPECT_EQ(bar->sky->GetToolTipText(), "The sky is clear.");
  EXPECT_TRUE(bar->sky->IsShown());
  tag(window, "icons", "10");
  EXPECT_EQ(bar->model.icon_on[0], 1);
  window->commands.process_command("//icons 01", 0);
  EXPECT_EQ(bar->model.icon_on[0], 0);
  EXPECT_EQ(bar->model.icon_on[1], 1);

  // A pong counts only for a ping that went out.
  tag(window, "event", "qvpong");
  EXPECT_EQ(bar->model.ping_count, 0);
  window->session.ping_sent_us = vesk_gettimeofday_useconds() - 120000;
  tag(window, "event", "qvpong");
  EXPECT_EQ(bar->model.ping_count, 1);
  EXPECT_GE(bar->model.ping_average, 120);

  // The group in the left column: its rows' height, and the window laid out around it.
  vesk_group_display* group = window->group_display;
  EXPECT_FALSE(group->IsShown());
  tag(window, "group", "150 200 30 120 90 90 Wanderer\n50 100 60 120 10 90 Brannoc\n");
  EXPECT_TRUE(group->IsShown());
  EXPECT_EQ(group->GetParent(), window);
  EXPECT_EQ(group->model.placement, 1);
  EXPECT_EQ(group->GetSize().GetHeight(), 2 + 2 * group->model.row_height + 1);
  // Below the docked automap (its height with its title bar, and 12).
  EXPECT_EQ(group->GetPosition(), wxPoint(2, window->automap->get_height() + 12));
  tag(window, "group", "garbage");
  EXPECT_FALSE(group->IsShown());

  // The sky option hides the sky inside the bar.
  OConfig::set_sky_bar(0);
  EXPECT_FALSE(bar->sky->IsShown());
  OConfig::set_sky_bar(1);

  window->session.disconnect("Connection to server closed.");
  EXPECT_FALSE(bar->IsShown());
  EXPECT_FALSE(vitals->IsShown());
  EXPECT_FALSE(group->IsShown());
  EXPECT_EQ(bar->model.ping_count, 0);
  EXPECT_EQ(bar->model.clock_text, "");
  EXPECT_EQ(vitals->model.hp, -1);
  EXPECT_EQ(vitals->model.enemy_name, "(no enemy)");
  EXPECT_TRUE(group->model.members.empty());
  window->Destroy();
}

TEST(StatusPanels, TheGroupGrowsUpwardsInLayoutTwoAndDocksInTheMainDisplayInLayoutZero) {
  vesk_mw* window = open_window(2);
  vesk_group_display* group = window->group_display;
  tag(window, "group", "1 1 1 1 1 1 A\n");
  const int bottom = group->GetPosition().y + group->GetSize().GetHeight();
  tag(window, "group", "1 1 1 1 1 1 A\n1 1 1 1 1 1 B\n1 1 1 1 1 1 .C\n");
  EXPECT_EQ(group->GetSize().GetHeight(), 4 + 2 * group->model.row_height +
                                              group->model.compact_row_height + 6);
  EXPECT_EQ(group->GetPosition().y + group->GetSize().GetHeight(), bottom);

  OConfig::set_current_layout(0);
  EXPECT_EQ(group->GetParent(), window->main_display->textctrl);
  EXPECT_EQ(group->model.placement, 2);
  EXPECT_TRUE(group->IsShown());
  EXPECT_EQ(group->GetSize().GetHeight(), group->model.get_needed_height());
  // Off: hidden, and the main display keeps it hidden.
  OConfig::set_group_status_display(0);
  EXPECT_FALSE(group->IsShown());
  window->Destroy();
}

TEST(StatusPanels, AFrozenMainDisplayShowsThePadlockAndItsClickFollowsAgain) {
  vesk_mw* window = open_window(1);
  vesk_status_bar* bar = window->status_bar;
  window->input_keys.lock_main_output();
  ASSERT_FALSE(window->is_main_output_following());
  wxMouseEvent click(wxEVT_LEFT_DOWN);
  click.m_x = bar->model.lock_x;
  click.m_y = 5;
  click.m_leftDown = true;
  bar->GetEventHandler()->ProcessEvent(click);
  EXPECT_TRUE(window->is_main_output_following());
  window->Destroy();
}

}  // namespace
