#include "client/input_window.h"

#include <algorithm>
#include <vector>

#include "client/config.h"
#include "display/focus_return.h"
#include "display/frame.h"
#include "display/panel_host.h"
#include "client/text_convert.h"
#include "display/glyph_font.h"
#include "display/key_event_state.h"
#include "foundation/log.h"

// The key model names the toolkit's key codes by number.
static_assert(input_key::clear == WXK_CLEAR && input_key::home == WXK_HOME &&
                  input_key::left == WXK_LEFT && input_key::up == WXK_UP &&
                  input_key::down == WXK_DOWN && input_key::pageup == WXK_PAGEUP &&
                  input_key::pagedown == WXK_PAGEDOWN && input_key::f1 == WXK_F1 &&
                  input_key::f12 == WXK_F12 && input_key::numpad_enter == WXK_NUMPAD_ENTER &&
                  input_key::numpad_home == WXK_NUMPAD_HOME &&
                  input_key::numpad_left == WXK_NUMPAD_LEFT &&
                  input_key::numpad_up == WXK_NUMPAD_UP &&
                  input_key::numpad_right == WXK_NUMPAD_RIGHT &&
                  input_key::numpad_down == WXK_NUMPAD_DOWN &&
                  input_key::numpad_pageup == WXK_NUMPAD_PAGEUP &&
                  input_key::numpad_pagedown == WXK_NUMPAD_PAGEDOWN &&
                  input_key::numpad_end == WXK_NUMPAD_END &&
                  input_key::numpad_begin == WXK_NUMPAD_BEGIN &&
                  input_key::numpad_add == WXK_NUMPAD_ADD &&
                  input_key::numpad_subtract == WXK_NUMPAD_SUBTRACT &&
                  input_key::backspace == WXK_BACK && input_key::enter == WXK_RETURN &&
                  input_key::escape == WXK_ESCAPE && input_key::none == WXK_NONE &&
                  input_key::shift == WXK_SHIFT && input_key::alt == WXK_ALT &&
                  input_key::control == WXK_CONTROL && input_key::control == WXK_RAW_CONTROL &&
                  input_key::caps_lock == WXK_CAPITAL && input_key::num_lock == WXK_NUMLOCK &&
                  input_key::scroll_lock == WXK_SCROLL &&
                  input_key::windows_left == WXK_WINDOWS_LEFT &&
                  input_key::windows_right == WXK_WINDOWS_RIGHT,
              "key codes differ from the toolkit's");

namespace {

// Sent lines are converted into a buffer this large; the rest of a longer text is cut.
constexpr int send_buffer_size = 100000;

// The toolkit gives AltGr as Ctrl and Alt together; the X server's state with the key
// tells them apart. A key event the program made itself has only the toolkit's flags.
line_modifiers modifiers_of(const wxKeyEvent& event, const key_event_state& x) {
  if (x.known) return modifiers_from_x_state(x.modifiers);
  line_modifiers held;
  held.ctrl = event.RawControlDown();
  held.alt = event.AltDown();
  held.shift = event.ShiftDown();
  return held;
}

}  // namespace

// ---- vesk_line_edit --------------------------------------------------------------------

vesk_line_edit::vesk_line_edit(wxWindow* parent, wxWindowID id, const wxString& name,
                               panel_host& panel_host, input_line_host& line_host)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_MULTILINE | wxTE_RICH | wxTE_PROCESS_ENTER | wxTE_NOHIDESEL |
                     wxBORDER_NONE,
                 wxDefaultValidator, name),
      host(panel_host),
      keys(line_host) {
  Bind(wxEVT_KEY_DOWN, &vesk_line_edit::key_down_handler, this);
  Bind(wxEVT_KEY_UP, &vesk_line_edit::key_up_handler, this);
  Bind(wxEVT_KILL_FOCUS, &vesk_line_edit::focus_lost_handler, this);
  Bind(wxEVT_CONTEXT_MENU, &vesk_line_edit::context_menu_handler, this);
  Bind(wxEVT_MOUSEWHEEL, &vesk_line_edit::mousewheel_handler, this);
  Bind(wxEVT_TEXT_PASTE, &vesk_line_edit::pasteEvent, this);
  set_normal_colors();
}

