/*
 * Turns raw key, modifier and wheel input into what the input line does with it, using plain
 * switches and arithmetic and no toolkit calls. The line's key-down handler passes each press to
 * held_key to learn whether it is an automatic repeat. For a Ctrl press it then maps the digit row
 * by place through ctrl_table_key, checks ctrl_repeat_ignored, and looks the key up in
 * ctrl_key_action. keypad_walk_word and fkey_word give the words the line sends as commands. Only
 * held_key and wheel_notches keep state between events; the rest depend only on their arguments.
 */
#include "client/input_keys.h"

#include <cstdio>

const char* keypad_walk_word(int key_code) {
  switch (key_code) {
    // Clear and the keypad centre both give the scan word. Any key not listed gives null, so the
    // caller goes on to its ordinary handling.
    case input_key::clear:
    case input_key::numpad_begin: return "scan -qv";
    case input_key::numpad_home: return "northwest";
    case input_key::numpad_left: return "west";
    case input_key::numpad_up: return "north";
    case input_key::numpad_right: return "east";
    case input_key::numpad_down: return "south";
    case input_key::numpad_pageup: return "northeast";
    case input_key::numpad_pagedown: return "southeast";
    case input_key::numpad_end: return "southwest";
    case input_key::numpad_add: return "up";
    case input_key::numpad_subtract: return "down";
    default: return nullptr;
  }
}

bool types_nothing_alone(int key_code, int unicode_key) {
  switch (key_code) {
    // A key with no code types nothing only when it also has no character; with a character, it is
    // an ordinary typing key.
    case input_key::none: return unicode_key == 0;
    case input_key::shift:
    case input_key::alt:
    case input_key::control:
    case input_key::windows_left:
    case input_key::windows_right:
    case input_key::caps_lock:
    case input_key::num_lock:
    case input_key::scroll_lock: return true;
    default: return false;
  }
}

line_modifiers modifiers_from_x_state(unsigned state) {
  line_modifiers held;
  // Control counts as Ctrl only while Mod5 is clear: state 0x84 (Control and Mod5) gives no Ctrl,
  // while 0x0C gives both Ctrl and Alt.
  held.ctrl = (state & x_modifier::control) != 0 && (state & x_modifier::mod5) == 0;
  held.alt = (state & x_modifier::mod1) != 0;
  held.shift = (state & x_modifier::shift) != 0;
  return held;
}

int ctrl_table_key(int key_code, const char* key_name) {
  // A null name, or one not starting with AE, keeps its code; past this, only exactly two digits
  // and then the end pass.
  if (!key_name || key_name[0] != 'A' || key_name[1] != 'E') return key_code;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(key_name[2]) || !digit(key_name[3]) || key_name[4] != '\0') return key_code;
  // "AE03" gives place 3 and returns '3', and "AE10" gives 10 and returns '0'. "AE00" and "AE11"
  // fall outside 1 to 10 and keep the code.
  const int place = (key_name[2] - '0') * 10 + (key_name[3] - '0');
  if (place < 1 || place > 10) return key_code;
  return place == 10 ? '0' : '0' + place;
}

int fkey_word(int key_code, bool ctrl, bool meta, bool alt, bool shift, char* out) {
  if (key_code < input_key::f1 || key_code > input_key::f12) return 0;
  const char* prefix = "";
  // Ctrl or Meta wins over Alt and Shift, so Ctrl+Alt+F1 is "cf01". Alt without Ctrl or Meta
  // leaves the key unhandled, even with Shift.
  if (ctrl || meta) {
    prefix = "c";
  } else if (alt) {
    return 0;
  } else if (shift) {
    prefix = "s";
  }
  // The size 5 fits the longest word, "cf12", plus its terminator. F3 with Shift gives 3 from the
  // subtraction and writes "sf03".
  snprintf(out, 5, "%sf%02d", prefix, key_code - input_key::f1 + 1);
  return 1;
}

bool held_key::is_held(int key_code, int physical) const {
  if (!holding) return false;
  // When both the event and the hold name a physical key, only those are compared, so a key whose
  // code changes with Shift or Num Lock still matches. Otherwise the key codes decide.
  if (physical != 0 && physical_key != 0) return physical == physical_key;
  return key_code == key;
}

