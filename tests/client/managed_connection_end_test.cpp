// The end of a connection through the real main window under a window manager, with the
// local game server: after the server lit the direction pad, a server close and
// "//disconnect" typed into the input line each reset the whole window, and a click on the
// pad afterwards walks nowhere: no echo, nothing sent, the pad drawn disabled.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/config.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "client/popup_windows.h"
#include "display/automap_window.h"
#include "display/button_bars.h"
#include "display/channel_window.h"
#include "display/direction_pad.h"
#include "display/group_display.h"
#include "display/status_panels.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/managed_window.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::centre;
using gui_test::main_text;
using gui_test::press_count;
using gui_test::tick_until;

// Whether the screen shows the picture over w's client area (0xRRGGBB against the
// bitmap's bytes).
bool screen_shows(wxWindow* w, const vesk_bitmap& picture) {
  const wxPoint at = w->ClientToScreen(wxPoint(0, 0));
  const int width = picture.GetWidth(), height = picture.GetHeight();
  const std::vector<uint32_t> shown = test_support::read_screen(at.x, at.y, width, height);
  if (shown.size() != size_t(width) * size_t(height)) return false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = picture.pixel_at(x, y);
      const uint32_t wanted = uint32_t(p[vesk_bitmap::red_byte]) << 16 |
                              uint32_t(p[vesk_bitmap::green_byte]) << 8 |
                              p[vesk_bitmap::blue_byte];
      if (shown[size_t(y) * size_t(width) + size_t(x)] != wanted) return false;
    }
  return true;
}

// "north" as the server's record writes a packet: in hexadecimal digits.
const char* const north_hex = "6e6f727468";

// The server's greeting, as its script writes bytes ("\n" is a line feed): the login, the
// room's exits that light the pad (north, east, south and west), the area's name and a
// fight for the automap's title, a hint button, a popup, and the vitals, the group and
// the sky.
const char* const greeting =
    ";slogin;Wanderer;elogin;The Crossroads\\n;sdirs;on CV;edirs;"
    ";sareaname;The Crossroads;eareaname;;scombat;;ecombat;;sb2;Look\\nlook;eb2;"
    ";swindow_create;Notes\\nYour Notes\\n60 12\\nnotes\\n\\n;ewindow_create;"
    ";shp;150 200 30 120 90 90;ehp;;sskystate;110 3 720 12:00 pm;eskystate;"
    ";sgroup;150 200 30 120 90 90 Wanderer\\n50 100 60 120 10 90 Brannoc\\n;egroup;";