std::string vesk_line_edit::ascii_text() const {
  std::vector<char> buffer(send_buffer_size);
  int length = wx_string_to_ascii_buffer(GetValue(), buffer.data(), send_buffer_size);
  return std::string(buffer.data(), size_t(length));
}

void vesk_line_edit::send_line() {
  std::string line = ascii_text();
  // Hidden input (a password) is never stored, selected or kept.
  if (!input_hidden) history.store_sent_line(line, false);
  bool playing = host.phase() == connection_phase::playing;
  if (playing && OConfig::get_cmd_pushthrough() && !input_hidden) {
    // The whole line selected with the caret at its end, where Up and Down walk the
    // history: the toolkit puts the caret at the first position given.
    SetSelection(GetLastPosition(), 0);
  } else {
    Clear();
  }
  host.send_command(line.c_str(), true);
  set_normal_colors();
}

void vesk_line_edit::history_store(const wxString& line) {
  vesk_fixed_string text;
  wx_string_to_ascii(line, text);
  history.store(text.text());
}

void vesk_line_edit::store_history(const wxString& line) {
  if (!input_hidden) history_store(line);
}

bool vesk_line_edit::caret_at_end() const { return GetInsertionPoint() == GetLastPosition(); }

bool vesk_line_edit::whole_text_selected() const {
  long from = 0, to = 0;
  GetSelection(&from, &to);
  long last = GetLastPosition();
  return last > 0 && from == 0 && to == last;
}

void vesk_line_edit::show_text(const std::string& text) {
  Clear();
  set_normal_colors();
  AppendText(wxString::FromAscii(text.c_str()));
  SetInsertionPointEnd();
  set_normal_colors();
}

void vesk_line_edit::history_up() {
  if (!caret_at_end()) {
    long caret = GetInsertionPoint();
    wxString text = GetValue();
    long target = 0;
    for (long i = std::min<long>(caret, long(text.length())) - 1; i >= 0; --i) {
      if (text[size_t(i)] == '\n') {
        target = i;
        break;
      }
    }
    SetInsertionPoint(target);
    return;
  }
  std::optional<std::string> shown = history.up(ascii_text());
  if (shown) show_text(*shown);
}

void vesk_line_edit::history_down() {
  if (!caret_at_end()) {
    long caret = GetInsertionPoint();
    wxString text = GetValue();
    long target = GetLastPosition();
    for (long i = caret + 1; i < long(text.length()); ++i) {
      if (text[size_t(i)] == '\n') {
        target = i;
        break;
      }
    }
    SetInsertionPoint(target);
    return;
  }
  std::optional<std::string> shown = history.down(ascii_text());
  if (!shown) return;
  if (shown->empty() && history.position() <= 0 && GetValue().empty()) {
    Clear();
    return;
  }
  show_text(*shown);
}

void vesk_line_edit::select_history_set(history_set set) { history.select_set(set); }

void vesk_line_edit::hide_input() {
  SetBackgroundColour(*wxBLACK);
  SetForegroundColour(*wxBLACK);
  wxTextAttr style(*wxBLACK, *wxBLACK);
  if (main_font) style.SetFont(*main_font);
  SetDefaultStyle(style);
  // Text typed before the switch turns invisible too.
  if (GetLastPosition() > 0) SetStyle(0, GetLastPosition(), style);
  input_hidden = 1;
}

void vesk_line_edit::show_input() {
  input_hidden = 0;
  set_normal_colors();
}

void vesk_line_edit::end_hidden_input() {
  if (!input_hidden) return;
  Clear();
  show_input();
}

void vesk_line_edit::set_normal_colors() {
  // Hidden input stays black on black until show_input.
  if (input_hidden) return;
  const wxColour white(255, 255, 255, 255);
  SetBackgroundColour(*wxBLACK);
  SetForegroundColour(white);
  wxTextAttr style(white, *wxBLACK);
  if (main_font) style.SetFont(*main_font);
  SetDefaultStyle(style);
}

void vesk_line_edit::set_font() {
  set_normal_colors();
  if (main_font) SetFont(*main_font);
  set_normal_colors();
}