bool held_key::down(int key_code, int unicode_key, int physical) {
  // Modifier and lock keys return before the hold is touched, so the key they modify stays held
  // and keeps repeating.
  if (types_nothing_alone(key_code, unicode_key)) return false;
  // Repeat is judged against the hold before it is replaced. A different key pressed while another
  // is down therefore gives false and takes over the hold.
  const bool repeat = is_held(key_code, physical);
  holding = true;
  key = key_code;
  physical_key = physical;
  return repeat;
}

void held_key::up(int key_code, int physical) {
  // After rolling A then B, B is held; A's key-up fails the check and leaves B held.
  if (is_held(key_code, physical)) holding = false;
}

bool ctrl_repeat_ignored(bool repeat, int last_key, int last_ctrl, int key_code, bool ctrl) {
  // The press is ignored only when Ctrl is down now, it is a repeat, and the previous counted
  // press was this same key with Ctrl.
  if (!ctrl || !repeat || last_ctrl != 1 || last_key != key_code) return false;
  switch (key_code) {
    case input_key::up:
    case input_key::down:
    case input_key::backspace:
    case input_key::pageup:
    case input_key::pagedown: return false;
    default: return true;
  }
}

ctrl_action ctrl_key_action(int key_code, bool shift, int* popup) {
  // Without Shift, '0' picks popup 10 and '1' to '9' pick popups 1 to 9. With Shift, '6' and '0'
  // give nothing, which is consumed rather than passed on.
  if (key_code >= '0' && key_code <= '9') {
    if (!shift) {
      if (popup) *popup = key_code == '0' ? 10 : key_code - '0';
      return ctrl_action::toggle_popup_window;
    }
    switch (key_code) {
      case '1': return ctrl_action::toggle_automap;
      case '2': return ctrl_action::toggle_group_status_display;
      case '3': return ctrl_action::toggle_hpbar;
      case '4': return ctrl_action::toggle_enemy_hpbar;
      case '5': return ctrl_action::toggle_exp_display;
      case '7': return ctrl_action::toggle_fkey_button_display;
      case '8': return ctrl_action::toggle_popup_display;
      case '9': return ctrl_action::toggle_mw_scrollbar;
      default: return ctrl_action::nothing;
    }
  }
  switch (key_code) {
    case '=':
    case '+':
    case input_key::numpad_add:
      return shift ? ctrl_action::grow_channel_window : ctrl_action::increase_font_size;
    case '-':
    case '_':
    case input_key::numpad_subtract:
      return shift ? ctrl_action::shrink_channel_window : ctrl_action::decrease_font_size;
    case '[': return shift ? ctrl_action::shrink_input_window : ctrl_action::decrease_map_size;
    case ']': return shift ? ctrl_action::grow_input_window : ctrl_action::increase_map_size;
    case 'C': return ctrl_action::copy_or_break;
    case 'D': return ctrl_action::clear_and_break;
    case 'K': return ctrl_action::clear_line;
    case 'M': return ctrl_action::toggle_automap;
    case 'P': return ctrl_action::toggle_hpbar;
    case 'Q': return ctrl_action::resume_output;
    case 'S':
    case 'Z': return ctrl_action::pause_output;
    case 'V': return ctrl_action::paste;
    case '\\': return ctrl_action::clear_and_suspend;
    default: return ctrl_action::none;
  }
}

int wheel_notches::add(int rotation, int delta) {
  // Zero rotation returns before the total changes. A delta below 1 is taken as 1, so the division
  // below never divides by zero.
  if (rotation == 0) return 0;
  if (delta < 1) delta = 1;
  // A notch is counted when the total crosses a multiple of delta, found by integer division. With
  // delta 120, adding 60 twice from 0 gives 0 and then 120/120 = 1, so the second call returns +1.
  // The total is never reset, so leftovers carry into later events.
  int before = total / delta;
  // Clamped so a flood of events cannot overflow the sum.
  long long sum = (long long)total + rotation;
  if (sum > 1000000000LL) sum = 1000000000LL;
  if (sum < -1000000000LL) sum = -1000000000LL;
  total = int(sum);
  int after = total / delta;
  if (after > before) return 1;
  if (after < before) return -1;
  return 0;
}
