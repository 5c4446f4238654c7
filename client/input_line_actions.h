// input_line_actions: what the input line's keys do in the main window. The scroll keys
// act on the main display's view (every scroll first takes it out of follow mode), Escape
// and Ctrl+Q on the channel window's too once the main display follows; the break keys
// send their one-byte lines through the command processor, the size steps change an
// option and lay the window out again, and the rest are the window's own actions
// (automap, map and font size, a popup while playing).
// Layer: client (toolkit). GUI thread only.
#pragma once

#include "client/input_window.h"

class vesk_mw;

class input_line_actions : public input_line_host {
public:
  explicit input_line_actions(vesk_mw& window) : window(window) {}

  void send_break() override;
  void send_suspend() override;
  // The input window 12 pixels taller or shorter (never below 24), the channel window's
  // share of the main area 5 percent more or less (10 to 80).
  void grow_input_window() override;
  void shrink_input_window() override;
  void grow_channel_window() override;
  void shrink_channel_window() override;
  void toggle_automap() override;
  void increase_map_size() override;
  void decrease_map_size() override;
  void increase_font_size() override;
  void decrease_font_size() override;
  // While playing, popup n opens or closes.
  void toggle_popup_window(int n) override;

  void lock_main_output() override;
  void scroll_main_output_up(int lines) override;
  void scroll_main_output_down(int lines) override;
  void page_main_output_up() override;
  void page_main_output_down() override;
  void clear_main_output_selection() override;
  bool is_channel_following() override;
  void set_channel_follow(bool follow) override;
  void clear_channel_selection() override;
  bool clear_pane_selections() override;

private:
  vesk_mw& window;
};