void vesk_line_edit::manual_clipboard_paste() {
  vesk_log_at_level(2, "vesk_line_edit::manual_clipboard_paste()\n");
  wxString text;
  if (!get_clipboard_data(text)) return;
  long from = 0, to = 0;
  GetSelection(&from, &to);
  if (from != to) {
    Replace(from, to, text);
  } else {
    WriteText(text);
  }
}

void vesk_line_edit::pasteEvent(wxClipboardTextEvent&) {
  vesk_log_at_level(2, "vesk_line_edit::pasteEvent()\n");
  manual_clipboard_paste();
}

int vesk_line_edit::send_fkey(const wxKeyEvent& event) {
  char word[8];
  const line_modifiers held =
      modifiers_of(event, current_key_event_state(int(event.GetRawKeyFlags())));
  if (!fkey_word(event.GetKeyCode(), held.ctrl, event.MetaDown(), held.alt, held.shift, word)) {
    return 0;
  }
  host.send_command(word, false);
  host.follow_main_output();
  return 1;
}

void vesk_line_edit::send_keypad_command(const char* word) {
  if (!host.is_main_output_following()) host.follow_main_output();
  host.send_command(word, true);
}

const char* vesk_line_edit::keypad_command(const wxKeyEvent& event) const {
  return keypad_walk_word(event.GetKeyCode());
}

void vesk_line_edit::key_up_handler(wxKeyEvent& event) {
  held.up(event.GetKeyCode(), int(event.GetRawKeyFlags()));
  event.Skip();
}

void vesk_line_edit::keyboard_lost() { held.release(); }

// A frame that hands its keys to the main window (a popup, the map's frame) sends the line
// the keys typed there, their key-ups too: the keyboard gone there keeps the hold.
void vesk_line_edit::focus_lost_handler(wxFocusEvent& event) {
  if (!keyboard_handed_to(*this)) keyboard_lost();
  event.Skip();
}

// The line's own menu (Cut, Copy, Paste: a right click, the Menu key, Shift+F10 while not
// playing, when the function keys pass on) takes the keyboard with the keys down, and the
// line keeps its focus.
void vesk_line_edit::context_menu_handler(wxContextMenuEvent& event) {
  keyboard_lost();
  event.Skip();
}

// Typing brings the newest text back unless the player keeps the scrollback locked. A
// modifier or lock key types nothing: pressed on the way to a scroll key or a shortcut
// (Shift+PageUp, Ctrl+C over a selection), it leaves the view where the player put it.
void vesk_line_edit::pass_on(wxKeyEvent& event) {
  if (!types_nothing_alone(event.GetKeyCode(), int(event.GetUnicodeKey())) &&
      !host.is_main_output_following() && !OConfig::get_locking_scrollback_enable()) {
    host.follow_main_output();
  }
  event.Skip();
}

void vesk_line_edit::key_down_handler(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  // On this platform the raw flags are the key's hardware code: the physical key.
  const int physical = int(event.GetRawKeyFlags());
  const key_event_state x = current_key_event_state(physical);
  // Ctrl is the Ctrl key, never AltGr: a key struck with AltGr types what the layout gives.
  const line_modifiers modifiers = modifiers_of(event, x);
  const bool ctrl = modifiers.ctrl;
  const bool shift = modifiers.shift;
  const int unicode = int(event.GetUnicodeKey());
  const bool repeat = held.down(key, unicode, physical);
  // A modifier pressed while a Ctrl shortcut is held on leaves that shortcut the previous
  // key, so its repeats stay ignored.
  const int previous_key = last_key;
  const int previous_ctrl = last_ctrl;
  if (!types_nothing_alone(key, unicode)) {
    last_key = key;
    last_ctrl = ctrl ? 1 : 0;
  }

  // Keypad walking: one step per press, however long the key is held.
  if (OConfig::get_keypad_walking() && !ctrl && !shift) {
    if (const char* word = keypad_command(event)) {
      if (!repeat) send_keypad_command(word);
      return;
    }
  }

  // The whole text selected: what Enter leaves behind with cmd_pushthrough.
  if (whole_text_selected()) {
    if ((key == WXK_HOME || key == WXK_LEFT || key == WXK_NUMPAD_HOME) &&
        OConfig::get_cmd_pushthrough()) {
      SetInsertionPoint(0);
      return;
    }
    if (key == WXK_UP && !ctrl && !shift) {
      SetInsertionPointEnd();
      history_up();
      history_up();
      return;
    }
    if (key == WXK_UP && shift && !ctrl) {
      history_up();
      return;
    }
  }

  if (ctrl) {
    if (ctrl_repeat_ignored(repeat, previous_key, previous_ctrl, key, ctrl)) return;
    // The digit row is the row of digits whatever the layout types on it.
    char place[8] = "";
    if (x.known) key_place_name(physical, place);
    if (ctrl_key(ctrl_table_key(key, place), shift)) return;
  }
  plain_key(event, key, ctrl, shift);
}

