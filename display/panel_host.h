// panel_host: the one way up from a panel to the window around it. Every panel gets its
// host when it is built and asks it for what lies outside the panel: sending a command,
// sending a command the server made, opening a web link, the button click sound, the primary selection, the input line (paste, keyboard focus,
// client messages), the main output's view for the input line's keys, and the
// connection's phase. The main window implements it; tests give panels a stub. No toolkit
// types, so panels of every layer can use it.
// Layer: display (no toolkit types in the interface). GUI thread only.
#pragma once

#include "display/connection_phase.h"

class panel_host {
public:
  virtual ~panel_host() = default;

  // A line for the client to execute as if typed: with echo it is shown first (unless
  // input is hidden), then the "//" commands, then the server.
  virtual void send_command(const char* text, bool echo) = 0;
  // A command the server made (a server-set button's, a popup's): shown with echo when
  // asked, then only ever sent to the server, never taken as one of the client's own
  // commands.
  virtual void send_server_command(const char* text, bool echo) = 0;
  // The one-byte lines 0x03 and 0x1a straight to the server; the main output follows.
  virtual void send_break() = 0;
  virtual void send_suspend() = 0;
  // Opens a web page with the next tick, so a click's handler never waits for it.
  virtual void open_url(const char* url) = 0;
  // Puts a pane's selected text (7-bit) on the X primary selection.
  virtual void copy_to_selection(const char* text) = 0;
  virtual connection_phase phase() = 0;
  // The short click of a pressed button (the sound layer lies above the panels).
  virtual void play_click() = 0;

  // The input line: paste the primary selection into it, give the keyboard focus back to
  // it (now and again with the next tick, after the toolkit is done with the current
  // event), and let it grow or shrink by a step.
  virtual void paste_into_input() = 0;
  virtual void return_focus_to_input() = 0;
  virtual void grow_input_window() = 0;
  virtual void shrink_input_window() = 0;
  // The window's other Ctrl-key steps: the automap shown or hidden and its cell size, the
  // channel window's height.
  virtual void toggle_automap() = 0;
  virtual void increase_map_size() = 0;
  virtual void decrease_map_size() = 0;
  virtual void grow_channel_window() = 0;
  virtual void shrink_channel_window() = 0;
  // The main font a point bigger or smaller (never below 3).
  virtual void increase_font_size() = 0;
  virtual void decrease_font_size() = 0;
  // Ctrl with a digit: the n-th server popup (1 to 10) opens or closes.
  virtual void toggle_popup_window(int n) = 0;

  // Client messages for the player: begin_local_message starts a new one (follow mode,
  // default colours, a new line), print_local adds pieces, repaint_main_output shows them.
  virtual void begin_local_message() = 0;
  virtual void print_local(const char* text) = 0;
  virtual void repaint_main_output() = 0;

  // The main output's view: a display changed between following and frozen (the status
  // bar's scroll-lock icon), and the main display's view for the input line's keys; every
  // scroll first takes the main display out of follow mode.
  virtual void follow_state_changed() = 0;
  virtual bool is_main_output_following() = 0;
  virtual void follow_main_output() = 0;
  virtual void lock_main_output() = 0;
  virtual void scroll_main_output_up(int lines) = 0;
  virtual void scroll_main_output_down(int lines) = 0;
  virtual void page_main_output_up() = 0;    // half a page
  virtual void page_main_output_down() = 0;  // half a page
  virtual bool main_output_has_selection() = 0;
  virtual void clear_main_output_selection() = 0;
};
