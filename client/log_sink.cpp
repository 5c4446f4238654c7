/*
 * Filters log output and forwards it to the client's debug printer. Shared globals gate it: an
 * enable switch, a suppression mask and the process debug level.
 */
#include "client/log_sink.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/log.h"
#include "foundation/logfile.h"

int vesk_debug_level = 1;
int vesk_log_enabled = 1;
int vesk_log_suppress_mask = 0;

void vesk_log_enable() { vesk_log_enabled = 1; }
void vesk_log_disable() { vesk_log_enabled = 0; }
void vesk_log_set_suppress_mask(int mask) { vesk_log_suppress_mask = mask; }

void vesk_log_message(const char* text, int flags, int /*module*/) {
  if (!vesk_log_enabled) return;
  // Only unsuppressed bits count. Flags 0x3 with mask 0x1 leave 0x2, and if the verbose bit is
  // among them the needed level rises to 3.
  int shown = flags & ~vesk_log_suppress_mask;
  if (shown == 0) return;
  int needed = (shown & VESK_LOG_VERBOSE) ? 3 : 1;
  if (vesk_debug_level < needed) return;
  vesk_client_debug_printf("%s\n", text ? text : "(null)");
}

void vesk_log_at_level(int level, const char* text) {
  if (vesk_debug_level >= level) vesk_client_debug_printf("%s", text);
}

void vesk_log_dump_text(const char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    // The level is checked per byte, so below level 2 nothing prints, yet all output streams are
    // still flushed.
    if (vesk_debug_level < 2) continue;
    unsigned char c = (unsigned char)bytes[i];
    if (c != '\n' && (c < 32 || c > 126)) c = '.';
    vesk_client_debug_printf("%c", c);
  }
  fflush(nullptr);
}

void free_and_null(void** pointer) {
  if (!pointer || !*pointer) return;
  free(*pointer);
  *pointer = nullptr;
}
