// The input line's keys pressed as a player presses them (XTest, modifiers down first and
// up last) in the real main window under a window manager, playing against the local game
// server: what the line then holds, what the server receives, and where the main display's
// view goes.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/config.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "client/popup_windows.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "tests/support/driven_client.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/managed_window.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

// Last: its macros (None, Bool) would clash with the names above.
#include <X11/XKBlib.h>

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
// receives and has defined the popup "Notes" (popup 1, whose command is "notes"), with the
// keyboard in the input line.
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
        std::vector<std::string>{"--packet", "--behaviour", "popups", "--record", record});
    ASSERT_GT(server->port, 0);
    window->commands.process_command(("connect " + std::to_string(server->port)).c_str(), 0);
    ASSERT_TRUE(tick_until(window, [&] {
      return window->session.playing() && window->popup_manager->find_window("Notes") &&
             window->IsActive() && wxWindow::FindFocus() == &line();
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
  // Keys pressed through xdotool, as it takes them; returns once the line has had the
  // key-ups of as many.
  void strike(const std::string& keys, int key_ups) {
    const int before = releases->count();
    ASSERT_EQ(test_support::xdotool(keys), 0) << keys;
    ASSERT_TRUE(tick_until(window, [&] { return releases->count() >= before + key_ups; },
                           event_bound_ms))
        << keys << ": the input line holds '" << line().GetValue() << "'";
  }
  // Keys named as xdotool names them, each pressed and let go in turn.
  void press_x_keys(const std::string& names) {
    int keys = 1;
    for (char c : names) keys += c == ' ';
    strike("key " + names, keys);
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

// The X server's keyboard layout for a test (setxkbmap on the test's display), the one
// before it back when the test ends. The toolkit takes a new layout from the X server's
// notice, which reaches it ahead of any key struck after the switch.
class keyboard_layout {
public:
  keyboard_layout() {
    const std::string query = run("-query");
    for (const char* field : {"layout", "variant"}) {
      const size_t at = query.find(std::string(field) + ":");
      if (at == std::string::npos) continue;
      const size_t from = query.find_first_not_of(' ', query.find(':', at) + 1);
      kept += std::string(" -") + field + " " + query.substr(from, query.find('\n', from) - from);
    }
  }
  ~keyboard_layout() {
    if (!kept.empty()) run(kept);
  }
  keyboard_layout(const keyboard_layout&) = delete;
  keyboard_layout& operator=(const keyboard_layout&) = delete;
  // True once the X server has the layout (and its variant, when one is named).
  bool use(const std::string& layout, const std::string& variant = "") {
    run("-layout " + layout + (variant.empty() ? "" : " -variant " + variant));
    const std::string query = run("-query");
    return query.find("layout:     " + layout + "\n") != std::string::npos &&
           (variant.empty() ? query.find("variant:") == std::string::npos
                            : query.find("variant:    " + variant + "\n") != std::string::npos);
  }

private:
  // setxkbmap with the arguments on the test's display; what it printed.
  static std::string run(const std::string& arguments) {
    const std::string command =
        std::string("setxkbmap -display ") + gui_test::display_name() + " " + arguments + " 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
      pclose(pipe);
    }
    return out;
  }

  std::string kept;
};

// Under the layouts that put characters on AltGr (German, French), AltGr with a key types
// the layout's character into the line, each arriving as typed, and no Ctrl shortcut acts
// (the toolkit reports AltGr as Ctrl and Alt): no popup opens, the automap and the font
// stay, nothing but the line reaches the server. A dead key then Space types the accent.
// Ctrl with a letter still acts: Ctrl+K clears the line, Ctrl+M shows or hides the
// automap. Keys are struck by their X key codes, as the layout has them.
TEST_F(ManagedInputLine, AltGrTypesTheLayoutsCharactersAndCtrlKeysStillAct) {
  const struct {
    const char* layout;
    std::vector<std::pair<int, const char*>> altgr;  // a key code with AltGr: what it types
    int dead_circumflex;                              // the key code of the dead "^"
  } layouts[] = {
      {"de",
       {{24, "@"}, {17, "["}, {18, "]"}, {16, "{"}, {19, "}"}, {20, "\\"}, {35, "~"},
        {94, "|"}},
       49},
      {"fr",
       {{19, "@"}, {14, "["}, {20, "]"}, {13, "{"}, {21, "}"}, {17, "\\"}, {15, "|"},
        {11, "~"}, {12, "#"}},
       34},
  };
  vesk_popup_window* notes = window->popup_manager->find_window("Notes");
  const int font = OConfig::get_main_font_size();
  const int automap = OConfig::get_automap_display();
  keyboard_layout keyboard;
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.layout);
    ASSERT_TRUE(keyboard.use(l.layout));
    line().Clear();
    std::string typed;
    for (const auto& [key_code, character] : l.altgr) {
      strike("keydown ISO_Level3_Shift key " + std::to_string(key_code) +
                 " keyup ISO_Level3_Shift",
             2);
      typed += character;
      EXPECT_EQ(line().GetValue().utf8_string(), typed) << "AltGr with key " << key_code;
    }
    strike("key " + std::to_string(l.dead_circumflex) + " space", 2);
    typed += "^";
    EXPECT_EQ(line().GetValue().utf8_string(), typed);
    EXPECT_FALSE(notes->IsShown());
    EXPECT_EQ(OConfig::get_main_font_size(), font);
    EXPECT_EQ(OConfig::get_automap_display(), automap);
    strike("key Return", 1);
    EXPECT_TRUE(tick_until(window, [&] { return times_sent(typed) == 1; }, event_bound_ms))
        << typed;
    EXPECT_EQ(times_sent("\x03"), 0u);  // no Ctrl+C: no break

    strike("type x", 1);
    strike("key ctrl+k", 2);
    EXPECT_EQ(line().GetValue().utf8_string(), "");
    strike("key ctrl+m", 2);
    EXPECT_NE(OConfig::get_automap_display(), automap);
    window->set_automap_display(automap);
  }
}

// Every layout reaches the Ctrl table. With ten popups defined, Ctrl with each key of the
// digit row opens the popup of the key's digit (its command reaches the server) and types
// nothing, under AZERTY (fr, be) and Lithuanian (lt) as under us, though AZERTY types
// & é " ' ( - è _ ç à on those keys unshifted and Lithuanian letters at both levels; again
// it closes the popup; Ctrl+Shift with the key labelled 1 shows or hides the automap;
// none of them changes the font, which Ctrl with keypad minus and the layout's own minus
// and = keys do. AltGr (us altgr-intl) types what the layout
// gives, its own character too (the ISO key's \ at every level), and is no Ctrl: "say a",
// AltGr with that key, "b" and Return send "say a\b", no suspend (0x1a); AltGr with F5
// sends F5's word, not Ctrl+F5's. Ctrl and Alt held as two keys are Ctrl with the key.
// While playing Shift+F10 sends "sf10" and the line's own menu does not open: the key
// typed next reaches the line. Keys are struck by their X key codes, as the layout has
// them.
TEST_F(ManagedInputLine, EveryLayoutReachesTheCtrlTable) {
  // The popups and their commands, which opening one sends.
  std::vector<std::pair<vesk_popup_window*, std::string>> popups = {
      {window->popup_manager->find_window("Notes"), "notes"}};
  for (int n = 2; n <= 10; ++n) {
    const std::string name = "List" + std::to_string(n);
    const std::string command = "list " + std::to_string(n);
    const std::string payload = name + "\nThe " + name + "\n30 8\n" + command + "\n";
    window->popup_manager->create_window(payload.data(), int(payload.size()));
    popups.push_back({window->popup_manager->find_window(name.c_str()), command});
    ASSERT_NE(popups.back().first, nullptr);
  }
  const auto shown = [&] {
    std::vector<vesk_popup_window*> open;
    for (const auto& [p, command] : popups)
      if (p->IsShown()) open.push_back(p);
    return open;
  };
  const auto commands_sent = [&] {
    std::map<vesk_popup_window*, size_t> sent;
    for (const auto& [p, command] : popups) sent[p] = times_sent(command);
    return sent;
  };
  const int font = OConfig::get_main_font_size();
  keyboard_layout keyboard;
  // The popup gone from the screen and the keyboard back in the line.
  const auto gone = [&](vesk_popup_window* p) {
    const std::string title(p->GetTitle().utf8_str());
    test_support::managed_frame frame;
    return tick_until(window, [&] {
      return !p->IsShown() && !test_support::read_managed_frame(title, frame) &&
             window->IsActive() && wxWindow::FindFocus() == &line();
    }, event_bound_ms);
  };

  struct row {
    const char* layout;
    const char* variant;
    std::string keys;  // as xdotool takes them
    int key_ups;
    std::string line;  // what the line holds afterwards
    std::vector<std::pair<std::string, size_t>> sent;  // a line and how often it was sent
    int popup;      // the digit whose popup the keys opened, -1 none
    bool automap;   // the automap shown or hidden
    int font_step;  // the main font's change in size
  };
  std::vector<row> rows;
  for (const auto& [layout, variant] :
       std::vector<std::pair<const char*, const char*>>{
           {"us", ""}, {"fr", ""}, {"be", ""}, {"lt", ""}}) {
    // X key codes 10 to 19: the keys labelled 1 to 9 and 0.
    for (int digit = 1; digit <= 10; ++digit)
      rows.push_back({layout, variant, "key ctrl+" + std::to_string(9 + digit), 2, "", {},
                      digit, false, 0});
    rows.push_back({layout, variant, "key ctrl+shift+10", 3, "", {}, -1, true, 0});
    rows.push_back({layout, variant, "key ctrl+KP_Subtract", 2, "", {}, -1, false, -1});
  }
  const std::vector<row> others = {
      {"us", "", "key ctrl+equal", 2, "", {}, -1, false, 1},
      {"us", "", "key ctrl+minus", 2, "", {}, -1, false, -1},
      {"us", "", "key ctrl+KP_Add", 2, "", {}, -1, false, 1},
      {"us", "", "key x ctrl+k", 3, "", {}, -1, false, 0},
      {"us", "", "key shift+F10 y", 3, "y", {{"sf10", 1}}, -1, false, 0},
      {"fr", "", "key ctrl+21", 2, "", {}, -1, false, 1},  // =
      {"be", "", "key ctrl+61", 2, "", {}, -1, false, 1},   // =
      {"be", "", "key ctrl+21", 2, "", {}, -1, false, -1},  // -
      {"be", "", "key ctrl+KP_Add", 2, "", {}, -1, false, 1},
      {"be", "", "key x ctrl+k", 3, "", {}, -1, false, 0},
      {"lt", "", "key ctrl+KP_Add", 2, "", {}, -1, false, 1},
      {"us", "altgr-intl",
       "key s a y space a keydown ISO_Level3_Shift key 94 keyup ISO_Level3_Shift key b Return",
       9, "", {{"say a\\b", 1}, {"\x1a", 0}, {"say a", 0}}, -1, false, 0},
      {"us", "altgr-intl", "keydown ISO_Level3_Shift key 10 keyup ISO_Level3_Shift", 2,
       "\u00b9", {}, -1, false, 0},
      {"us", "altgr-intl", "key x ctrl+alt+k", 4, "", {}, -1, false, 0},
      {"us", "altgr-intl", "keydown ISO_Level3_Shift key F5 keyup ISO_Level3_Shift", 2, "",
       {{"f05", 1}, {"cf05", 0}}, -1, false, 0},
  };
  rows.insert(rows.end(), others.begin(), others.end());

  // The popup each digit opened under the first layout; the others open the same.
  std::map<int, vesk_popup_window*> opened;
  int marks = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.layout) + " " + r.variant + ": " + r.keys);
    ASSERT_TRUE(keyboard.use(r.layout, r.variant));
    line().Clear();
    const int automap = OConfig::get_automap_display();
    const int font_before = OConfig::get_main_font_size();
    std::vector<size_t> before;
    for (const auto& [sent, times] : r.sent) before.push_back(times_sent(sent));
    const std::map<vesk_popup_window*, size_t> commands_before = commands_sent();

    strike(r.keys, r.key_ups);
    // The lines the keys sent reach the server before this one.
    const std::string mark = "mark " + std::to_string(++marks);
    window->commands.process_command(mark.c_str(), 0);
    ASSERT_TRUE(tick_until(window, [&] { return times_sent(mark) == 1; }, event_bound_ms));

    EXPECT_EQ(line().GetValue().utf8_string(), r.line);
    for (size_t i = 0; i < r.sent.size(); ++i)
      EXPECT_EQ(times_sent(r.sent[i].first) - before[i], r.sent[i].second)
          << test_support::to_hex(r.sent[i].first);
    EXPECT_EQ(OConfig::get_automap_display() != automap, r.automap);
    EXPECT_EQ(OConfig::get_main_font_size() - font_before, r.font_step);
    const std::vector<vesk_popup_window*> open = shown();
    const std::map<vesk_popup_window*, size_t> commands = commands_sent();
    for (const auto& [p, command] : popups)
      EXPECT_EQ(commands.at(p) - commands_before.at(p), size_t(open.size() == 1 && open[0] == p))
          << command;
    if (r.popup < 0) {
      EXPECT_TRUE(open.empty());
    } else if (open.size() != 1) {
      ADD_FAILURE() << open.size() << " popups open for digit " << r.popup;
    } else {
      if (!opened.count(r.popup)) {
        for (const auto& [digit, p] : opened) EXPECT_NE(p, open[0]) << "digits " << digit;
        opened[r.popup] = open[0];
      }
      EXPECT_EQ(open[0], opened[r.popup]) << "digit " << r.popup;
      // Again: the popup closes.
      strike(r.keys, r.key_ups);
      EXPECT_TRUE(gone(open[0]));
    }

    for (vesk_popup_window* p : shown()) {
      p->button->toggle_state();
      EXPECT_TRUE(gone(p));
    }
    window->set_automap_display(automap);
  }
  EXPECT_EQ(opened.size(), 10u);
  EXPECT_EQ(OConfig::get_main_font_size(), font);
}

