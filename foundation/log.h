// The log sink. Every layer hands its diagnostics to vesk_log_message (library messages,
// with flag bits that classify them and a module number) or to vesk_log_at_level (the
// client's own lines, by debug level); both write through the client debug logfile
// (foundation/logfile.h).
// Layer: foundation (libc only). Threads: any; the switches below are plain ints that the
// GUI thread sets and everyone reads, and each line is one write call.
#pragma once

enum : int {
  VESK_LOG_CRITICAL = 0x001,      // unrecoverable
  VESK_LOG_ERROR = 0x002,         // run-time errors: I/O, malformed input, overflow
  VESK_LOG_MISUSE = 0x004,        // caller errors
  VESK_LOG_SLOW = 0x008,          // performance warning
  VESK_LOG_DATA_ERROR = 0x010,    // data-file syntax error or give-up
  VESK_LOG_DATA_WARNING = 0x020,
  VESK_LOG_WARNING = 0x040,       // corrupt or unexpected input
  VESK_LOG_NOTICE = 0x080,
  VESK_LOG_VERBOSE = 0x100,       // printed only at debug level 3
  VESK_LOG_TRACE = 0x200,         // socket trace
};

// Module numbers passed with library messages (the client's sink does not filter on them).
enum : int {
  VESK_MODULE_STRINGS = 1,
  VESK_MODULE_PACKETS = 2,
  VESK_MODULE_HTTP = 3,
  VESK_MODULE_TLS = 5,
  VESK_MODULE_XML = 6,
  VESK_MODULE_THREADS = 7,
  VESK_MODULE_OGG = 8,
  VESK_MODULE_POOLS = 9,
  VESK_MODULE_SAFE_LOGFILE = 10,
  VESK_MODULE_DOWNLOADER = 11,
  VESK_MODULE_MANIFEST = 12,
  VESK_MODULE_MAIN_LOOP = 50,
  VESK_MODULE_SOCKETS = 51,
  VESK_MODULE_DEBUG_LOGFILE = 80,
  VESK_MODULE_CONFIG_DIR = 81,
};

// Process-wide debug level: 1 at start; messages use levels 1 to 3.
extern int vesk_debug_level;

// vesk_log_message prints a library message and "\n" through vesk_client_debug_printf
// while enabled, when some flag bit lies outside the suppression mask and the level is at
// least 1 (at least 3 for VESK_LOG_VERBOSE). The module number is not used.
extern int vesk_log_enabled;
extern int vesk_log_suppress_mask;
void vesk_log_enable();
void vesk_log_disable();
void vesk_log_set_suppress_mask(int mask);

// Text without a trailing newline; the sink adds it.
void vesk_log_message(const char* text, int flags, int module);
// The same for a printf-style message of at most 1023 characters.
void vesk_log_messagef(int flags, int module, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A printf-style line (the format ends in "\n" itself) to the debug logfile when the
// debug level is at least the given one.
void vesk_log_at_level(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes bytes to the logfile at debug level 2 and above, non-printables as ".".
void vesk_log_dump_text(const char* bytes, int count);