bool vesk_line_edit::ctrl_key(int key_code, bool shift) {
  int popup = 0;
  ctrl_action action = ctrl_key_action(key_code, shift, &popup);
  auto toggle = [](int (*get)(), void (*set)(int)) { set(get() == 0 ? 1 : 0); };
  switch (action) {
    case ctrl_action::none: return false;
    case ctrl_action::nothing: return true;
    case ctrl_action::toggle_group_status_display:
      toggle(OConfig::get_group_status_display, OConfig::set_group_status_display);
      return true;
    case ctrl_action::toggle_hpbar:
      toggle(OConfig::get_hpbar_enable, OConfig::set_hpbar_enable);
      return true;
    case ctrl_action::toggle_enemy_hpbar:
      toggle(OConfig::get_enemy_hpbar_enable, OConfig::set_enemy_hpbar_enable);
      return true;
    case ctrl_action::toggle_exp_display:
      toggle(OConfig::get_exp_display, OConfig::set_exp_display);
      return true;
    case ctrl_action::toggle_fkey_button_display:
      toggle(OConfig::get_fkey_button_display, OConfig::set_fkey_button_display);
      return true;
    case ctrl_action::toggle_popup_display:
      toggle(OConfig::get_popup_display, OConfig::set_popup_display);
      return true;
    case ctrl_action::toggle_mw_scrollbar:
      toggle(OConfig::get_mw_scrollbar_enable, OConfig::set_mw_scrollbar_enable);
      return true;
    case ctrl_action::grow_input_window:
      keys.grow_input_window();
      return true;
    case ctrl_action::shrink_input_window:
      keys.shrink_input_window();
      return true;
    case ctrl_action::copy_or_break: {
      long from = 0, to = 0;
      GetSelection(&from, &to);
      if (from != to) {
        // A hidden password never reaches the primary selection.
        if (!input_hidden) set_clipboard_data(GetRange(from, to));
        long caret = GetInsertionPoint();
        SetSelection(caret, caret);
        return true;
      }
      Clear();
      // A selection in a pane is already on the primary selection: Ctrl+C over it, as a
      // player copies, clears it and sends nothing.
      if (!keys.clear_pane_selections()) keys.send_break();
      return true;
    }
    case ctrl_action::clear_and_break:
      Clear();
      keys.send_break();
      return true;
    case ctrl_action::clear_line: Clear(); return true;
    case ctrl_action::resume_output:
      if (!host.is_main_output_following()) {
        host.follow_main_output();
      } else if (!keys.is_channel_following()) {
        keys.set_channel_follow(true);
      }
      return true;
    case ctrl_action::pause_output:
      keys.lock_main_output();
      return true;
    case ctrl_action::paste: manual_clipboard_paste(); return true;
    case ctrl_action::clear_and_suspend:
      Clear();
      keys.send_suspend();
      return true;
    case ctrl_action::toggle_automap:
      keys.toggle_automap();
      return true;
    case ctrl_action::grow_channel_window:
      keys.grow_channel_window();
      return true;
    case ctrl_action::shrink_channel_window:
      keys.shrink_channel_window();
      return true;
    case ctrl_action::increase_map_size:
      keys.increase_map_size();
      return true;
    case ctrl_action::decrease_map_size:
      keys.decrease_map_size();
      return true;
    case ctrl_action::increase_font_size:
      keys.increase_font_size();
      return true;
    case ctrl_action::decrease_font_size:
      keys.decrease_font_size();
      return true;
    case ctrl_action::toggle_popup_window:
      keys.toggle_popup_window(popup);
      return true;
  }
  return false;
}

