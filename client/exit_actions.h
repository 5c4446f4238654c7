// What the exit and disconnect dialogs send or do when a button is pressed: the game's
// log-off sequences, the disconnect and the program exit. Each line goes through the
// client's command entry one by one, in order, without echo unless stated.
// Also which of them a menu choice or a close request raises, by the connection.
// Layer: client_core (no toolkit).
#pragma once

#include "display/connection_phase.h"

// The side of the actions that runs them: the command entry and the program exit (the
// command processor, client/command_processor.h).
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

// What the player asked for: "Disconnect", "Save and Quit", or "Exit" and the window's
// close request.
enum class exit_request { disconnect, save_and_quit, program_exit };

// What follows the request: a message, the plain action at once, or a dialog that asks
// first ("quit -check" goes to the server before the program-exit dialog shows).
enum class exit_step {
  say_not_connected,
  disconnect,
  exit_program,
  ask_newbie_quit,
  ask_save_quit,
  check_then_ask_program_exit,
  ask_newbie_disconnect,
  ask_disconnect,
};

// A character being created or played is asked about first, and only while a
// connection is open; a phase left over from a closed connection asks nothing.
exit_step exit_step_for(exit_request request, bool connected, connection_phase phase);