// The keys that reached the line: of each key code, the key-downs since its last key-up
// (the press and its automatic repeats), and the key-ups.
class key_log {
public:
  explicit key_log(wxWindow* w) {
    std::shared_ptr<counts> seen = log;
    w->Bind(wxEVT_KEY_DOWN, [seen](wxKeyEvent& event) {
      ++seen->held_downs[event.GetKeyCode()];
      event.Skip();
    });
    w->Bind(wxEVT_KEY_UP, [seen](wxKeyEvent& event) {
      seen->held_downs[event.GetKeyCode()] = 0;
      ++seen->ups[event.GetKeyCode()];
      event.Skip();
    });
  }
  int held_downs(int key) const { return log->held_downs[key]; }
  int ups(int key) const { return log->ups[key]; }

private:
  struct counts {
    std::map<int, int> held_downs;
    std::map<int, int> ups;
  };
  std::shared_ptr<counts> log = std::make_shared<counts>();
};

// The X server's automatic repeat quick for the holds of a test (the first repeat 150 ms
// after the key went down, then one every 20 ms), and as it was again afterwards.
class quick_repeat {
public:
  quick_repeat() : display(XOpenDisplay(gui_test::display_name())) {
    if (display && XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval)) {
      XkbSetAutoRepeatRate(display, XkbUseCoreKbd, 150, 20);
      XSync(display, 0);
    }
  }
  ~quick_repeat() {
    if (!display) return;
    if (delay > 0) XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay, interval);
    XCloseDisplay(display);
  }
  quick_repeat(const quick_repeat&) = delete;
  quick_repeat& operator=(const quick_repeat&) = delete;

