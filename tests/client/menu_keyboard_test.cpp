// The menu bar through the keyboard, as a player uses it: the real main window connected
// to tools/game_server.py on 127.0.0.1, on a display of this program's own, with XTEST
// key presses.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "client/config.h"
#include "client/exit_dialogs.h"
#include "client/launcher_args.h"
#include "client/main_window.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::main_text;
using gui_test::tick_until;

bool shows(vesk_mw* window, const std::string& wanted, size_t from) {
  const std::string text = main_text(window);
  return text.size() > from && text.find(wanted, from) != std::string::npos;
}

TEST(MenuKeyboard, MnemonicsReachTheHandlersWhileConnected) {
  test_support::temp_dir certs;
  ASSERT_TRUE(gui_test::trust_test_server(certs));
  test_support::game_server_process server(certs.file("server.pem"), certs.file("server.key"),
                                           {"--packet"}, false);
  ASSERT_GT(server.port, 0);
  strcpy(launcher_version, "4.2-test");

  vesk_mw* window = gui_test::open_main_window();
  // The connect of the construction goes to the program's refusing port (test_main.cpp).
  ASSERT_TRUE(tick_until(window, [&] { return shows(window, "To log in again", 0); },
                         test_support::event_bound_ms))
      << main_text(window);
  window->commands.process_command(("connect " + std::to_string(server.port)).c_str(), 0);
  ASSERT_TRUE(tick_until(window, [&] { return window->session.playing(); },
                         test_support::event_bound_ms))
      << main_text(window);

  // XTEST opens the display by name.
  setenv("DISPLAY", gui_test::display_name(), 1);
  wxUIActionSimulator player;
  const wxRect pane = window->main_display->GetScreenRect();
  const wxPoint middle(pane.GetLeft() + pane.GetWidth() / 2, pane.GetTop() + pane.GetHeight() / 2);
  player.MouseMove(middle);
  ASSERT_TRUE(tick_until(window, [&] { return wxGetMousePosition() == middle; }, test_support::event_bound_ms));
  // A menu opened by its mnemonic takes the item's key once the toolkit has shown it.
  int menus_opened = 0;
  window->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
    ++menus_opened;
    event.Skip();
  });
  const auto open_menu = [&](char mnemonic) {
    const int before = menus_opened;
    player.Char(mnemonic, wxMOD_ALT);
    return tick_until(window, [&] { return menus_opened > before; }, test_support::event_bound_ms);
  };

  // File / Connect while connected.
  size_t from = main_text(window).size();
  ASSERT_TRUE(open_menu('f'));
  player.Char('c');
  EXPECT_TRUE(tick_until(window, [&] {
    return shows(window, "\nYou are already connected to the server.\n", from);
  }, 5000)) << main_text(window).substr(from);
  EXPECT_TRUE(window->session.is_connected());

  // Help / About: the client's and the launcher's versions.
  from = main_text(window).size();
  ASSERT_TRUE(open_menu('h'));
  player.Char('a');
  EXPECT_TRUE(tick_until(window, [&] {
    return shows(window, "\nQuendris Client Version: 1.098-g64-rc1\nLauncher Version:          "
                         "4.2-test\n", from);
  }, 5000)) << main_text(window).substr(from);

  // File / Disconnect while playing asks first.
  ASSERT_TRUE(open_menu('f'));
  player.Char('d');
  EXPECT_TRUE(tick_until(
      window, [&] { return window->exit_dialogs->disconnect_dialog->IsShown(); }, 5000));
  EXPECT_TRUE(window->session.is_connected());
  window->exit_dialogs->disconnect_dialog->Hide();

  window->Destroy();
  gui_test::pump_events_until([] { return false; }, 100);
  launcher_version[0] = '\0';
}

}  // namespace
