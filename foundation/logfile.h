// The signal-safe log writer and the client debug logfile.
// Layer: foundation (libc, POSIX). The writer uses only stat, open, fstat, dup, write and
// close, so a signal handler may use it. It opens nothing but a regular file, and never
// waits to open one: with a FIFO, a device or a folder at the name the open fails, so a
// FIFO no one reads can hold neither the open nor a write. The client debug logfile is
// called from the GUI thread and from background threads: each message takes one mutex
// (the open, the size bound and the repeat count live under it), its depth counter is
// atomic, and the writer itself takes no lock.
//
// The client debug logfile is bounded whatever a peer makes the client log: a logfile
// that would grow past its size limit (16 MiB unless set) is renamed to its name plus
// ".old", replacing the previous one, and a fresh file is started. Where the log cannot
// start afresh (standard output, a pipe or a terminal as it may be) it takes up to the
// limit, ends with a line that says so and drops further messages until it is closed. A
// line that keeps coming back (alone or in turn with a few others) is written twice;
// further copies are counted, and the count follows as one line once the line has stayed
// away for a while or the file closes.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

// A descriptor-based writer. Constant-initialised so it is usable before static
// constructors run.
struct vesk_signal_safe_logfile {
  std::atomic<int> fd{-1};         // open descriptor, -1 when closed
  std::atomic<int> depth{0};       // writes now in progress on this object
  std::atomic<int> write_failed{0}; // 1 after a reported failure, until a success

  void close();
  bool open(const char* path);     // append, create, 0640; false for all but a regular file
  bool open_stdout();              // a duplicate of descriptor 1
  bool write(const char* text);    // the whole text; "(null)" for null
  bool write_int(int value);
  bool write_hex(uint64_t value);
};

// Number formatting into a caller's buffer of at least 72 bytes; calls nothing else.
int vesk_format_unsigned_decimal(char* buffer, int position, unsigned long long value);
int vesk_format_int_decimal(char* buffer, int value);
int vesk_format_hex_digits(char* buffer, uint64_t value);  // writes from buffer+2 on
int vesk_format_int(char* buffer, int value);
int vesk_format_pointer_hex(char* buffer, uint64_t value);

// The process-wide client debug logfile.
// Setting a name is refused while a logfile is open, except when the log is on standard
// output because a message came before any name was set: it then says where it continues
// and closes, and the next message opens the named file.
void vesk_client_set_debug_logfile_name(const char* name);
void vesk_client_set_autoopen_debug_logfile_name(const char* name);
void vesk_client_try_open_debug_logfile();
void vesk_client_open_autoopen_debug_logfile(const char* name);
void vesk_client_autoopen_debug_logfile();
bool vesk_client_debug_logfile_is_open();
const char* vesk_client_get_debug_logfile_name();
const char* vesk_client_get_autoopen_debug_logfile_name();
vesk_signal_safe_logfile* vesk_client_get_debug_logfile();
bool vesk_client_debug_logfile_open_failed();
bool vesk_client_debug_logfile_is_disabled();
void vesk_client_debug_logfile_close();
// The size past which the logfile starts afresh, or, where it cannot, stops.
void vesk_client_set_debug_logfile_size_limit(long long bytes);

// printf-style message of at most 10239 characters, written with one write call. A longer
// message is cut; when its format ends in "\n" the cut message still ends in one.
void vesk_client_debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vesk_client_debug_vprintf(const char* format, va_list arguments);