private:
  Display* display;
  unsigned int delay = 0;
  unsigned int interval = 0;
};

// The keys a test holds down through XTest: any still down when it ends (a case failed)
// come up, so none goes on repeating into what follows.
class hand {
public:
  explicit hand(wxUIActionSimulator& player) : player(player) {}
  ~hand() {
    for (int key : down) player.KeyUp(key);
  }
  hand(const hand&) = delete;
  hand& operator=(const hand&) = delete;
  void press(int key) {
    player.KeyDown(key);
    down.insert(key);
  }
  void let_go(int key) {
    player.KeyUp(key);
    down.erase(key);
  }

private:
  wxUIActionSimulator& player;
  std::set<int> down;
};

// One move of a player's hand.
struct stroke {
  enum kind {
    down,
    up,
    text,
    repeats,
    menu,
    click,
    elsewhere,
    line_menu,
    escape,
    show_notes,
    notes_title
  } what;
  int key = 0;
  const char* typed = nullptr;
};
stroke key_down(int key) { return {stroke::down, key}; }
stroke key_up(int key) { return {stroke::up, key}; }
stroke typing(const char* text) { return {stroke::text, 0, text}; }
// The key pressed last, still down, repeats twice: held past the repeat delay.
stroke repeated() { return {stroke::repeats}; }
// Alt with the key opens a menu of the menu bar, which keeps the key's key-up.
stroke alt_menu(int key) { return {stroke::menu, key}; }
// A click on the main display: a menu open closes, the main window is active again.
stroke click_main_display() { return {stroke::click}; }
// Another window becomes the active one.
stroke another_window() { return {stroke::elsewhere}; }
// A right click on the input line opens its own menu (Cut, Copy, Paste), which takes the
// keyboard.
stroke right_click_line() { return {stroke::line_menu}; }
// Escape closes the menu open: the input line has the keyboard again.
stroke escape_menu() { return {stroke::escape}; }
// The popup "Notes" opens, the keyboard staying with the input line.
stroke open_notes() { return {stroke::show_notes}; }
// A click on the popup's title bar makes it the active window: it hands the keys typed to
// the main window.
stroke click_notes_title() { return {stroke::notes_title}; }

