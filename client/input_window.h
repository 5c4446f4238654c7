// The input line: a framed panel at the bottom of the main window (vesk_input_window)
// holding one native multi-line text control (vesk_line_edit). The line edit owns the
// command history, sends Enter's line through its panel_host and handles the keys the
// client gives a meaning of its own (history, scrolling the main display, function keys,
// keypad walking, Ctrl shortcuts) through its input_line_host; Tab does nothing, so the
// keyboard never leaves the line; every other key is the text control's, so ordinary
// editing stays the toolkit's. Hidden input (a password) paints the text black on black
// and keeps the line out of the history, the echo and the primary selection.
// Layer: client (toolkit). GUI thread only.
#pragma once

#include <wx/textctrl.h>

#include "client/command_history.h"
#include "client/input_keys.h"
#include "display/embedded_window.h"

class panel_host;

// What the input line's keys ask of the window around it, besides the calls every panel
// makes (panel_host). The main window's input_line_actions implements it
// (client/input_line_actions.h); tests give a stub.
class input_line_host {
public:
  virtual ~input_line_host() = default;

  // The one-byte lines 0x03 and 0x1a straight to the server; the main output follows.
  virtual void send_break() = 0;
  virtual void send_suspend() = 0;
  // The input line grows or shrinks by a step.
  virtual void grow_input_window() = 0;
  virtual void shrink_input_window() = 0;
  // The window's other Ctrl-key steps: the automap shown or hidden and its cell size, the
  // channel window's height, the main font a point bigger or smaller (never below 3).
  virtual void toggle_automap() = 0;
  virtual void increase_map_size() = 0;
  virtual void decrease_map_size() = 0;
  virtual void grow_channel_window() = 0;
  virtual void shrink_channel_window() = 0;
  virtual void increase_font_size() = 0;
  virtual void decrease_font_size() = 0;
  // Ctrl with a digit: the n-th server popup (1 to 10) opens or closes.
  virtual void toggle_popup_window(int n) = 0;

  // The main display's view for the scroll keys; every scroll first takes the main display
  // out of follow mode (panel_host brings it back).
  virtual void lock_main_output() = 0;
  virtual void scroll_main_output_up(int lines) = 0;
  virtual void scroll_main_output_down(int lines) = 0;
  virtual void page_main_output_up() = 0;    // half a page
  virtual void page_main_output_down() = 0;  // half a page
  virtual void clear_main_output_selection() = 0;
  // The channel window's shown display (the selected channel's, or the blank one): whether
  // it follows its text, back to following it (true) or frozen (false), its selection
  // dropped. Escape and Ctrl+Q bring it back once the main display follows.
  virtual bool is_channel_following() = 0;
  virtual void set_channel_follow(bool follow) = 0;
  virtual void clear_channel_selection() = 0;
  // Ctrl+C when the input line has no selection: when any of the client's text panes on
  // the screen (the main display, the channel shown, a popup) has a selection, every such
  // selection goes, and true; false when none has one (Ctrl+C then sends the break).
  virtual bool clear_pane_selections() = 0;
};

class vesk_line_edit : public wxTextCtrl {
public:
  // The hosts must outlive the line.
  vesk_line_edit(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host,
                 input_line_host& keys);

  // Enter: store (unless hidden), clear or keep selected, hand the line on.
  void send_line();
  void history_store(const wxString& line);
  void store_history(const wxString& line);  // the same unless input is hidden
  void history_up();
  void history_down();
  void select_history_set(history_set set);
  void hide_input();
  void show_input();
  // Hidden input ends with the link that asked for it: what was typed goes unseen, then
  // the line shows again. Nothing while input shows.
  void end_hidden_input();
  int input_shown() const { return input_hidden ? 0 : 1; }
  void set_normal_colors();
  void set_font();
  void font_changed() { set_font(); }
  void manual_clipboard_paste();
  // 1 when the event was a function key and its word was sent.
  int send_fkey(const wxKeyEvent& event);
  void send_keypad_command(const char* word);
  const char* keypad_command(const wxKeyEvent& event) const;
  // The keyboard went elsewhere with keys down (a menu took it): their key-ups will not
  // come here, so no key counts as held. Losing the focus, or the line's own menu, does
  // the same, unless the keyboard went to a frame that hands its keys to the line.
  void keyboard_lost();

  panel_host& host;
  input_line_host& keys;
  command_history history;
  int input_hidden = 0;

private:
  void key_down_handler(wxKeyEvent& event);
  void key_up_handler(wxKeyEvent& event);
  void focus_lost_handler(wxFocusEvent& event);
  void context_menu_handler(wxContextMenuEvent& event);
  void mousewheel_handler(wxMouseEvent& event);
  void pasteEvent(wxClipboardTextEvent& event);
  // Ctrl with a key of the shortcut table; false when the key is no shortcut.
  bool ctrl_key(int key_code, bool shift);
  void plain_key(wxKeyEvent& event, int key_code, bool ctrl, bool shift);
  void escape_key();
  void pass_on(wxKeyEvent& event);
  void show_text(const std::string& text);
  bool caret_at_end() const;
  bool whole_text_selected() const;
  std::string ascii_text() const;

  held_key held;
  // The previous key-down that types something, and whether Ctrl was down with it.
  int last_key = -1;
  int last_ctrl = -1;
  wheel_notches wheel;
};

class vesk_input_window : public vesk_embedded_window {
public:
  vesk_input_window(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host,
                    input_line_host& keys);

  void size_changed(bool new_bitmap) override;
  void draw(vesk_bitmap& target) override;
  int animation_callback(int elapsed_ms) override;
  // The line edit takes the focus; the panel itself never keeps it.
  void SetFocus() override;
  // start_flash (the border flash) comes from the panel base.

  vesk_line_edit line_edit;

private:
  // The panel got the focus the toolkit's way (not through SetFocus): back to the line.
  void focus_handler(wxFocusEvent& event);
};
