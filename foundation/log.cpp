/*
 * Filters diagnostics by the switches below and hands the survivors to the client debug logfile.
 * Library messages pass message_shown; level lines and byte dumps check only the debug level.
 */
#include "foundation/log.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/logfile.h"

int vesk_debug_level = 1;
int vesk_log_enabled = 1;
int vesk_log_suppress_mask = 0;

void vesk_log_enable() { vesk_log_enabled = 1; }
void vesk_log_disable() { vesk_log_enabled = 0; }
void vesk_log_set_suppress_mask(int mask) { vesk_log_suppress_mask = mask; }

namespace {

bool message_shown(int flags) {
  if (!vesk_log_enabled) return false;
  int shown = flags & ~vesk_log_suppress_mask;
  if (shown == 0) return false;
  // A verbose bit among the shown flags raises the bar: ERROR|VERBOSE at level 1 prints nothing
  // unless the mask suppresses VERBOSE.
  int needed = (shown & VESK_LOG_VERBOSE) ? 3 : 1;
  return vesk_debug_level >= needed;
}

}  // namespace

void vesk_log_message(const char* text, int flags, int /*module*/) {
  if (!message_shown(flags)) return;
  vesk_client_debug_printf("%s\n", text ? text : "(null)");
}

void vesk_log_messagef(int flags, int /*module*/, const char* format, ...) {
  if (!message_shown(flags)) return;
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  // Longer text is cut to 1023 characters; the sink still adds the newline.
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  vesk_client_debug_printf("%s\n", text);
}

void vesk_log_at_level(int level, const char* format, ...) {
  if (vesk_debug_level < level) return;
  va_list arguments;
  va_start(arguments, format);
  vesk_client_debug_vprintf(format, arguments);
  va_end(arguments);
}

void vesk_log_dump_text(const char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    // The level is read for each byte, so below level 2 nothing prints, but stdio streams are
    // still flushed.
    if (vesk_debug_level < 2) continue;
    unsigned char c = (unsigned char)bytes[i];
    if (c != '\n' && (c < 32 || c > 126)) c = '.';
    vesk_client_debug_printf("%c", c);
  }
  fflush(nullptr);
}
