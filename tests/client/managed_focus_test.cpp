// Where the keyboard goes after a click, through the real main window under a window
// manager: a click on any panel or control of the window, then typing, and the keys reach
// the input line.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <cstring>
#include <functional>
#include <string>

#include "client/config.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "client/popup_windows.h"
#include "display/ansi_display.h"
#include "display/automap_window.h"
#include "display/automap_window_model.h"
#include "display/builtin_images.h"
#include "display/button_bars.h"
#include "display/channel_model.h"
#include "display/channel_window.h"
#include "display/direction_pad.h"
#include "display/group_display.h"
#include "display/main_display.h"
#include "display/status_panels.h"
#include "display/textctrl.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/managed_window.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::centre;
using gui_test::main_text;
using gui_test::press_count;
using gui_test::tick_until;

void tag(vesk_mw* window, const char* name, const std::string& data) {
  window->session.process_tagged_data(name, data.c_str(), int(data.size()));
}

// A point of w given in its own client coordinates, on the screen.
wxPoint on_screen(wxWindow* w, int x, int y) { return w->ClientToScreen(wxPoint(x, y)); }

TEST(ManagedFocus, AClickOnAnyPanelOrControlLeavesTypingInTheInputLine) {
  OConfig::setup_default_config(nullptr);
  OConfig::set_current_layout(1);  // the automap and the group display in the left column
  OConfig::set_automap_docked(1);
  OConfig::set_automap_display(1);
  OConfig::set_group_status_display(1);
  OConfig::set_direction_button_enable(1);
  OConfig::set_hint_button_enable(1);
  OConfig::set_fkey_button_display(1);
  OConfig::set_popup_display(1);
  OConfig::set_status_bar(1);
  OConfig::set_sky_bar(1);
  OConfig::set_hpbar_enable(1);
  OConfig::set_channel_window_enable(1);
  test_support::stand_in_browser browser;  // the logo opens the game's web page
  browser.install();
  browser.put_on_path(browser.old_path());
  // The padlock's picture gives the icon its place; the buttons and the status bar draw
  // with the test look.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  load_embedded_images();
  gui_test::use_test_button_look();
  vesk_mw* window = gui_test::managed_window();
  vesk_line_edit& line = window->input_window->line_edit;

  // Every panel that shows while playing, with something in it.
  tag(window, "login", "Wanderer");
  tag(window, "dirs", "on CV");
  tag(window, "b1", "Look\nlook");
  tag(window, "hp", "150 200 30 120 90 90");
  tag(window, "group", "150 200 30 120 90 90 Wanderer\n50 100 60 120 10 90 Brannoc\n");
  tag(window, "skystate", "110 3 720 12:00 pm");
  tag(window, "window_create", "Notes\nYour Notes\n60 12\nnotes\n\n");
  tag(window, "chdiv", "gossip");
  const std::string chat = "Aldric gossips: fair winds!\n";
  window->session.begin_server_output();
  window->session.server_output(chat.data(), int(chat.size()));
  window->session.end_server_output();
  tag(window, "chudiv", "");
  vesk_channel* gossip = window->channel_window->list.find_channel("gossip");
  ASSERT_NE(gossip, nullptr);
  window->channel_window->list.select_channel("gossip");
  auto* gossip_display = dynamic_cast<vesk_channel_display*>(gossip->display);
  ASSERT_NE(gossip_display, nullptr);
  vesk_popup_window* notes = window->popup_manager->find_window("Notes");
  ASSERT_NE(notes, nullptr);
  vesk_status_bar* bar = window->status_bar;
  vesk_automap_window* automap = window->automap;

  struct click_case {
    const char* name;
    wxWindow* target;  // the window the press reaches
    std::function<wxPoint()> at;
    const char* typed;
    std::function<void()> before = [] {};
  };
  auto middle = [](wxWindow* w) { return [w] { return centre(w->GetScreenRect()); }; };
  const click_case cases[] = {
      {"background", window,
       [&] {
         wxPoint found;
         EXPECT_TRUE(gui_test::find_background(window, &found));
         return found;
       },
       "look"},
      // The logo's place is worked out as the window paints.
      {"logo", window,
       [&] {
         window->Refresh();
         window->Update();
         const vesk_logo_placement& area = window->logo_area;
         return on_screen(window, area.rect_x + area.rect_width / 2,
                          area.rect_y + area.rect_height / 2);
       },
       "west"},
      {"main pane", window->main_display->textctrl, middle(window->main_display->textctrl),
       "score"},
      // Half way up the trough, above the thumb of the filled pane: a page up.
      {"main pane's scrollbar", window->main_display->scrollbar,
       middle(window->main_display->scrollbar), "east",
       [&] { window->debug_fill_main_output(); }},
      {"input line's frame", window->input_window,
       [&] {
         return on_screen(window->input_window, 0,
                          window->input_window->GetClientSize().GetHeight() / 2);
       },
       "north"},
      {"automap's title bar", automap,
       [&] { return on_screen(automap, automap->GetClientSize().GetWidth() / 2, automap_map_y / 2); },
       "south"},
      // The centre of the map, where no compass arrow lies.
      {"automap's map", &automap->renderer, middle(&automap->renderer), "up"},
      {"direction pad button", window->direction_pad->buttons[1],
       middle(window->direction_pad->buttons[1]), "down"},
      {"hint button", window->hint_buttons->buttons[0], middle(window->hint_buttons->buttons[0]),
       "inventory"},
      {"function key button", window->fkey_bar->buttons[0], middle(window->fkey_bar->buttons[0]),
       "equipment"},
      {"channel tab", gossip_display->tab, middle(gossip_display->tab), "where"},
      {"channel tab's small button", gossip_display->tab->small_button,
       middle(gossip_display->tab->small_button), "time"},
      {"channel group button", window->channel_window->group_button,
       middle(window->channel_window->group_button), "weather"},
      {"channel pane", gossip_display->textctrl, middle(gossip_display->textctrl), "news"},
      {"group display", window->group_display, middle(window->group_display), "quest"},
      {"vitals display", window->status_display, middle(window->status_display), "affects"},
      {"status bar's clock", bar,
       [&] { return on_screen(bar, (bar->model.clock_left + bar->model.clock_right) / 2, 10); },
       "time"},
      {"status bar's padlock", bar,
       [&] { return on_screen(bar, (bar->model.lock_x + bar->model.lock_right) / 2, 10); },
       "scan", [&] { window->main_display->freeze_output(); }},
      {"sky", bar->sky, middle(bar->sky), "sleep"},
      // Last: the popup it opens may cover other panels.
      {"popup bar button", notes->button, middle(notes->button), "who"},
  };
  wxUIActionSimulator player;
  for (const click_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tick_until(window, [&] { return c.target->IsShownOnScreen(); }, 5000));
    c.before();
    line.Clear();
    press_count presses(c.target);
    player.MouseMove(c.at());
    player.MouseClick();
    ASSERT_TRUE(tick_until(window, [&] { return presses.count() > 0; }, 5000));
    player.Text(c.typed);
    EXPECT_TRUE(tick_until(window, [&] { return line.GetValue() == c.typed; }, 5000))
        << "the input line holds '" << line.GetValue() << "'";
  }
  EXPECT_TRUE(window->main_display->is_following());  // the padlock's click
  EXPECT_TRUE(tick_until(window, [&] {
    return test_support::read_file(browser.record()) == vesk_mw::main_web_page();
  }, 10000)) << main_text(window);
  EXPECT_EQ(test_support::wait_for_browsers(), 0);
  window->Destroy();
}

}  // namespace
