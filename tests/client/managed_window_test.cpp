// The real main window under a window manager (openbox on a display of this program's
// own), clicked and typed at through XTest as a player does: the keyboard focus after a
// click on the window itself, double clicks on the buttons and the automap's compass, the
// disconnect dialog after the link dropped, and links in a chat channel.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "client/config.h"
#include "client/exit_dialogs.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "display/automap.h"
#include "display/automap_window.h"
#include "display/channel_model.h"
#include "display/channel_window.h"
#include "display/direction_pad.h"
#include "display/textctrl.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::main_text;
using gui_test::tick_until;
using test_support::occurrences;

// The main window shown and active, then moved by the window manager to a place of the
// test's (where it first puts a window is its own choice), with XTest aimed at its
// display.
vesk_mw* managed_window() {
  setenv("DISPLAY", gui_test::display_name(), 1);
  vesk_mw* window = gui_test::show_main_window();
  EXPECT_TRUE(tick_until(window, [&] { return window->IsShownOnScreen() && window->IsActive(); },
                         10000));
  const wxRect place(40, 30, 984, 728);
  window->SetSize(place);
  // The window's own idea of its rectangle changes at once; where the X server has its
  // client area (under the frame's title bar), and the client area's size, only once the
  // window manager has carried the change out.
  EXPECT_TRUE(tick_until(window, [&] {
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    const wxSize client = window->GetClientSize();
    return origin.x >= place.x && origin.x < place.x + 20 && origin.y >= place.y &&
           origin.y < place.y + 120 && client.GetWidth() > place.width - 40 &&
           client.GetHeight() > place.height - 150;
  }, 10000));
  return window;
}

wxPoint centre(const wxRect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Left presses that reached w (the toolkit's own handling goes on).
struct press_count {
  explicit press_count(wxWindow* w) {
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK})
      w->Bind(type, [this](wxMouseEvent& event) {
        ++count;
        event.Skip();
      });
  }
  int count = 0;
};

// A point of the window's own background: no shown child covers it, nor the logo.
bool find_background(vesk_mw* window, wxPoint* found) {
  const wxSize client = window->GetClientSize();
  for (int y = 4; y < client.GetHeight() - 4; y += 2)
    for (int x = 4; x < client.GetWidth() - 4; x += 2) {
      bool covered = logo_hit(window->logo_area, x, y);
      for (wxWindow* child : window->GetChildren())
        covered = covered || (child->IsShown() && !child->IsTopLevel() &&
                              child->GetRect().Inflate(2).Contains(x, y));
      if (!covered) {
        *found = window->ClientToScreen(wxPoint(x, y));
        return true;
      }
    }
  return false;
}

TEST(ManagedWindow, AClickOnTheBackgroundOrTheLogoLeavesTypingInTheInputLine) {
  OConfig::setup_default_config(nullptr);
  // The column under the docked automap shows the background.
  OConfig::set_current_layout(1);
  OConfig::set_automap_docked(1);
  OConfig::set_automap_display(1);
  test_support::stand_in_browser browser;  // the logo opens the game's web page
  browser.install();
  browser.put_on_path(browser.old_path());
  vesk_mw* window = managed_window();
  vesk_line_edit& line = window->input_window->line_edit;
  // The logo's place is worked out as the window paints: each point is found just before
  // its click.
  auto background = [&] {
    wxPoint found;
    EXPECT_TRUE(find_background(window, &found));
    return found;
  };
  auto logo = [&] {
    window->Refresh();
    window->Update();
    const vesk_logo_placement& area = window->logo_area;
    return window->ClientToScreen(
        wxPoint(area.rect_x + area.rect_width / 2, area.rect_y + area.rect_height / 2));
  };
  struct {
    const char* name;
    std::function<wxPoint()> at;
    const char* typed;
  } cases[] = {{"background", background, "look"}, {"logo", logo, "west"}};
  press_count presses(window);
  wxUIActionSimulator player;
  for (const auto& c : cases) {
    line.Clear();
    const int before = presses.count;
    player.MouseMove(c.at());
    player.MouseClick();
    ASSERT_TRUE(tick_until(window, [&] { return presses.count > before; }, 5000)) << c.name;
    player.Text(c.typed);
    EXPECT_TRUE(tick_until(window, [&] { return line.GetValue() == c.typed; }, 5000))
        << c.name << ": the input line holds '" << line.GetValue() << "'";
  }
  EXPECT_TRUE(tick_until(window, [&] {
    return test_support::read_file(browser.record()) == vesk_mw::main_web_page();
  }, 10000)) << main_text(window);
  EXPECT_EQ(test_support::wait_for_browsers(), 0);
  window->Destroy();
}

