// What the text panes ask of the client around them: hand the keyboard focus back to the
// command input line, open a web link with the next tick, paste into the input line, put a
// pane's selected text on the X primary selection, show
// the main pane's follow state in the status bar, and the connection state. The client
// fills in the hooks it has; a null hook means "not done" (a focus event then goes on to
// the toolkit, a link, paste or copy request is dropped, the connection counts as not playing).
// Layer: display (toolkit). GUI thread only.
#pragma once

class wxWindow;

struct vesk_panel_hooks {
  // 1 when the input line took the focus from w, 0 when the window keeps it.
  int (*transfer_focus_main)(wxWindow* w) = nullptr;
  void (*open_url)(const char* url) = nullptr;
  void (*paste_into_input)() = nullptr;
  void (*copy_to_clipboard)(const char* text) = nullptr;
  // A display changed between following and frozen (the status bar's scroll-lock icon).
  void (*follow_state_changed)() = nullptr;
  // 0 not logged in, 1 creating a character, 2 playing, 3 logging off.
  int (*connection_state)() = nullptr;
};

extern vesk_panel_hooks panel_hooks;
