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