// Keys rolled (the next down before the last is let go) and keys held, struck as a fast
// player strikes them: a key that goes down while another is down is a press of its own;
// a keypad direction or a Ctrl shortcut held acts once, whatever goes down or comes up
// around it while it is held; a key-up that never reached the line (a menu, another
// window took the keyboard) leaves no key held.
TEST_F(ManagedInputLine, KeysRolledAndHeldActOnceAPress) {
  OConfig::set_keypad_walking(1);
  const quick_repeat repeat;
  const key_log keys(&line());
  // What the window and the line report, kept as long as their handlers are bound.
  struct reports {
    int menus_opened = 0;
    int menus_closed = 0;
    // How often the automap option changed, as the line's key events find it: every
    // change a key makes is seen at the key event after it, at the latest the closing
    // Scroll Lock.
    int automap_changes = 0;
    int automap_seen = 0;
  };
  const auto seen = std::make_shared<reports>();
  window->Bind(wxEVT_MENU_OPEN, [seen](wxMenuEvent& event) {
    ++seen->menus_opened;
    event.Skip();
  });
  window->Bind(wxEVT_MENU_CLOSE, [seen](wxMenuEvent& event) {
    ++seen->menus_closed;
    event.Skip();
  });
  for (auto type : {wxEVT_KEY_DOWN, wxEVT_KEY_UP})
    line().Bind(type, [seen](wxKeyEvent& event) {
      if (OConfig::get_automap_display() != seen->automap_seen) {
        seen->automap_seen = OConfig::get_automap_display();
        ++seen->automap_changes;
      }
      event.Skip();
    });
  vesk_popup_window* notes = window->popup_manager->find_window("Notes");
  // A window of the test's own, to take the keyboard; it goes when the test ends.
  const char* const other_title = "Elsewhere";
  const std::unique_ptr<wxFrame, void (*)(wxFrame*)> other(
      new wxFrame(nullptr, wxID_ANY, other_title, wxPoint(700, 500), wxSize(200, 120)),
      [](wxFrame* frame) { frame->Destroy(); });
  hand keyboard(*player);

  const struct {
    const char* name;
    std::vector<stroke> strokes;
    std::vector<std::pair<const char*, size_t>> sent;  // a line and how often it was sent
    int automap_toggles;  // how often the automap was shown or hidden
    bool notes_opened;
    bool map_in_frame;  // the automap in a frame of its own, hidden at the start
  } cases[] = {
      {"two keypad keys rolled walk two steps",
       {key_down(WXK_NUMPAD_UP), key_down(WXK_NUMPAD_RIGHT), key_up(WXK_NUMPAD_UP),
        key_up(WXK_NUMPAD_RIGHT)},
       {{"north", 1}, {"east", 1}}, 0, false, false},
      {"three keypad keys rolled walk three steps",
       {key_down(WXK_NUMPAD_UP), key_down(WXK_NUMPAD_RIGHT), key_down(WXK_NUMPAD_DOWN),
        key_up(WXK_NUMPAD_UP), key_up(WXK_NUMPAD_RIGHT), key_up(WXK_NUMPAD_DOWN)},
       {{"north", 1}, {"east", 1}, {"south", 1}}, 0, false, false},
      {"Return rolled into a keypad key: the line and the step",
       {typing("smile"), key_down(WXK_RETURN), key_down(WXK_NUMPAD_UP), key_up(WXK_RETURN),
        key_up(WXK_NUMPAD_UP)},
       {{"smile", 1}, {"north", 1}}, 0, false, false},
      {"a letter rolled into a keypad key",
       {key_down('a'), key_down(WXK_NUMPAD_LEFT), key_up('a'), key_up(WXK_NUMPAD_LEFT)},
       {{"west", 1}}, 0, false, false},
      {"a keypad key held long walks one step",
       {key_down(WXK_NUMPAD_UP), repeated(), repeated(), key_up(WXK_NUMPAD_UP)},
       {{"north", 1}}, 0, false, false},
      {"Alt with a keypad key walks a step a press",
       {key_down(WXK_ALT), key_down(WXK_NUMPAD_UP), key_up(WXK_NUMPAD_UP),
        key_down(WXK_NUMPAD_UP), key_up(WXK_NUMPAD_UP), key_up(WXK_ALT)},
       {{"north", 2}}, 0, false, false},
      {"Alt let go while the keypad key is held on: one step",
       {key_down(WXK_ALT), key_down(WXK_NUMPAD_UP), repeated(), key_up(WXK_ALT), repeated(),
        key_up(WXK_NUMPAD_UP)},
       {{"north", 1}}, 0, false, false},
      {"Ctrl+M held toggles the automap once",
       {key_down(WXK_CONTROL), key_down('m'), repeated(), key_up('m'), key_up(WXK_CONTROL)},
       {}, 1, false, false},
      {"Ctrl+M held shows the automap's own frame once",
       {key_down(WXK_CONTROL), key_down('m'), repeated(), key_up('m'), key_up(WXK_CONTROL)},
       {}, 1, false, true},
      {"Ctrl+1 rolled into a held Ctrl+M: popup 1 and the automap toggle once",
       {key_down(WXK_CONTROL), key_down('1'), key_down('m'), key_up('1'), repeated(),
        key_up('m'), key_up(WXK_CONTROL)},
       {{"notes", 1}}, 1, true, false},
      {"a word's last letter let go after Ctrl+M went down, Ctrl+M held",
       {typing("loo"), key_down('k'), key_down(WXK_CONTROL), key_down('m'), key_up('k'),
        repeated(), key_up('m'), key_up(WXK_CONTROL)},
       {}, 1, false, false},
      {"a word's last letter let go after Ctrl+F1 went down, Ctrl+F1 held",
       {typing("loo"), key_down('k'), key_down(WXK_CONTROL), key_down(WXK_F1), key_up('k'),
        repeated(), key_up(WXK_F1), key_up(WXK_CONTROL)},
       {{"cf01", 1}}, 0, false, false},
      {"Ctrl+2 rolled into a held Ctrl+1 opens popup 1 once",
       {key_down(WXK_CONTROL), key_down('2'), key_down('1'), key_up('2'), repeated(),
        key_up('1'), key_up(WXK_CONTROL)},
       {{"notes", 1}}, 0, true, false},
      {"Ctrl+K rolled into a held Ctrl+C sends one break",
       {key_down(WXK_CONTROL), key_down('k'), key_down('c'), key_up('k'), repeated(),
        key_up('c'), key_up(WXK_CONTROL)},
       {{"\x03", 1}}, 0, false, false},
      {"Ctrl, Shift and M down, Shift let go, M held: one toggle",
       {key_down(WXK_CONTROL), key_down(WXK_SHIFT), key_down('m'), key_up(WXK_SHIFT),
        repeated(), key_up('m'), key_up(WXK_CONTROL)},
       {}, 1, false, false},
      {"Shift pressed and let go while Ctrl+M is held: one toggle",
       {key_down(WXK_CONTROL), key_down('m'), repeated(), key_down(WXK_SHIFT), repeated(),
        key_up(WXK_SHIFT), repeated(), key_up('m'), key_up(WXK_CONTROL)},
       {}, 1, false, false},
      {"Alt+F's menu closed by a click: the next keypad key walks",
       {alt_menu('f'), click_main_display(), key_down(WXK_NUMPAD_UP), key_up(WXK_NUMPAD_UP)},
       {{"north", 1}}, 0, false, false},
      {"Alt+H's menu closed by a click: the next keypad key walks",
       {alt_menu('h'), click_main_display(), key_down(WXK_NUMPAD_DOWN),
        key_up(WXK_NUMPAD_DOWN)},
       {{"south", 1}}, 0, false, false},
      {"a keypad key let go in another window: its next press walks",
       {key_down(WXK_NUMPAD_UP), another_window(), key_up(WXK_NUMPAD_UP),
        click_main_display(), key_down(WXK_NUMPAD_UP), key_up(WXK_NUMPAD_UP)},
       {{"north", 2}}, 0, false, false},
      {"keypad 8 let go in the line's own menu: its next press walks",
       {key_down(WXK_NUMPAD_UP), right_click_line(), key_up(WXK_NUMPAD_UP), escape_menu(),
        key_down(WXK_NUMPAD_UP), key_up(WXK_NUMPAD_UP)},
       {{"north", 2}}, 0, false, false},
      {"Ctrl+M let go in the line's own menu: the next Ctrl+M toggles",
       {key_down(WXK_CONTROL), key_down('m'), right_click_line(), key_up('m'),
        key_up(WXK_CONTROL), escape_menu(), key_down(WXK_CONTROL), key_down('m'), key_up('m'),
        key_up(WXK_CONTROL)},
       {}, 2, false, false},
      {"keypad 8 held across a click on a popup's title bar walks one step",
       {open_notes(), key_down(WXK_NUMPAD_UP), click_notes_title(), repeated(), repeated(),
        key_up(WXK_NUMPAD_UP)},
       {{"north", 1}}, 0, true, false},
      {"keypad 8 held into a popup and back walks one step; its next press walks",
       {open_notes(), key_down(WXK_NUMPAD_UP), click_notes_title(), repeated(),
        click_main_display(), repeated(), key_up(WXK_NUMPAD_UP), key_down(WXK_NUMPAD_UP),
        key_up(WXK_NUMPAD_UP)},
       {{"north", 2}}, 0, true, false},
      {"keypad 8 held into a popup, let go in another window: its next press walks",
       {open_notes(), key_down(WXK_NUMPAD_UP), click_notes_title(), another_window(),
        key_up(WXK_NUMPAD_UP), click_main_display(), key_down(WXK_NUMPAD_UP),
        key_up(WXK_NUMPAD_UP)},
       {{"north", 2}}, 0, true, false},
      {"keypad 8 let go in a popup: its next press there walks",
       {open_notes(), key_down(WXK_NUMPAD_UP), click_notes_title(), repeated(),
        key_up(WXK_NUMPAD_UP), key_down(WXK_NUMPAD_UP), key_up(WXK_NUMPAD_UP)},
       {{"north", 2}}, 0, true, false},
  };
  int marks = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    line().Clear();
    const int docked = OConfig::get_automap_docked();
    const int automap_shown = OConfig::get_automap_display();
    if (c.map_in_frame) {
      if (docked) window->toggle_docked_map();
      window->set_automap_display(0);
    }
    seen->automap_seen = OConfig::get_automap_display();
    const int automap_changes_before = seen->automap_changes;
    std::vector<size_t> before;
    for (const auto& [sent, times] : c.sent) before.push_back(times_sent(sent));

    int held = 0;        // the key code the line gets for the key pressed last
    int held_downs = 0;  // the key-downs of it the line is to have had by now
    for (const stroke& s : c.strokes) {
      switch (s.what) {
        case stroke::down:
          keyboard.press(s.key);
          // A modifier does not repeat; the key it modifies goes on repeating.
          if (s.key != WXK_SHIFT && s.key != WXK_CONTROL && s.key != WXK_ALT) {
            held = s.key >= 'a' && s.key <= 'z' ? s.key - 'a' + 'A' : s.key;
            held_downs = 1;
          }
          break;
        case stroke::up: keyboard.let_go(s.key); break;
        case stroke::text: player->Text(s.typed); break;
        case stroke::repeats:
          held_downs += 2;
          ASSERT_TRUE(tick_until(window, [&] { return keys.held_downs(held) >= held_downs; },
                                 event_bound_ms));
          break;
        case stroke::menu: {
          const int opened = seen->menus_opened;
          player->Char(s.key, wxMOD_ALT);
          ASSERT_TRUE(tick_until(window, [&] { return seen->menus_opened > opened; },
                                 event_bound_ms));
          break;
        }
        case stroke::click:
          // GTK keeps a menu opened by a key through a click let go within half a second of
          // that key (a click meant for the menu), and through that one only: the second
          // click closes it however quick the hand.
          player->MouseMove(gui_test::centre(window->main_display->textctrl->GetScreenRect()));
          player->MouseClick();
          player->MouseClick();
          ASSERT_TRUE(tick_until(window, [&] {
            return seen->menus_closed == seen->menus_opened && window->IsActive() &&
                   wxWindow::FindFocus() == &line();
          }, event_bound_ms));
          break;
        case stroke::elsewhere: {
          // Clicked once the window manager has it on the screen, where the X server shows
          // it: a click before that lands on whatever lies below, as a player's would.
          other->Show();
          test_support::managed_frame shown;
          ASSERT_TRUE(tick_until(window, [&] {
            return other->IsShownOnScreen() &&
                   test_support::read_managed_frame(other_title, shown) &&
                   test_support::read_shown_window(other_title, shown);
          }, event_bound_ms));
          player->MouseMove(wxPoint(shown.client_x + shown.client_width / 2,
                                    shown.client_y + shown.client_height / 2));
          player->MouseClick();
          ASSERT_TRUE(tick_until(window, [&] { return other->IsActive(); }, event_bound_ms));
          break;
        }
        case stroke::line_menu:
          // The menu takes the keyboard: the main window is no longer the active one.
          player->MouseMove(gui_test::centre(line().GetScreenRect()));
          player->MouseClick(wxMOUSE_BTN_RIGHT);
          ASSERT_TRUE(tick_until(window, [&] { return !window->IsActive(); }, event_bound_ms));
          break;
        case stroke::escape:
          player->Char(WXK_ESCAPE);
          ASSERT_TRUE(tick_until(window, [&] {
            return window->IsActive() && wxWindow::FindFocus() == &line();
          }, event_bound_ms));
          break;
        case stroke::show_notes: {
          notes->button->toggle_state();
          const std::string title(notes->GetTitle().utf8_str());
          test_support::managed_frame shown;
          ASSERT_TRUE(tick_until(window, [&] {
            return notes->IsShownOnScreen() && test_support::read_managed_frame(title, shown) &&
                   window->IsActive() && wxWindow::FindFocus() == &line();
          }, event_bound_ms));
          break;
        }
        case stroke::notes_title: {
          test_support::managed_frame frame;
          ASSERT_TRUE(test_support::read_managed_frame(std::string(notes->GetTitle().utf8_str()),
                                                       frame));
          player->MouseMove(
              wxPoint(frame.x + frame.width / 2, frame.y + (frame.client_y - frame.y) / 2));
          player->MouseClick();
          ASSERT_TRUE(tick_until(window, [&] { return notes->IsActive(); }, event_bound_ms));
          break;
        }
      }
    }
    // Scroll Lock, pressed by no case: once the line has its key-up, it has had every key
    // struck before it.
    const int synced = keys.ups(WXK_SCROLL);
    keyboard.press(WXK_SCROLL);
    keyboard.let_go(WXK_SCROLL);
    ASSERT_TRUE(tick_until(window, [&] { return keys.ups(WXK_SCROLL) > synced; },
                           event_bound_ms));
    // The lines the keys sent reach the server before this one.
    const std::string mark = "mark " + std::to_string(++marks);
    window->commands.process_command(mark.c_str(), 0);
    ASSERT_TRUE(tick_until(window, [&] { return times_sent(mark) == 1; }, event_bound_ms));

    for (size_t i = 0; i < c.sent.size(); ++i)
      EXPECT_EQ(times_sent(c.sent[i].first) - before[i], c.sent[i].second) << c.sent[i].first;
    EXPECT_EQ(seen->automap_changes - automap_changes_before, c.automap_toggles);
    EXPECT_EQ(notes->IsShown(), c.notes_opened);

    if (notes->IsShown()) notes->button->toggle_state();
    other->Hide();
    if (OConfig::get_automap_docked() != docked) window->toggle_docked_map();
    window->set_automap_display(automap_shown);
    // The popup and the other window gone from the screen too, before the next case shows
    // them again: as a player opens a window again once it is seen gone.
    const std::string notes_title(notes->GetTitle().utf8_str());
    test_support::managed_frame gone;
    ASSERT_TRUE(tick_until(window, [&] {
      return !notes->IsShown() && !test_support::read_managed_frame(notes_title, gone) &&
             !test_support::read_managed_frame(other_title, gone) &&
             window->IsActive() && wxWindow::FindFocus() == &line();
    }, event_bound_ms));
  }
}

}  // namespace
