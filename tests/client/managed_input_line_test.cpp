// The input line's keys pressed as a player presses them (XTest, modifiers down first and
// up last) in the real main window under a window manager, playing against the local game
// server: where the main display's view goes.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/config.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "tests/support/driven_client.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/managed_window.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::main_text;
using gui_test::tick_until;
using test_support::event_bound_ms;

// What a test presses: a text typed key by key (lower-case letters and blanks), or one key
// with the modifiers held around it.
struct press {
  const char* text = nullptr;
  int key = 0;
  int modifiers = wxMOD_NONE;
};
press typed(const char* text) { return {text, 0, wxMOD_NONE}; }
press key(int key, int modifiers = wxMOD_NONE) { return {nullptr, key, modifiers}; }

// The main window playing against the local game server, with the keyboard in the input
// line.
class ManagedInputLine : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(gui_test::trust_test_server(certs));
    OConfig::setup_default_config(nullptr);
    window = gui_test::managed_window();
    player = std::make_unique<wxUIActionSimulator>();
    // The start-up connection goes to the default port, where nothing listens.
    ASSERT_TRUE(tick_until(window, [&] {
      return main_text(window).find("To log in again") != std::string::npos;
    }, event_bound_ms)) << main_text(window);
    server = std::make_unique<test_support::game_server_process>(
        certs.file("server.pem"), certs.file("server.key"),
        std::vector<std::string>{"--packet"});
    ASSERT_GT(server->port, 0);
    window->commands.process_command(("connect " + std::to_string(server->port)).c_str(), 0);
    ASSERT_TRUE(tick_until(window, [&] {
      return window->session.playing() && window->IsActive() &&
             wxWindow::FindFocus() == &line();
    }, event_bound_ms)) << main_text(window);
    releases = std::make_unique<gui_test::release_count>(&line());
  }
  void TearDown() override {
    if (window) window->Destroy();
  }

  vesk_line_edit& line() { return window->input_window->line_edit; }
  // Returns once the line has handled the press's last key release, so all of it.
  void press_keys(const press& p) {
    const int before = releases->count();
    int keys = 0;
    if (p.text) {
      player->Text(p.text);
      keys = int(strlen(p.text));
    } else {
      player->Char(p.key, p.modifiers);
      keys = gui_test::release_count::keys(p.modifiers);
    }
    ASSERT_TRUE(tick_until(window, [&] { return releases->count() >= before + keys; },
                           event_bound_ms))
        << "the input line holds '" << line().GetValue() << "'";
  }
  // Keys named as xdotool names them, each pressed and let go in turn.
  void press_x_keys(const std::string& names) {
    const int before = releases->count();
    int keys = 1;
    for (char c : names) keys += c == ' ';
    ASSERT_EQ(test_support::xdotool("key " + names), 0) << names;
    ASSERT_TRUE(tick_until(window, [&] { return releases->count() >= before + keys; },
                           event_bound_ms))
        << names;
  }

  test_support::temp_dir certs;
  std::unique_ptr<test_support::game_server_process> server;
  vesk_mw* window = nullptr;
  // Made once the window is up: XTest aims at the display named then.
  std::unique_ptr<wxUIActionSimulator> player;
  std::unique_ptr<gui_test::release_count> releases;
};

// The main display scrolled back and "Locking Scrollback" off: a key that types nothing on
// its own leaves the view where it is, pressed alone or held for a scroll key or Ctrl+C,
// so each press of a scroll key goes on from the view the last one left; a letter typed
// brings the newest text back.
TEST_F(ManagedInputLine, KeysThatTypeNothingLeaveTheScrolledBackViewWhereItIs) {
  OConfig::set_locking_scrollback_enable(0);
  window->debug_fill_main_output();
  vesk_ansi_display* main = window->main_display;
  vesk_textctrl_model& lines = main->textctrl->model;
  const auto view = [&] { return lines.get_scroll_position(); };
  const auto scroll_back = [&] {
    main->follow_output();
    for (int i = 0; i < 3; ++i) press_keys(key(WXK_PAGEUP));
    ASSERT_FALSE(main->is_following());
  };

  const struct {
    const char* name;
    press pressed;
    int presses;
    int direction;  // -1: each press shows older text, 1: newer
  } scroll_keys[] = {
      {"Shift+PageUp", key(WXK_PAGEUP, wxMOD_SHIFT), 3, -1},
      {"Ctrl+Up", key(WXK_UP, wxMOD_CONTROL), 2, -1},
      {"Ctrl+Shift+Up", key(WXK_UP, wxMOD_CONTROL | wxMOD_SHIFT), 2, -1},
      {"Ctrl+Down", key(WXK_DOWN, wxMOD_CONTROL), 1, 1},
      {"Shift+PageDown", key(WXK_PAGEDOWN, wxMOD_SHIFT), 1, 1},
      {"Ctrl+Shift+Down", key(WXK_DOWN, wxMOD_CONTROL | wxMOD_SHIFT), 1, 1},
  };
  for (const auto& c : scroll_keys) {
    SCOPED_TRACE(c.name);
    scroll_back();
    for (int i = 0; i < c.presses; ++i) {
      const int before = view();
      press_keys(c.pressed);
      EXPECT_GT((view() - before) * c.direction, 0) << "press " << i + 1;
      EXPECT_FALSE(main->is_following()) << "press " << i + 1;
    }
  }

  // Alone, as xdotool names them; Caps Lock twice, to leave it off.
  scroll_back();
  const int back = view();
  for (const char* alone : {"Shift_L", "Control_R", "Alt_L", "Super_L",
                            "ISO_Level3_Shift", "Caps_Lock Caps_Lock"}) {
    press_x_keys(alone);
    EXPECT_EQ(view(), back) << alone;
    EXPECT_FALSE(main->is_following()) << alone;
  }

  // Ctrl+C over a selection in the main display, as a player copies it.
  lines.set_selection(view() - 2, 0, view() - 1, 3);
  press_keys(key('c', wxMOD_CONTROL));
  EXPECT_FALSE(lines.has_selection());
  EXPECT_EQ(view(), back);
  EXPECT_FALSE(main->is_following());

  press_keys(typed("x"));
  EXPECT_TRUE(main->is_following());
  EXPECT_GE(view(), lines.get_last_line());
  EXPECT_EQ(line().GetValue().ToStdString(), "x");
}

}  // namespace
