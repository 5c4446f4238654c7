// The real main window under a window manager (openbox on a display of this program's
// own), clicked and typed at through XTest as a player does: double clicks on the buttons
// and the automap's compass, the disconnect dialog after the link dropped, and links in a
// chat channel, and windows hidden before the toolkit heard they were mapped. (Where the
// keyboard goes after a click: managed_focus_test.cpp; the input line's own keys:
// managed_input_line_test.cpp.)
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <wx/utils.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "client/config.h"
#include "client/exit_dialogs.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "client/popup_windows.h"
#include "display/automap.h"
#include "display/automap_window.h"
#include "display/channel_model.h"
#include "display/channel_window.h"
#include "display/direction_pad.h"
#include "display/textctrl.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/managed_window.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::centre;
using gui_test::main_text;
using gui_test::managed_window;
using gui_test::press_count;
using gui_test::tick_until;
using test_support::event_bound_ms;
using test_support::occurrences;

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
    ASSERT_TRUE(tick_until(window, [&] { return presses.count() >= 2; }, 5000)) << c.name;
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
  ASSERT_TRUE(tick_until(window, [&] { return presses.count() == 1; }, 5000));
  // A link would open with the next tick.
  for (int i = 0; i < 3; ++i) window->tick();
  EXPECT_EQ(test_support::wait_for_browsers(), 0);
  EXPECT_EQ(access(browser.record().c_str(), F_OK), -1);

  OConfig::set_url_hotlinking(1);
  player.MouseClick();
  ASSERT_TRUE(tick_until(window, [&] { return presses.count() == 2; }, 5000));
  EXPECT_TRUE(tick_until(window, [&] {
    return test_support::read_file(browser.record()) == url;
  }, 10000));
  EXPECT_EQ(test_support::wait_for_browsers(), 0);
  window->Destroy();
}

// The main window under the window manager, its map in a frame of its own and hidden, with
// the server's popup "Notes" defined.
vesk_mw* window_with_notes() {
  OConfig::setup_default_config(nullptr);
  OConfig::set_automap_docked(0);
  OConfig::set_automap_display(0);
  vesk_mw* window = managed_window();
  const std::string notes = "Notes\nYour Notes\n60 12\nnotes\n\n";
  window->session.process_tagged_data("window_create", notes.c_str(), int(notes.size()));
  return window;
}

}  // namespace

// A popup, the map's own frame and a dialog, each shown and hidden again once the window
// manager has mapped it but before the toolkit has heard so (a popup's button pressed twice
// in quick succession): each stays hidden, and the next press shows it.
TEST(ManagedWindow, AWindowHiddenBeforeItsMappingWasHeardOfStaysHidden) {
  vesk_mw* window = window_with_notes();
  vesk_popup_window* popup = window->popup_manager->find_window("Notes");
  ASSERT_NE(popup, nullptr);
  wxDialog* dialog = window->exit_dialogs->disconnect_dialog;
  struct {
    const char* title;
    wxTopLevelWindow* shown;
    std::function<void()> show, hide;
  } cases[] = {
      {"Your Notes", popup, [&] { popup->button->toggle_state(); },
       [&] { popup->button->toggle_state(); }},
      {"Quendris Map", window->automap_frame, [&] { window->toggle_automap(); },
       [&] { window->toggle_automap(); }},
      {"Disconnect Warning", dialog,
       [&] { window->exit_dialogs->show_dialog(window->exit_dialogs->disconnect_dialog); },
       [&] { dialog->Hide(); }},
  };
  void* toolkit = wxGetDisplay();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    test_support::managed_frame frame;
    const auto on_screen = [&] {
      return c.shown->IsShownOnScreen() && test_support::read_managed_frame(c.title, frame);
    };
    const auto gone = [&] {
      return !c.shown->IsShown() && !test_support::read_managed_frame(c.title, frame);
    };
    // A first showing, which the toolkit may put off until it knows the borders.
    c.show();
    ASSERT_TRUE(tick_until(window, on_screen, event_bound_ms));
    c.hide();
    ASSERT_TRUE(tick_until(window, gone, event_bound_ms));

    c.show();
    test_support::flush_requests(toolkit);
    ASSERT_TRUE(test_support::wait_for_managed_frame(c.title, event_bound_ms));
    c.hide();
    // Every event the X server sent so far handled, the mapping's among them.
    ASSERT_TRUE(tick_until(window, [&] {
      return !test_support::events_unread_after_sync(toolkit) &&
             !test_support::read_managed_frame(c.title, frame);
    }, event_bound_ms));
    ASSERT_FALSE(c.shown->IsShown());

    c.show();
    EXPECT_TRUE(tick_until(window, on_screen, event_bound_ms));
    c.hide();
    EXPECT_TRUE(tick_until(window, gone, event_bound_ms));
  }
  window->Destroy();
}

// A window manager may destroy a frame with the program's window still inside (any client
// may destroy any window), and the toolkit hears of it only when it next reads its events.
// A dialog and a popup hidden, then the map's frame deleted with the main window, each
// just after its X window went, cost the program nothing: an X error would end it at the
// sync that takes in the server's answers.
TEST(ManagedWindow, AWindowWhoseXWindowWentIsHiddenOrDeletedWithoutAnXError) {
  vesk_mw* window = window_with_notes();
  vesk_popup_window* popup = window->popup_manager->find_window("Notes");
  ASSERT_NE(popup, nullptr);
  popup->button->toggle_state();
  window->toggle_automap();
  wxDialog* dialog = window->exit_dialogs->disconnect_dialog;
  window->exit_dialogs->show_dialog(window->exit_dialogs->disconnect_dialog);
  const char* const titles[] = {"Disconnect Warning", "Your Notes", "Quendris Map"};
  ASSERT_TRUE(tick_until(window, [&] {
    test_support::managed_frame frame;
    for (const char* title : titles)
      if (!test_support::read_managed_frame(title, frame)) return false;
    return dialog->IsShownOnScreen() && popup->IsShownOnScreen() &&
           window->automap_frame->IsShownOnScreen();
  }, event_bound_ms));
  void* toolkit = wxGetDisplay();
  const struct {
    const char* title;
    std::function<void()> end;
  } cases[] = {
      {"Disconnect Warning", [&] { dialog->Hide(); }},
      {"Your Notes", [&] { popup->button->toggle_state(); }},
      {"Quendris Map", [&] {
         window->Destroy();
         wxTheApp->ProcessIdle();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(test_support::destroy_managed_window(c.title));
    c.end();
    test_support::events_unread_after_sync(toolkit);
  }
}
