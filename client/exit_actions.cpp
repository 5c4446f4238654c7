/*
 * Runs the game's exit and disconnect sequences by passing fixed command lines, in order, to the
 * host's command entry, and decides which step an exit request leads to. exit_step_for is a pure
 * function, and it returns a dialog step only when the session is connected and in the creating or
 * playing phase.
 */
#include "client/exit_actions.h"

#include <initializer_list>

void logoff_with_forced_quit(exit_action_host& host) {
  for (const char* line : {"", "recall", "quit -f", "recall", "quit -f"})
    host.process_command(line, 0);
}

void logoff_with_plain_quit(exit_action_host& host) {
  if (!host.connected()) return;
  for (const char* line : {"", "recall", "quit", "recall"}) host.process_command(line, 0);
  host.process_command("quit", 1);
}

void disconnect_from_server(exit_action_host& host) { host.process_command("//disconnect", 0); }

void exit_program(exit_action_host& host) { host.system_shutdown_handler(); }

exit_step exit_step_for(exit_request request, bool connected, connection_phase phase) {
  // The phase counts only while connected. For example, if connected is false and the phase is
  // playing, then both flags are false, so save_and_quit returns exit_program.
  const bool creating = connected && phase == connection_phase::creating;
  const bool playing = connected && phase == connection_phase::playing;
  switch (request) {
    case exit_request::disconnect:
      if (!connected) return exit_step::say_not_connected;
      if (creating) return exit_step::ask_newbie_disconnect;
      return playing ? exit_step::ask_disconnect : exit_step::disconnect;
    case exit_request::save_and_quit:
      if (creating) return exit_step::ask_newbie_quit;
      return playing ? exit_step::ask_save_quit : exit_step::exit_program;
    case exit_request::program_exit:
      if (creating) return exit_step::ask_newbie_quit;
      return playing ? exit_step::check_then_ask_program_exit : exit_step::exit_program;
  }
  // This line is reached only by a request value outside the three enumerators, and such a value
  // exits the program.
  return exit_step::exit_program;
}
