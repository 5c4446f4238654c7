// panel_host: the one way up from a panel to the window around it. Every panel gets its
// host when it is built and asks it for what lies outside the panel: sending a command,
// sending a command the server made, opening a web link, the button click sound, the
// primary selection, the input line (paste, keyboard focus), the main output's follow
// mode, and the connection's phase. The main window implements it; tests give panels a
// stub. No toolkit types, so panels of every layer can use it. (The input line's further
// requests are its own host's, client/input_window.h.)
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
  // Opens a web page with the next tick, so a click's handler never waits for it.
  virtual void open_url(const char* url) = 0;
  // Puts a pane's selected text (7-bit) on the X primary selection.
  virtual void copy_to_selection(const char* text) = 0;
  virtual connection_phase phase() = 0;
  // The short click of a pressed button (the sound layer lies above the panels).
  virtual void play_click() = 0;

  // The input line: paste the primary selection into it, and give the keyboard focus back
  // to it (now and again with the next tick, after the toolkit is done with the current
  // event).
  virtual void paste_into_input() = 0;
  virtual void return_focus_to_input() = 0;

  // The main output's follow mode: a display changed between following and frozen (the
  // status bar's scroll-lock icon); whether the main display follows its output, and back
  // to following it.
  virtual void follow_state_changed() = 0;
  virtual bool is_main_output_following() = 0;
  virtual void follow_main_output() = 0;
};
