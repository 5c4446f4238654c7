// The client's log sink for the library and its debug level.
// Layer: client, free of the toolkit so every test program can link it.
#pragma once

// Process-wide debug level: 1 at start; messages use levels 1 to 3.
extern int vesk_debug_level;

// vesk_log_message (foundation/log.h) prints a library message and "\n" through
// vesk_client_debug_printf while enabled, when some flag bit lies outside the
// suppression mask and the level is at least 1 (at least 3 for VESK_LOG_VERBOSE).
extern int vesk_log_enabled;
extern int vesk_log_suppress_mask;
void vesk_log_enable();
void vesk_log_disable();
void vesk_log_set_suppress_mask(int mask);

// Writes a fixed line (ending in "\n") to the debug logfile when the level is at least
// the given one.
void vesk_log_at_level(int level, const char* text);

// Writes bytes to the logfile at debug level 2 and above, non-printables as ".".
void vesk_log_dump_text(const char* bytes, int count);

// Frees the block a pointer variable points to and clears the variable.
void free_and_null(void** pointer);