// One step a press: the main display's view back to its newest text, else the channel's,
// and only when both follow does the line go, with the panes' selections.
void vesk_line_edit::escape_key() {
  if (!host.is_main_output_following()) {
    host.follow_main_output();
    return;
  }
  if (!keys.is_channel_following()) {
    keys.set_channel_follow(true);
    return;
  }
  Clear();
  keys.clear_main_output_selection();
  keys.clear_channel_selection();
}

void vesk_line_edit::plain_key(wxKeyEvent& event, int key, bool ctrl, bool shift) {
  switch (key) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      if (ctrl) {
        event.Skip();  // the control inserts a line break
        return;
      }
      if (!host.is_main_output_following()) {
        host.follow_main_output();
      }
      send_line();
      return;
    case WXK_ESCAPE: escape_key(); return;
    // Tab, with any modifier, does nothing: passed on, GTK would move the keyboard focus
    // out of the line to the next window of the main window, and the keys typed after it
    // would be lost there.
    case WXK_TAB: return;
    case WXK_UP:
      if (!ctrl) {
        history_up();
      } else {
        keys.lock_main_output();
        if (shift) {
          keys.scroll_main_output_up(2);
        } else {
          keys.page_main_output_up();
        }
      }
      return;
    case WXK_DOWN:
      if (!ctrl) {
        history_down();
      } else {
        keys.lock_main_output();
        if (shift) {
          keys.scroll_main_output_down(2);
        } else {
          keys.page_main_output_down();
        }
      }
      return;
    case WXK_PAGEUP:
      keys.lock_main_output();
      if (ctrl && shift) {
        keys.scroll_main_output_up(2);
      } else {
        keys.page_main_output_up();
      }
      return;
    case WXK_PAGEDOWN:
      if (ctrl && shift) {
        keys.lock_main_output();
        keys.scroll_main_output_down(2);
        return;
      }
      if (!host.is_main_output_following()) keys.lock_main_output();
      keys.page_main_output_down();
      return;
    default: break;
  }
  if (key >= WXK_F1 && key <= WXK_F12 && host.phase() == connection_phase::playing) {
    if (send_fkey(event)) return;
  }
  pass_on(event);
}

void vesk_line_edit::mousewheel_handler(wxMouseEvent& event) {
  int notch = wheel.add(event.GetWheelRotation(), event.GetWheelDelta());
  if (notch == 0) return;
  keys.lock_main_output();
  if (notch > 0) {
    keys.scroll_main_output_up(3);
  } else {
    keys.scroll_main_output_down(3);
  }
}

// ---- vesk_input_window -----------------------------------------------------------------

vesk_input_window::vesk_input_window(wxWindow* parent, wxWindowID id, const wxString& name,
                                     panel_host& host, input_line_host& keys)
    : vesk_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20),
                           wxBORDER_NONE),
      line_edit(this, id, name + " input window", host, keys) {
  Bind(wxEVT_SET_FOCUS, &vesk_input_window::focus_handler, this);
}

void vesk_input_window::focus_handler(wxFocusEvent& event) {
  if (!transfer_focus_main(this, &line_edit.host)) event.Skip();
}

void vesk_input_window::size_changed(bool) {
  wxSize size = GetSize();
  line_edit.SetSize(2, 1, std::max(size.GetWidth() - 4, 1), std::max(size.GetHeight() - 2, 1));
  repaint();
}

void vesk_input_window::draw(vesk_bitmap& target) {
  target.Clear(vesk_color_black);
  const int edges = vesk_border_top | vesk_border_right | vesk_border_bottom | vesk_border_left;
  if (flash_count > 0) {
    const vesk_color& color = flash_frame_color(vesk_color_white);
    draw_border_edges(target, target.GetWidth(), target.GetHeight(), edges, &color);
  } else {
    draw_border_edges(target, target.GetWidth(), target.GetHeight(), edges, nullptr);
  }
}

int vesk_input_window::animation_callback(int elapsed_ms) { return flash_step(elapsed_ms); }

void vesk_input_window::SetFocus() { line_edit.SetFocus(); }
