// Popups and channels end to end: the real main window over the packet link to
// tools/game_server.py (behaviour "popups") on 127.0.0.1, with Ctrl+1 pressed in the
// input line through the X server.
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "client/config.h"
#include "client/main_window.h"
#include "display/channel_window.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/test_support.h"

namespace {

std::string pane_text(const vesk_ansi_display* display) {
  const vesk_textctrl_model& text = display->model.textctrl;
  std::string all;
  for (int line = 0; line <= text.get_last_line(); ++line) {
    all += text.line_text(line);
    if (text.line_hard_newline(line)) all += "\n";
  }
  return all;
}

bool contains(const std::string& text, const std::string& wanted) {
  return text.find(wanted) != std::string::npos;
}

class PopupScreen : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gui_test::trust_test_server(certs));
    server = std::make_unique<test_support::game_server_process>(
        certs.file("server.pem"), certs.file("server.key"),
        std::vector<std::string>{"--packet", "--record", record(), "--behaviour", "popups"});
    ASSERT_GT(server->port, 0);
    window = gui_test::open_main_window();
    // The start-up connection goes to the program's refusing port; this one reaches the
    // test server.
    window->session.connection->close_connection("Connection to server closed.\n");
    window->commands.process_command(("connect " + std::to_string(server->port)).c_str(), 1);
  }
  void TearDown() override {
    if (window) window->Destroy();
    gui_test::pump_events_until([] { return false; }, 100);
  }

  std::string record() const { return certs.file("record.txt"); }
  // The server received the line (inside a packet of the record).
  bool server_got(const std::string& line) {
    return contains(test_support::read_file(record()), test_support::to_hex(line + "\n"));
  }

  test_support::temp_dir certs;
  std::unique_ptr<test_support::game_server_process> server;
  vesk_mw* window = nullptr;
};

TEST_F(PopupScreen, CtrlOneOpensThePopupAndItsDivertedTextShowsThereOnly) {
  ASSERT_TRUE(gui_test::pump_events_until(
      [&] { return window->session.playing() && window->popup_manager->has_popups(); },
      test_support::event_bound_ms))
      << pane_text(window->main_display);
  vesk_popup_window* popup = window->popup_manager->find_window("Notes");
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(popup->IsShown());
  EXPECT_EQ(popup->GetTitle(), "Your Notes");

  window->focus_input_line();
  gui_test::pump_events_until([] { return false; }, 200);
  wxUIActionSimulator player;
  player.Char('1', wxMOD_CONTROL);
  ASSERT_TRUE(gui_test::pump_events_until(
      [&] { return server_got("qvlwindow open Notes") && server_got("notes"); },
      test_support::event_bound_ms))
      << test_support::read_file(record());
  EXPECT_TRUE(popup->IsShown());
  // Its "&Popups" item (the first popup's id) is checked.
  wxMenuItem* item = window->GetMenuBar()->FindItem(94);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetItemLabelText(), "Notes");
  EXPECT_TRUE(item->IsChecked());
  EXPECT_TRUE(gui_test::pump_events_until(
      [&] { return contains(pane_text(popup->display), "Buy bread. Feed the cat."); },
      test_support::event_bound_ms))
      << pane_text(popup->display);
  EXPECT_FALSE(contains(pane_text(window->main_display), "Buy bread"));
  EXPECT_EQ(window->session.output_target, window->main_display);

  // Chat goes to its channel, and (the channel window being off) to the main display too.
  window->commands.process_command("gossip", 0);
  EXPECT_TRUE(gui_test::pump_events_until(
      [&] { return contains(pane_text(window->main_display), "Aldric gossips"); },
      test_support::event_bound_ms));
  vesk_channel* gossip = window->channel_window->list.find_channel("gossip");
  ASSERT_NE(gossip, nullptr);
  EXPECT_TRUE(contains(pane_text(static_cast<vesk_ansi_display*>(
                           static_cast<vesk_channel_display*>(gossip->display))),
                       "Aldric gossips: fair winds!"));
  EXPECT_EQ(window->session.channel_diversion, 0);

  // Ctrl+1 again closes it; the server hears of it.
  window->focus_input_line();
  player.Char('1', wxMOD_CONTROL);
  EXPECT_TRUE(gui_test::pump_events_until([&] { return server_got("qvlwindow close Notes"); },
                                          test_support::event_bound_ms));
  EXPECT_FALSE(popup->IsShown());
  EXPECT_FALSE(item->IsChecked());

  // The menu item opens it as well.
  wxCommandEvent chosen(wxEVT_MENU, 94);
  window->GetEventHandler()->ProcessEvent(chosen);
  EXPECT_TRUE(popup->IsShown());
  EXPECT_TRUE(item->IsChecked());

  // The connection ends: the popups go, the output stays in the main display.
  window->session.disconnect("Connection to server closed.\n");
  EXPECT_FALSE(window->popup_manager->has_popups());
  EXPECT_EQ(window->popup_manager->find_window("Notes"), nullptr);
  EXPECT_EQ(window->session.output_target, window->main_display);
  EXPECT_NE(window->GetMenuBar()->FindItem(110), nullptr);  // "Not Connected"
  EXPECT_EQ(window->GetMenuBar()->FindItem(94), nullptr);
}

}  // namespace
