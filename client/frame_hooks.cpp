/*
 * Provides the client's process-frame hook table, whose hooks are mostly empty, and the phase text
 * for crash reports. startup sets section_text, each watchdog alarm copies it into
 * last_section_text for stall reports, and dump_strings prints the current value after a
 * backtrace.
 */
#include "client/frame_hooks.h"

#include <cstdio>

#include "foundation/log.h"
#include "net/server_main.h"
#include "net/tls.h"

const char* volatile section_text = nullptr;
const char* volatile last_section_text = nullptr;

bool check_ssl_startup() {
  if (init_ssl()) return true;
  vesk_log_at_level(1, "Boot failed, SSL startup is broken.\n");
  return false;
}

void server_main_pre_startup() {}
void server_main_startup() { section_text = "boot complete"; }
void server_main_loop_start() {}
void server_main_after_input() {}
void server_main_per_second() {}
void server_main_stall_select() {}
// The client's own exit status does not come from here.
int server_main_shutdown() { return 1; }

void server_main_dump_strings() {
  vesk_server_main_dump_backtrace();
  vesk_server_main_print_string("\nSection: ");
  vesk_server_main_print_string(section_text);
  vesk_server_main_print_string("\n");
}

void server_main_signal(int) {}
void server_main_alarm() { last_section_text = section_text; }

void server_main_stall(double seconds) {
  // Stalls of one second or less in either direction are not reported; for example, 0.8 prints
  // nothing and 2.5 prints as "2.500 seconds".
  if (seconds <= 1 && seconds >= -1) return;
  char text[1024];
  // This uses the section saved at the last alarm, not the current one, and it stays null until an
  // alarm has seen a section set.
  const char* section = last_section_text;
  if (section)
    snprintf(text, sizeof text, "Main loop stall detected - %.3f seconds, section %s.\n", seconds,
             section);
  else
    snprintf(text, sizeof text, "Main loop stall detected - %.3f seconds.\n", seconds);
  vesk_server_main_print_string(text);
}

void install_frame_hooks() {
  vesk_server_main_hooks hooks;
  hooks.pre_startup = server_main_pre_startup;
  hooks.startup = server_main_startup;
  hooks.loop_start = server_main_loop_start;
  hooks.after_input = server_main_after_input;
  hooks.per_second = server_main_per_second;
  hooks.stall_select = server_main_stall_select;
  hooks.shutdown = server_main_shutdown;
  hooks.dump_strings = server_main_dump_strings;
  hooks.signal = server_main_signal;
  hooks.alarm = server_main_alarm;
  hooks.stall = server_main_stall;
  vesk_server_main_install_hooks(hooks);
}
