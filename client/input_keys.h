// What the input line's special keys mean, without the toolkit: the keypad walking words,
// the function-key words, the Ctrl shortcut table, which key is held down and the Ctrl
// auto-repeat rule, the keys that type nothing on their own and the mouse-wheel notch
// counter. Key codes are the toolkit's key-down codes (upper-case letters, unshifted
// digits, and the special-key numbers below, which the toolkit side checks against its own
// constants at compile time).
// Layer: client_core (no toolkit). GUI thread only.
#pragma once

namespace input_key {
constexpr int none = 0;
constexpr int backspace = 8;
constexpr int enter = 13;
constexpr int escape = 27;
constexpr int clear = 305;
constexpr int shift = 306;
constexpr int alt = 307;
constexpr int control = 308;
constexpr int caps_lock = 311;
constexpr int left = 314;
constexpr int up = 315;
constexpr int down = 317;
constexpr int home = 313;
constexpr int pageup = 366;
constexpr int pagedown = 367;
constexpr int f1 = 340;
constexpr int f12 = 351;
constexpr int num_lock = 364;
constexpr int scroll_lock = 365;
constexpr int numpad_enter = 370;
constexpr int numpad_home = 375;
constexpr int numpad_left = 376;
constexpr int numpad_up = 377;
constexpr int numpad_right = 378;
constexpr int numpad_down = 379;
constexpr int numpad_pageup = 380;
constexpr int numpad_pagedown = 381;
constexpr int numpad_end = 382;
constexpr int numpad_begin = 383;
constexpr int numpad_add = 388;
constexpr int numpad_subtract = 390;
constexpr int windows_left = 393;
constexpr int windows_right = 394;
}

// The walking word for a key, or null: only the keypad's cursor keys, its centre, its
// plus and minus and the Clear key walk; the keypad digits type digits.
const char* keypad_walk_word(int key_code);

// Whether a key types nothing on its own: Shift, Ctrl, Alt (with Meta and Super, which
// the toolkit gives as Alt), the Windows keys, the lock keys, and a key the toolkit names
// by neither a code nor a character (AltGr and the other level shifts, Compose, a dead
// accent), which at most changes what the next key types. unicode_key is the character
// the toolkit gives with the key, 0 for none.
bool types_nothing_alone(int key_code, int unicode_key);

// The X server's modifier bits in the state it reports with a key.
namespace x_modifier {
constexpr unsigned shift = 1u << 0;
constexpr unsigned control = 1u << 2;
constexpr unsigned mod1 = 1u << 3;  // Alt
constexpr unsigned mod5 = 1u << 7;  // the level-three shift (AltGr)
}

// The modifiers the input line's keys answer to.
struct line_modifiers {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
};

// The modifiers of a key from the state the X server reports with it. AltGr is the
// level-three shift, which the X keyboard configuration puts on Mod5 (and which the
// toolkit reports as Ctrl and Alt together): it only picks the key's level, so a key
// struck with it, whatever it types or if it types nothing, is neither Ctrl nor Alt with
// that key and never a Ctrl shortcut, even with Ctrl held too. Ctrl and Alt held as keys
// of their own are Ctrl and Alt.
line_modifiers modifiers_from_x_state(unsigned state);

// The key code that the Ctrl table takes for a key: the ten keys of the keyboard's row of
// digits are 1 to 9 and 0 by their place, whatever the layout types on them (AZERTY types
// & é " ' ( - è _ ç à unshifted, Lithuanian letters at both levels). key_name is the X
// keyboard's name of the key's place, "AE01" to "AE10" for that row; null or empty when
// not known. Any other key keeps its code.
int ctrl_table_key(int key_code, const char* key_name);

// The function-key word: "f01".."f12", prefixed "c" with Ctrl or Meta, else "s" with
// Shift. Writes it into out (at least 5 bytes) and returns 1; returns 0 for any other
// key and for a function key with Alt alone (the key is then not handled).
int fkey_word(int key_code, bool ctrl, bool meta, bool alt, bool shift, char* out);

// Which key is held down, so that a key that acts once a press (a keypad step, a Ctrl
// shortcut) acts once however long it is held. The toolkit gives an automatic repeat as one
// more key-down of the key held, with no key-up between. A key that goes down while another
// is still down (keys rolled, as a fast player strikes them) is a press of its own, and the
// key-up of another key leaves the hold as it is. A key is the physical key when the
// toolkit names one (its hardware code, the same with Shift or Num Lock), else its key code;
// 0 names none. A key that types nothing alone (types_nothing_alone) neither holds nor ends
// a hold: a modifier goes down before the key it modifies and may come up while that key is
// held on, which goes on repeating.
class held_key {
public:
  // A key-down: true when it is an automatic repeat of the key held. From now on it is the
  // key held, unless it types nothing alone.
  bool down(int key_code, int unicode_key, int physical);
  // A key-up: the hold ends when it is the key held.
  void up(int key_code, int physical);
  // The keyboard went elsewhere (the line lost it, a menu took it): the key-ups of the keys
  // down now go there, so no key counts as held.
  void release() { holding = false; }

private:
  bool is_held(int key_code, int physical) const;

  bool holding = false;
  int key = input_key::none;
  int physical_key = 0;
};

// A held Ctrl key repeats only for Up, Down, Backspace, PageUp and PageDown: true when this
// key-down is an automatic repeat of the previous Ctrl key and is to be ignored.
bool ctrl_repeat_ignored(bool repeat, int last_key, int last_ctrl, int key_code, bool ctrl);

// The Ctrl shortcuts.
enum class ctrl_action {
  none,  // not a Ctrl shortcut: the key goes on to the ordinary handling
  toggle_popup_window,
  toggle_automap,
  toggle_group_status_display,
  toggle_hpbar,
  toggle_enemy_hpbar,
  toggle_exp_display,
  toggle_fkey_button_display,
  toggle_popup_display,
  toggle_mw_scrollbar,
  nothing,  // a shortcut key that does nothing (consumed)
  increase_font_size,
  decrease_font_size,
  grow_channel_window,
  shrink_channel_window,
  increase_map_size,
  decrease_map_size,
  grow_input_window,
  shrink_input_window,
  copy_or_break,  // Ctrl+C
  clear_and_break,
  clear_line,
  resume_output,
  pause_output,
  paste,
  clear_and_suspend,
};

// The action of Ctrl with a key; popup gets the popup number (1..10) for
// toggle_popup_window.
ctrl_action ctrl_key_action(int key_code, bool shift, int* popup);

// Mouse-wheel notches: rotations add up until they make a whole notch of the event's delta.
class wheel_notches {
public:
  // +1 when a notch up was completed, -1 down, 0 otherwise (also for rotation 0).
  int add(int rotation, int delta);

private:
  int total = 0;
};