TEST(ManagedConnectionEnd, AfterAServerCloseOrDisconnectThePadIsOffAndEveryPanelReset) {
  test_support::temp_dir certs;
  ASSERT_TRUE(gui_test::trust_test_server(certs));
  OConfig::setup_default_config(nullptr);
  OConfig::set_current_layout(1);
  OConfig::set_automap_docked(1);
  OConfig::set_automap_display(1);
  OConfig::set_group_status_display(1);
  OConfig::set_direction_button_enable(1);
  OConfig::set_hint_button_enable(1);
  OConfig::set_status_bar(1);
  OConfig::set_hpbar_enable(1);
  OConfig::set_channel_window_enable(1);  // shown only while playing
  gui_test::use_test_button_look();  // the pad's pictures
  vesk_mw* window = gui_test::managed_window();
  // The start-up connection goes to the default port, where nothing listens.
  ASSERT_TRUE(tick_until(window, [&] {
    return main_text(window).find("To log in again") != std::string::npos;
  }, 20000)) << main_text(window);
  vesk_direction_pad& pad = *window->direction_pad;
  vesk_command_button* north = pad.buttons[1];
  vesk_line_edit& line = window->input_window->line_edit;
  wxUIActionSimulator player;
  // Somewhere the pointer changes no button's look: the middle of the main pane.
  auto pointer_away = [&] {
    player.MouseMove(centre(window->main_display->GetScreenRect()));
  };

  struct close_case {
    const char* name;
    std::function<void(test_support::game_server_process&)> close;
  };
  const close_case cases[] = {
      {"server close", [](test_support::game_server_process& server) { server.stop(); }},
      {"//disconnect",
       [&](test_support::game_server_process&) {
         line.Clear();
         player.Text("//disconnect");
         player.Char(WXK_RETURN);
       }},
  };
  const std::string script = certs.file("greeting.txt");
  test_support::write_file(script, greeting);
  int round = 0;
  for (const close_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string record = certs.file("record" + std::to_string(++round) + ".txt");
    test_support::game_server_process server(certs.file("server.pem"), certs.file("server.key"),
                                             {"--packet", "--script", script, "--record",
                                              record});
    ASSERT_GT(server.port, 0);
    window->commands.process_command(("connect " + std::to_string(server.port)).c_str(), 0);
    ASSERT_TRUE(tick_until(window, [&] { return window->session.playing(); }, 10000))
        << main_text(window);
    window->commands.process_command("east", 1);  // the server answers with a map
    ASSERT_TRUE(tick_until(window, [&] {
      return north->button.state == vesk_button_normal && north->active &&
             window->automap->renderer.model.value(11, 11, 0) != 0 &&
             window->automap->area_name.length() > 0 && window->automap->combat == 1 &&
             window->popup_manager->has_popups() && window->group_display->IsShown() &&
             window->status_display->IsShown() && window->status_bar->IsShown() &&
             window->hint_buttons->buttons[1]->label == "Look" &&
             window->channel_window->blank_display->IsShown();
    }, 10000)) << main_text(window);
    pointer_away();
    ASSERT_TRUE(tick_until(window, [&] { return screen_shows(north, north->normal_bitmap); },
                           5000)) << "the lit North never reached the screen";

    const size_t said = main_text(window).size();
    c.close(server);
    ASSERT_TRUE(tick_until(window, [&] {
      return !window->session.is_connected() &&
             main_text(window).find("To log in again", said) != std::string::npos;
    }, 20000)) << main_text(window);

    // Each step of the reset, on the window's own panels.
    EXPECT_EQ(line.history.current_set(), history_set::offline);
    EXPECT_EQ(window->session.phase, connection_phase::logged_out);
    EXPECT_EQ(window->GetTitle(), "Quendris");
    for (vesk_fkey_button* key : window->fkey_bar->buttons) EXPECT_EQ(key->active, 0);
    EXPECT_FALSE(window->status_bar->IsShown());
    EXPECT_FALSE(window->status_display->IsShown());
    EXPECT_FALSE(window->group_display->IsShown());
    EXPECT_NE(main_text(window).find("\nConnection to server closed.\n", said), std::string::npos)
        << main_text(window);
    for (vesk_command_button* button : pad.buttons)
      EXPECT_EQ(button->button.state, vesk_button_disabled) << button->label;
    EXPECT_EQ(window->hint_buttons->buttons[0]->label, "Connect");
    EXPECT_EQ(window->hint_buttons->buttons[1]->label, "");
    EXPECT_FALSE(window->hint_buttons->buttons[1]->IsShown());
    EXPECT_EQ(window->hint_buttons->buttons[hint_button_count - 1]->label, "Quit");
    EXPECT_EQ(window->automap->renderer.model.value(11, 11, 0), 0);
    EXPECT_EQ(window->automap->area_name.length(), 0);
    EXPECT_EQ(window->automap->combat, 0);
    EXPECT_FALSE(window->popup_manager->has_popups());
    EXPECT_FALSE(window->channel_window->blank_display->IsShown());  // laid out offline

    // The pad drawn disabled, and a click on North walks nowhere; the typing after it
    // still reaches the input line.
    EXPECT_TRUE(tick_until(window, [&] { return screen_shows(north, north->disabled_bitmap); },
                           5000)) << "North is not drawn disabled";
    const size_t closed = main_text(window).size();
    press_count presses(north);
    player.MouseMove(centre(north->GetScreenRect()));
    player.MouseClick();
    ASSERT_TRUE(tick_until(window, [&] { return presses.count() > 0; }, 5000));
    line.Clear();
    player.Text("look");
    EXPECT_TRUE(tick_until(window, [&] { return line.GetValue() == "look"; }, 5000))
        << "the input line holds '" << line.GetValue() << "'";
    EXPECT_EQ(main_text(window).find("north", closed), std::string::npos) << main_text(window);
    EXPECT_EQ(test_support::read_file(record).find(north_hex), std::string::npos);
    pointer_away();
    EXPECT_TRUE(tick_until(window, [&] { return screen_shows(north, north->disabled_bitmap); },
                           5000)) << "North is not drawn disabled after the click";
  }
  window->Destroy();
}

}  // namespace