// The second press of a fast double click reaches the toolkit as a double click alone: the
// pad and the compass still walk twice.
TEST(ManagedWindow, ADoubleClickOnAPadButtonOrTheCompassWalksTwice) {
  OConfig::setup_default_config(nullptr);
  OConfig::set_current_layout(1);
  OConfig::set_automap_docked(1);
  OConfig::set_automap_display(1);
  OConfig::set_direction_button_enable(1);
  vesk_mw* window = managed_window();
  window->session.process_tagged_data("login", "Wanderer", 8);
  window->session.process_tagged_data("dirs", "on", 2);
  vesk_command_button* north = window->direction_pad->buttons[1];
  vesk_automap_renderer* compass = &window->automap->renderer;
  ASSERT_TRUE(tick_until(window, [&] {
    return north->IsShownOnScreen() && compass->IsShownOnScreen();
  }, 5000));
  // The compass's arrow below the centre.
  const int frame = compass->model.frame_size;
  const wxPoint arrow(frame / 2, frame * 3 / 4);
  const std::string compass_word = automap_direction_word(compass->model.direction_at(arrow.x, arrow.y));
  ASSERT_EQ(compass_word, "south");
  struct {
    const char* name;
    wxWindow* target;
    wxPoint at;
    const char* word;
  } cases[] = {
      {"pad", north, centre(north->GetScreenRect()), "north"},
      {"compass", compass, compass->ClientToScreen(arrow), "south"},
  };
  wxUIActionSimulator player;
  for (const auto& c : cases) {
    press_count presses(c.target);
    player.MouseMove(c.at);
    player.MouseDblClick();
    ASSERT_TRUE(tick_until(window, [&] { return presses.count >= 2; }, 5000)) << c.name;
    // Each press echoes its word like a typed line.
    EXPECT_TRUE(tick_until(window, [&] { return occurrences(main_text(window), c.word) == 2; }))
        << c.name << ":\n" << main_text(window);
  }
  window->Destroy();
}

// "Logoff" in the disconnect dialog once the server has dropped the link: the dialog just
// closes; no offline "quit" ends the program.
TEST(ManagedWindow, LogoffAfterTheLinkDroppedOnlyClosesTheDialog) {
  test_support::temp_dir certs;
  ASSERT_TRUE(gui_test::trust_test_server(certs));
  test_support::game_server_process server(certs.file("server.pem"), certs.file("server.key"),
                                           {"--packet"});
  ASSERT_GT(server.port, 0);
  OConfig::setup_default_config(nullptr);
  vesk_mw* window = managed_window();
  // The start-up connection goes to the default port, where nothing listens.
  ASSERT_TRUE(tick_until(window, [&] {
    return main_text(window).find("To log in again") != std::string::npos;
  }, 20000)) << main_text(window);
  window->commands.process_command(("connect " + std::to_string(server.port)).c_str(), 0);
  ASSERT_TRUE(tick_until(window, [&] { return window->session.playing(); }, 10000))
      << main_text(window);

  window->exit_dialogs->menu_disconnect();
  wxDialog* dialog = window->exit_dialogs->disconnect_dialog;
  ASSERT_TRUE(tick_until(window, [&] { return dialog->IsShownOnScreen(); }, 5000));
  server.stop();
  ASSERT_TRUE(tick_until(window, [&] { return !window->session.is_connected(); }, 20000));
  const size_t said = main_text(window).size();
  wxWindow* logoff = dialog->FindWindow(wxID_OK);
  ASSERT_NE(logoff, nullptr);
  wxUIActionSimulator player;
  player.MouseMove(centre(logoff->GetScreenRect()));
  player.MouseClick();
  EXPECT_TRUE(tick_until(window, [&] { return !dialog->IsShown(); }, 5000));
  EXPECT_EQ(window->exit_countdown, 0);
  EXPECT_EQ(main_text(window).find("quit", said), std::string::npos) << main_text(window);
  window->Destroy();
}

