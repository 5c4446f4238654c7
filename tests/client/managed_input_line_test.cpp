// The input line's keys pressed as a player presses them (XTest, modifiers down first and
// up last) in the real main window under a window manager, playing against the local game
// server: what the line then holds, what the server receives, and where the main display's
// view goes.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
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

// The main window playing against the local game server, which records every line it
// receives, with the keyboard in the input line.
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
        std::vector<std::string>{"--packet", "--record", record});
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
  // How often the server received the bytes as a line.
  size_t times_sent(const std::string& sent) const {
    return test_support::occurrences(test_support::read_file(record),
                                     test_support::to_hex(sent + "\n"));
  }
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
  const std::string record = certs.file("record.txt");
  std::unique_ptr<test_support::game_server_process> server;
  vesk_mw* window = nullptr;
  // Made once the window is up: XTest aims at the display named then.
  std::unique_ptr<wxUIActionSimulator> player;
  std::unique_ptr<gui_test::release_count> releases;
};

// The keys that give the line its own meaning, pressed in the line: the history (Up, Down),
// a line break (Ctrl+Enter), clearing (Ctrl+K), Up and Down with the caret inside a text
// of several lines, and what Enter leaves with "cmd_pushthrough" (the line sent stays,
// selected: a key typed replaces it, Enter sends it again, Home goes to its start, Up shows
// the command before it, Shift+Up the line itself). Each case sends words of its own, so
// the history it walks is the one it made.
TEST_F(ManagedInputLine, TheLinesOwnKeysAsPressed) {
  const struct {
    const char* name;
    bool pushthrough;
    std::vector<press> presses;
    const char* text;  // the line's text after the presses
    long caret;        // -1: at the end of the text
    bool selected;     // the whole text selected
    std::vector<std::pair<const char*, size_t>> sent;  // a line and how often it was sent
  } cases[] = {
      {"Down walks back to the text typed before Up",
       false,
       {typed("bow"), key(WXK_RETURN), typed("nod"), key(WXK_RETURN), typed("gr"),
        key(WXK_UP), key(WXK_UP), key(WXK_DOWN), key(WXK_DOWN)},
       "gr", -1, false, {{"bow", 1}, {"nod", 1}}},
      {"Up recalls the lines sent, newest first, and Enter sends the one shown",
       false,
       {typed("laugh"), key(WXK_RETURN), typed("cry"), key(WXK_RETURN), key(WXK_UP),
        key(WXK_UP), key(WXK_RETURN)},
       "", -1, false, {{"laugh", 2}, {"cry", 1}}},
      {"Ctrl+Enter breaks the line, Enter sends both lines as one text",
       false,
       {typed("say one"), key(WXK_RETURN, wxMOD_CONTROL), typed("two"), key(WXK_RETURN)},
       "", -1, false, {{"say one\ntwo", 1}}},
      {"Ctrl+K clears the line",
       false,
       {typed("junk"), key('k', wxMOD_CONTROL), typed("kneel"), key(WXK_RETURN)},
       "", -1, false, {{"kneel", 1}, {"junkkneel", 0}}},
      // "aa\nbb\ncc" with the caret before the last "c": Up goes to the line break before
      // it, and on to the one before, then to the start; Down to the next line break.
      {"Up and Down inside a text of several lines move the caret",
       false,
       {typed("wink"), key(WXK_RETURN), typed("aa"), key(WXK_RETURN, wxMOD_CONTROL),
        typed("bb"), key(WXK_RETURN, wxMOD_CONTROL), typed("cc"), key(WXK_LEFT), key(WXK_UP),
        key(WXK_UP), key(WXK_UP), key(WXK_DOWN)},
       "aa\nbb\ncc", 2, false, {{"wink", 1}}},
      {"with cmd_pushthrough a key typed replaces the line sent",
       true,
       {typed("shrug"), key(WXK_RETURN), typed("x")},
       "x", -1, false, {{"shrug", 1}}},
      {"with cmd_pushthrough Enter leaves the line sent selected, and sends it again",
       true,
       {typed("cheer"), key(WXK_RETURN), key(WXK_RETURN)},
       "cheer", -1, true, {{"cheer", 2}}},
      {"with cmd_pushthrough Home goes to the start of the line sent",
       true,
       {typed("sigh"), key(WXK_RETURN), key(WXK_HOME)},
       "sigh", 0, false, {{"sigh", 1}}},
      {"with cmd_pushthrough Up shows the command before the one sent",
       true,
       {typed("clap"), key(WXK_RETURN), typed("bounce"), key(WXK_RETURN), key(WXK_UP)},
       "clap", -1, false, {{"clap", 1}, {"bounce", 1}}},
      {"with cmd_pushthrough Shift+Up shows the line sent, then Up the one before",
       true,
       {typed("yawn"), key(WXK_RETURN), typed("blink"), key(WXK_RETURN),
        key(WXK_UP, wxMOD_SHIFT), key(WXK_UP)},
       "yawn", -1, false, {{"yawn", 1}, {"blink", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OConfig::set_cmd_pushthrough(c.pushthrough ? 1 : 0);
    line().Clear();
    for (const press& p : c.presses) press_keys(p);
    EXPECT_TRUE(tick_until(window, [&] {
      for (const auto& [sent, times] : c.sent)
        if (times > 0 && times_sent(sent) < times) return false;
      return true;
    }, event_bound_ms));
    for (const auto& [sent, times] : c.sent) EXPECT_EQ(times_sent(sent), times) << sent;
    EXPECT_EQ(line().GetValue().ToStdString(), c.text);
    EXPECT_EQ(line().GetInsertionPoint(), c.caret < 0 ? line().GetLastPosition() : c.caret);
    long from = 0, to = 0;
    line().GetSelection(&from, &to);
    if (c.selected) {
      EXPECT_EQ(from, 0);
      EXPECT_EQ(to, line().GetLastPosition());
    } else {
      EXPECT_EQ(from, to);
    }
  }
}

// Keypad walking with Alt held, which leaves the keypad walking: each press is a step of
// its own, though Alt went down before it and is still down.
TEST_F(ManagedInputLine, AKeypadKeyWithAltHeldWalksAStepAPress) {
  OConfig::set_keypad_walking(1);
  for (size_t step = 1; step <= 2; ++step) {
    press_keys(key(WXK_NUMPAD_UP, wxMOD_ALT));
    EXPECT_TRUE(tick_until(window, [&] { return times_sent("north") >= step; }, event_bound_ms))
        << "press " << step;
  }
  EXPECT_EQ(times_sent("north"), 2u);
  EXPECT_EQ(line().GetValue().ToStdString(), "");
}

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
