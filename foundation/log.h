// The library's log sink contract. The library never writes diagnostics itself: it hands
// every message to vesk_log_message, which the application supplies, with flag bits that
// classify it and a module number.
// Layer: foundation (libc only).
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

// Supplied by the application. Text without a trailing newline; the sink adds it.
void vesk_log_message(const char* text, int flags, int module);
