// message_host: where the client's own messages for the player go (the main display).
// The session, the command processor and the window's menus write through it; the main
// window implements it, tests give a stub that keeps the text.
// Layer: client_core (no toolkit). GUI thread only.
#pragma once

class message_host {
public:
  virtual ~message_host() = default;

  // begin_local_message starts a new message (follow mode, default colours, a new line),
  // print_local adds pieces (with their own colour escapes), repaint_main_output shows
  // them.
  virtual void begin_local_message() = 0;
  virtual void print_local(const char* text) = 0;
  virtual void repaint_main_output() = 0;
};