// A click on a web link in a chat channel opens it only while "Enable URL Linking" is on:
// the channel's text comes from other players.
TEST(ManagedWindow, ALinkInAChannelOpensOnlyWithTheOptionOn) {
  OConfig::setup_default_config(nullptr);
  OConfig::set_channel_window_enable(1);
  OConfig::set_channel_window_dupe(0);
  OConfig::set_url_hotlinking(0);
  test_support::stand_in_browser browser;
  browser.install();
  browser.put_on_path(browser.old_path());
  vesk_mw* window = managed_window();
  window->session.process_tagged_data("login", "Wanderer", 8);
  window->session.process_tagged_data("chdiv", "gossip", 6);
  const std::string url = "http://127.0.0.1/notes";
  const std::string text = url + " is where the notes are\n";
  window->session.begin_server_output();
  window->session.server_output(text.data(), int(text.size()));
  window->session.end_server_output();
  window->session.process_tagged_data("chudiv", "", 0);
  vesk_channel* gossip = window->channel_window->list.find_channel("gossip");
  ASSERT_NE(gossip, nullptr);
  window->channel_window->list.select_channel("gossip");
  auto* display = dynamic_cast<vesk_ansi_display*>(gossip->display);
  ASSERT_NE(display, nullptr);
  vesk_textctrl* pane = display->textctrl;
  ASSERT_TRUE(tick_until(window, [&] { return pane->IsShownOnScreen(); }, 5000));
  // The link's line on the pane: its third character.
  const vesk_textctrl_model& model = display->model.textctrl;
  int url_line = -1;
  for (int line = 0; line <= model.get_last_line(); ++line)
    if (model.line_text(line).rfind(url, 0) == 0) url_line = line;
  ASSERT_GE(url_line, 0);
  wxPoint at(-1, -1);
  const int x = 3 * model.get_char_width('h');
  for (int y = 0; y < pane->GetSize().GetHeight() && at.y < 0; ++y) {
    int line = -1, offset = -1;
    model.translate_xy_to_line_and_offset(x, y, &line, &offset);
    if (line == url_line) at = pane->ClientToScreen(wxPoint(x, y + model.get_line_height() / 2));
  }
  ASSERT_GE(at.y, 0) << "the link's line is not on the pane";

  press_count presses(pane);
  wxUIActionSimulator player;
  player.MouseMove(at);
  player.MouseClick();
  ASSERT_TRUE(tick_until(window, [&] { return presses.count == 1; }, 5000));
  // A link would open with the next tick.
  for (int i = 0; i < 3; ++i) window->tick();
  EXPECT_EQ(test_support::wait_for_browsers(), 0);
  EXPECT_EQ(access(browser.record().c_str(), F_OK), -1);

  OConfig::set_url_hotlinking(1);
  player.MouseClick();
  ASSERT_TRUE(tick_until(window, [&] { return presses.count == 2; }, 5000));
  EXPECT_TRUE(tick_until(window, [&] {
    return test_support::read_file(browser.record()) == url;
  }, 10000));
  EXPECT_EQ(test_support::wait_for_browsers(), 0);
  window->Destroy();
}

}  // namespace
