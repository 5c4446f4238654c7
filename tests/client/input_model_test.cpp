// The input line's models: the history sets and the meaning of its special keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/command_history.h"
#include "client/input_keys.h"

namespace {

std::string entry_text(const command_history& h, history_set set, int index) {
  const std::string* e = h.entry(set, index);
  return e ? *e : "<none>";
}

TEST(CommandHistory, FreshClientOffersConnectOnceThenWalksBackDown) {
  command_history h;
  EXPECT_EQ(h.up(""), std::optional<std::string>("connect"));
  EXPECT_EQ(h.up("connect"), std::nullopt);  // nothing older
  EXPECT_EQ(h.down("connect"), std::optional<std::string>(""));  // the player's own text
  EXPECT_EQ(h.position(), 1);
  EXPECT_EQ(h.down(""), std::optional<std::string>(""));  // entry 0: the line clears
  EXPECT_EQ(h.position(), 0);
  EXPECT_EQ(h.down(""), std::optional<std::string>(""));  // below the bottom: cleared again
  EXPECT_EQ(h.position(), 0);
}

TEST(CommandHistory, ScratchEntryKeepsTheTypedTextWhileBrowsing) {
  command_history h;
  h.store("look");
  EXPECT_EQ(h.up("half typed"), std::optional<std::string>("look"));
  EXPECT_EQ(h.down("look"), std::optional<std::string>("half typed"));
  // Down on the player's own text clears the line but keeps the text for Up.
  EXPECT_EQ(h.down("half typed"), std::optional<std::string>(""));
  EXPECT_EQ(h.up(""), std::optional<std::string>("half typed"));
}

TEST(CommandHistory, StoreRules) {
  command_history h;
  h.store("north");
  h.up("typed");
  EXPECT_EQ(h.position(), 2);
  // Equal to the newest line: not stored again, but position and scratch entry reset.
  h.store("north");
  EXPECT_EQ(h.position(), 1);
  EXPECT_EQ(entry_text(h, history_set::offline, 1), "");
  EXPECT_EQ(entry_text(h, history_set::offline, 2), "north");
  EXPECT_EQ(entry_text(h, history_set::offline, 3), "connect");
  // Equal to an older line: stored as the newest.
  h.store("connect");
  EXPECT_EQ(entry_text(h, history_set::offline, 2), "connect");
  EXPECT_EQ(entry_text(h, history_set::offline, 4), "connect");
}

TEST(CommandHistory, SetKeeps98LinesAndDropsTheOldest) {
  command_history h;
  h.select_set(history_set::connected);
  for (int i = 1; i <= 99; ++i) h.store("line " + std::to_string(i));
  EXPECT_EQ(entry_text(h, history_set::connected, 2), "line 99");
  EXPECT_EQ(entry_text(h, history_set::connected, 99), "line 2");  // line 1 has dropped out
  for (int i = 0; i < 97; ++i) ASSERT_TRUE(h.up("x").has_value());
  EXPECT_EQ(h.position(), 98);
  EXPECT_EQ(h.up("x"), std::optional<std::string>("line 2"));
  EXPECT_EQ(h.position(), 99);
  EXPECT_EQ(h.up("x"), std::nullopt);  // the top of the set
}

TEST(CommandHistory, SentLinesStoredOnlyWhenShownNonEmptyAndShort) {
  struct row {
    std::string line;
    bool hidden;
    bool stored;
  } rows[] = {
      {"say hello", false, true},
      {"", false, false},
      {"secret password", true, false},
      {std::string(9999, 'a'), false, true},
      {std::string(10000, 'b'), false, false},
      {std::string(20000, 'c'), false, false},
  };
  for (const row& r : rows) {
    command_history h;
    h.up("scratch");
    EXPECT_EQ(h.store_sent_line(r.line, r.hidden), r.stored) << r.line.size();
    EXPECT_EQ(entry_text(h, history_set::offline, 2), r.stored ? r.line : "connect")
        << r.line.size();
    // Nothing stored leaves position and scratch entry alone.
    EXPECT_EQ(h.position(), r.stored ? 1 : 2);
  }
}

TEST(CommandHistory, EachSetKeepsItsLinesAndPosition) {
  command_history h;
  h.store("offline line");
  h.up("");
  EXPECT_EQ(h.position(), 2);
  h.select_set(history_set::playing);
  EXPECT_EQ(h.position(), 1);
  EXPECT_EQ(h.up(""), std::nullopt);  // sets 1 and 2 start empty
  h.store("in game");
  h.select_set(history_set::offline);
  EXPECT_EQ(h.position(), 2);
  EXPECT_EQ(entry_text(h, history_set::offline, 2), "offline line");
  EXPECT_EQ(entry_text(h, history_set::playing, 2), "in game");
  h.select_set(static_cast<history_set>(7));  // out of range: ignored
  EXPECT_EQ(h.current_set(), history_set::offline);
}

TEST(CommandHistory, ListingShowsNineteenNewestOldestFirst) {
  command_history h;
  for (int i = 1; i <= 25; ++i) h.store("cmd" + std::to_string(i));
  auto pieces = h.listing();
  ASSERT_EQ(pieces.size(), 21u);
  EXPECT_EQ(pieces.front(), "\nRecent Command History:");
  EXPECT_EQ(pieces[1], "\n19 - cmd7");
  EXPECT_EQ(pieces[19], "\n 1 - cmd25");
  EXPECT_EQ(pieces.back(), "\n");
  command_history fresh;
  auto few = fresh.listing();
  ASSERT_EQ(few.size(), 3u);
  EXPECT_EQ(few[1], "\n 1 - connect");
}

TEST(InputKeys, KeypadWalkingWords) {
  struct row {
    int key;
    const char* word;
  } rows[] = {
      {input_key::clear, "scan -qv"},        {input_key::numpad_begin, "scan -qv"},
      {input_key::numpad_home, "northwest"}, {input_key::numpad_up, "north"},
      {input_key::numpad_pageup, "northeast"}, {input_key::numpad_left, "west"},
      {input_key::numpad_right, "east"},     {input_key::numpad_end, "southwest"},
      {input_key::numpad_down, "south"},     {input_key::numpad_pagedown, "southeast"},
      {input_key::numpad_add, "up"},         {input_key::numpad_subtract, "down"},
  };
  for (const row& r : rows) EXPECT_STREQ(keypad_walk_word(r.key), r.word) << r.key;
  // The keypad digits (324..333), plain cursor keys and letters type as usual.
  for (int key : {324, 333, int(input_key::up), int(input_key::home), int('A'), 304, 391, 389}) {
    EXPECT_EQ(keypad_walk_word(key), nullptr) << key;
  }
}

TEST(InputKeys, ModifierAndLockKeysTypeNothingAlone) {
  struct row {
    int key;
    int character;  // what the toolkit gives with the key, 0 for none
    bool types_nothing;
  } rows[] = {
      {input_key::shift, 0, true},
      {input_key::control, 0, true},
      {input_key::alt, 0, true},
      {input_key::windows_left, 0, true},
      {input_key::windows_right, 0, true},
      {input_key::caps_lock, 0, true},
      {input_key::num_lock, 0, true},
      {input_key::scroll_lock, 0, true},
      {input_key::none, 0, true},  // AltGr, Compose, a dead accent
      // A letter of a layout the toolkit has no key code for types it.
      {input_key::none, 0x430, false},
      {'A', 'A', false},
      {' ', ' ', false},
      {input_key::backspace, 8, false},
      {input_key::home, 0, false},
      {input_key::f1, 0, false},
      {309, 0, false},  // the Menu key opens the line's menu
  };
  for (const row& r : rows) {
    EXPECT_EQ(types_nothing_alone(r.key, r.character), r.types_nothing) << r.key;
  }
}

TEST(InputKeys, FunctionKeyWords) {
  struct row {
    int key;
    bool ctrl, meta, alt, shift;
    const char* word;  // null: not handled
  } rows[] = {
      {input_key::f1, false, false, false, false, "f01"},
      {input_key::f12, false, false, false, true, "sf12"},
      {input_key::f1 + 2, true, false, false, true, "cf03"},
      {input_key::f1 + 9, false, true, false, false, "cf10"},
      {input_key::f1 + 4, true, false, true, false, "cf05"},  // Ctrl wins over Alt
      {input_key::f1 + 4, false, false, true, false, nullptr},
      {input_key::f1 + 4, false, false, true, true, nullptr},
      {input_key::f12 + 1, false, false, false, false, nullptr},  // F13
      {'A', false, false, false, false, nullptr},
  };
  for (const row& r : rows) {
    char word[8] = "";
    int handled = fkey_word(r.key, r.ctrl, r.meta, r.alt, r.shift, word);
    EXPECT_EQ(handled, r.word ? 1 : 0) << r.key;
    if (r.word) {
      EXPECT_STREQ(word, r.word);
    }
  }
}

// Key-downs and key-ups as the toolkit gives them: which key-downs are automatic repeats.
TEST(InputKeys, HeldKeyRepeatsOnlyTheKeyHeld) {
  constexpr int kp8 = 80, kp6 = 85, kp2 = 88, alt = 64, shift = 50;  // hardware codes
  struct step {
    char what;  // 'd' key-down, 'u' key-up, 'x' the keyboard went elsewhere
    int key;
    int physical;
  };
  struct row {
    const char* name;
    std::vector<step> steps;
    const char* repeats;  // one letter a key-down: 'r' an automatic repeat, '-' a press
  } rows[] = {
      {"a key held long", {{'d', input_key::numpad_up, kp8}, {'d', input_key::numpad_up, kp8},
                           {'d', input_key::numpad_up, kp8}, {'u', input_key::numpad_up, kp8}},
       "-rr"},
      {"let go and pressed again",
       {{'d', input_key::numpad_up, kp8}, {'u', input_key::numpad_up, kp8},
        {'d', input_key::numpad_up, kp8}},
       "--"},
      {"two keys rolled: the second repeats, the first one's key-up leaves it held",
       {{'d', input_key::numpad_up, kp8}, {'d', input_key::numpad_right, kp6},
        {'u', input_key::numpad_up, kp8}, {'d', input_key::numpad_right, kp6}},
       "--r"},
      {"three keys rolled",
       {{'d', input_key::numpad_up, kp8}, {'d', input_key::numpad_right, kp6},
        {'d', input_key::numpad_down, kp2}},
       "---"},
      {"a modifier neither holds nor ends a hold",
       {{'d', input_key::alt, alt}, {'d', input_key::numpad_up, kp8},
        {'d', input_key::numpad_up, kp8}, {'u', input_key::alt, alt},
        {'d', input_key::numpad_up, kp8}, {'d', input_key::shift, shift},
        {'d', input_key::numpad_up, kp8}},
       "--rr-r"},
      {"the physical key decides, whatever key code Shift or Num Lock give it",
       {{'d', 332, kp8}, {'d', input_key::numpad_up, kp8}}, "-r"},
      {"without a physical key, the key code decides",
       {{'d', 'A', 0}, {'d', 'A', 0}, {'d', 'B', 0}, {'u', 'A', 0}, {'d', 'B', 0}}, "-r-r"},
      {"the keyboard gone elsewhere ends the hold",
       {{'d', input_key::numpad_up, kp8}, {'x', 0, 0}, {'d', input_key::numpad_up, kp8}},
       "--"},
  };
  for (const row& r : rows) {
    held_key held;
    std::string repeats;
    for (const step& s : r.steps) {
      if (s.what == 'd') {
        repeats += held.down(s.key, 0, s.physical) ? 'r' : '-';
      } else if (s.what == 'u') {
        held.up(s.key, s.physical);
      } else {
        held.release();
      }
    }
    EXPECT_EQ(repeats, r.repeats) << r.name;
  }
}

TEST(InputKeys, CtrlRepeatsOnlyForScrollingKeys) {
  EXPECT_TRUE(ctrl_repeat_ignored(true, 'M', 1, 'M', true));
  EXPECT_FALSE(ctrl_repeat_ignored(false, 'M', 1, 'M', true));  // a new press
  EXPECT_FALSE(ctrl_repeat_ignored(true, 'K', 1, 'M', true));   // another key
  EXPECT_FALSE(ctrl_repeat_ignored(true, 'M', 0, 'M', true));   // Ctrl came later
  for (int key : {int(input_key::up), int(input_key::down), int(input_key::backspace),
                  int(input_key::pageup), int(input_key::pagedown)}) {
    EXPECT_FALSE(ctrl_repeat_ignored(true, key, 1, key, true)) << key;
  }
}

TEST(InputKeys, CtrlShortcutTable) {
  struct row {
    int key;
    bool shift;
    ctrl_action action;
  } rows[] = {
      {'1', true, ctrl_action::toggle_automap},
      {'2', true, ctrl_action::toggle_group_status_display},
      {'3', true, ctrl_action::toggle_hpbar},
      {'6', true, ctrl_action::nothing},
      {'0', true, ctrl_action::nothing},
      {'9', true, ctrl_action::toggle_mw_scrollbar},
      {'=', false, ctrl_action::increase_font_size},
      {input_key::numpad_add, true, ctrl_action::grow_channel_window},
      {'_', false, ctrl_action::decrease_font_size},
      {'[', false, ctrl_action::decrease_map_size},
      {'[', true, ctrl_action::shrink_input_window},
      {']', true, ctrl_action::grow_input_window},
      {'C', false, ctrl_action::copy_or_break},
      {'D', true, ctrl_action::clear_and_break},
      {'M', false, ctrl_action::toggle_automap},
      {'P', false, ctrl_action::toggle_hpbar},
      {'S', false, ctrl_action::pause_output},
      {'Z', false, ctrl_action::pause_output},
      {'V', false, ctrl_action::paste},
      {'\\', false, ctrl_action::clear_and_suspend},
      {'A', false, ctrl_action::none},
      {input_key::up, false, ctrl_action::none},
  };
  for (const row& r : rows) {
    EXPECT_EQ(ctrl_key_action(r.key, r.shift, nullptr), r.action) << r.key << " " << r.shift;
  }
  int popup = 0;
  EXPECT_EQ(ctrl_key_action('0', false, &popup), ctrl_action::toggle_popup_window);
  EXPECT_EQ(popup, 10);
  EXPECT_EQ(ctrl_key_action('4', false, &popup), ctrl_action::toggle_popup_window);
  EXPECT_EQ(popup, 4);
}

// The X server's state with a key, as it reports it under every layout: AltGr (the
// level-three shift, Mod5), which the toolkit reports as Ctrl and Alt, is neither; Ctrl and
// Alt held as keys are, whatever the lock keys.
TEST(InputKeys, AltGrIsNeitherCtrlNorAlt) {
  constexpr unsigned caps_lock = 1u << 1, num_lock = 1u << 4;
  const struct {
    const char* name;
    unsigned state;
    bool ctrl, alt, shift;
  } cases[] = {
      {"no modifier", 0, false, false, false},
      {"Ctrl", x_modifier::control, true, false, false},
      {"Ctrl+Shift", x_modifier::control | x_modifier::shift, true, false, true},
      {"Ctrl and Alt as two keys", x_modifier::control | x_modifier::mod1, true, true, false},
      {"Alt", x_modifier::mod1, false, true, false},
      {"AltGr", x_modifier::mod5, false, false, false},
      {"AltGr+Shift", x_modifier::mod5 | x_modifier::shift, false, false, true},
      {"AltGr with Ctrl held too", x_modifier::mod5 | x_modifier::control, false, false, false},
      {"AltGr with Alt held too", x_modifier::mod5 | x_modifier::mod1, false, true, false},
      {"Ctrl with Caps Lock and Num Lock on", x_modifier::control | caps_lock | num_lock, true,
       false, false},
  };
  for (const auto& c : cases) {
    const line_modifiers held = modifiers_from_x_state(c.state);
    EXPECT_EQ(held.ctrl, c.ctrl) << c.name;
    EXPECT_EQ(held.alt, c.alt) << c.name;
    EXPECT_EQ(held.shift, c.shift) << c.name;
  }
}

// Keys as the toolkit and the X server give them under each layout (the toolkit's key code,
// the X keyboard's name of the key's place): the digit row is the Ctrl table's row of
// digits by its place, on AZERTY and Lithuanian as on a US layout; the other keys keep
// their meaning.
TEST(InputKeys, TheDigitRowIsTheCtrlTablesDigitsUnderEveryLayout) {
  const struct {
    const char* name;
    int key_code;
    const char* place;
    bool shift;
    ctrl_action action;
    int popup;
  } cases[] = {
      {"us 1", '1', "AE01", false, ctrl_action::toggle_popup_window, 1},
      {"us Shift+1", '1', "AE01", true, ctrl_action::toggle_automap, 0},
      {"us 0", '0', "AE10", false, ctrl_action::toggle_popup_window, 10},
      {"us minus", '-', "AE11", false, ctrl_action::decrease_font_size, 0},
      {"us equals", '=', "AE12", false, ctrl_action::increase_font_size, 0},
      {"fr 1 (&)", '&', "AE01", false, ctrl_action::toggle_popup_window, 1},
      {"fr Shift+1 (&)", '&', "AE01", true, ctrl_action::toggle_automap, 0},
      {"fr 2 (e acute)", 0xe9, "AE02", false, ctrl_action::toggle_popup_window, 2},
      {"fr 6 (minus)", '-', "AE06", false, ctrl_action::toggle_popup_window, 6},
      {"fr Shift+6 (minus)", '-', "AE06", true, ctrl_action::nothing, 0},
      {"fr 8 (underscore)", '_', "AE08", false, ctrl_action::toggle_popup_window, 8},
      {"fr Shift+8 (underscore)", '_', "AE08", true, ctrl_action::toggle_popup_display, 0},
      {"fr 0 (a grave)", 0xe0, "AE10", false, ctrl_action::toggle_popup_window, 10},
      {"fr equals", '=', "AE12", false, ctrl_action::increase_font_size, 0},
      {"fr keypad minus", input_key::numpad_subtract, "KPSU", false,
       ctrl_action::decrease_font_size, 0},
      {"be 6 (section sign)", 0xa7, "AE06", false, ctrl_action::toggle_popup_window, 6},
      {"be 8 (exclamation mark)", '!', "AE08", false, ctrl_action::toggle_popup_window, 8},
      {"be minus, beside the digit row", '-', "AE12", false, ctrl_action::decrease_font_size,
       0},
      // Letters at both levels, the digits only with AltGr.
      {"lt 1 (a ogonek)", 0x105, "AE01", false, ctrl_action::toggle_popup_window, 1},
      {"lt Shift+1 (a ogonek)", 0x105, "AE01", true, ctrl_action::toggle_automap, 0},
      {"lt 9 (opening double quote)", 0x201e, "AE09", false, ctrl_action::toggle_popup_window,
       9},
      {"keypad 1 with Num Lock", 0, "KP1", false, ctrl_action::none, 0},
      {"a letter", 'K', "AC08", false, ctrl_action::clear_line, 0},
      {"a digit off the digit row", '5', "AB05", false, ctrl_action::toggle_popup_window, 5},
      {"a key event the program made (no place)", '&', nullptr, false, ctrl_action::none, 0},
      {"a key of no name", '&', "", false, ctrl_action::none, 0},
  };
  for (const auto& c : cases) {
    int popup = 0;
    EXPECT_EQ(ctrl_key_action(ctrl_table_key(c.key_code, c.place), c.shift, &popup), c.action)
        << c.name;
    EXPECT_EQ(popup, c.popup) << c.name;
  }
}

TEST(InputKeys, WheelScrollsPerWholeNotch) {
  wheel_notches w;
  EXPECT_EQ(w.add(0, 120), 0);
  EXPECT_EQ(w.add(60, 120), 0);  // half a notch
  EXPECT_EQ(w.add(60, 120), 1);
  EXPECT_EQ(w.add(-120, 120), -1);
  EXPECT_EQ(w.add(480, 120), 1);  // several notches still scroll once
  EXPECT_EQ(w.add(10, 0), 1);     // a delta below 1 counts as 1
}

}  // namespace
