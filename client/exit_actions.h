// What the exit and disconnect dialogs send or do when a button is pressed: the game's
// log-off sequences, the disconnect and the program exit. Each line goes through the
// window's command entry one by one, in order, without echo unless stated.
// Layer: client_core (no toolkit).
#pragma once

// The window's side of the actions: its command entry and its program exit.
class exit_action_host {
 public:
  virtual ~exit_action_host() = default;
  virtual void process_command(const char* text, int echo) = 0;
  // A connection to the game is open.
  virtual bool connected() const = 0;
  // Starts the exit countdown; the program ends when it runs out.
  virtual void system_shutdown_handler() = 0;
};

// An empty line, then "recall", "quit -f", "recall", "quit -f".
void logoff_with_forced_quit(exit_action_host& host);
// An empty line, then "recall", "quit", "recall", then "quit" with echo, so that only the
// last line shows in the main pane. Nothing without a connection: the link may have closed
// while the dialog was open, and offline "quit" would end the program.
void logoff_with_plain_quit(exit_action_host& host);
// "//disconnect": the connection closes, the program stays open.
void disconnect_from_server(exit_action_host& host);
// The program exit.
void exit_program(exit_action_host& host);
