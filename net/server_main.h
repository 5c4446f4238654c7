// The process frame of the networking library: boot (file-creation mask, clock, the
// process-wide TLS context, signal handlers), one pass of the main loop on request, the
// loop time that every timer of the library compares against, stall statistics between
// passes, fatal signals turned into reports and fixed exit statuses, a table of 32 named
// child processes and a signal-safe main logfile.
// Layer: net (foundation, POSIX, OpenSSL). Diagnostics: module 50 (child processes 1).
// Threads: everything runs on the thread that calls the pass (the GUI thread in the
// client). Signal handlers touch only plain flags, counters and the fork slots, and print
// with write(2) through the signal-safe writer. The timed event queue is the only part
// other threads may touch (they may schedule events).
//
// Exit statuses of the fatal-signal handlers: 6 for SIGHUP, SIGINT, SIGQUIT, SIGABRT,
// SIGTERM and SIGBUS; 7 for SIGFPE; 2 for SIGSEGV (3 for a second one during the report);
// 4 when the watchdog finds no pass for 120 s (5 when the shutdown then hangs for 10 s).
#pragma once

#include <cstdint>

#include "foundation/logfile.h"

class vesk_event_base;

extern int64_t vesk_server_main_loop_time;     // seconds (net/server_socket.h)
extern int64_t vesk_server_main_loop_time_us;  // the same instant in microseconds

// The application's hooks, called at fixed moments. The application installs its table
// before the boot; every entry may be null and does nothing then (shutdown gives 0).
struct vesk_server_main_hooks {
  void (*pre_startup)() = nullptr;       // first thing in the boot
  void (*startup)() = nullptr;           // after the signal handlers are in place
  void (*loop_start)() = nullptr;        // each pass, before reading
  void (*after_input)() = nullptr;       // each pass, after the input is processed
  void (*per_second)() = nullptr;        // once a second of loop time
  void (*stall_select)() = nullptr;      // each pass, after writing
  int (*shutdown)() = nullptr;           // its result is vesk_server_main_shutdown's
  void (*dump_strings)() = nullptr;      // in crash reports, inside signal handlers: signal-safe
  void (*signal)(int signal_number) = nullptr;  // before a fatal handler exits
  void (*alarm)() = nullptr;             // each watchdog alarm, inside the handler
  void (*stall)(double seconds) = nullptr;  // a gap between passes beyond the stall limit
};
// Copies the table. Install before vesk_server_main_boot: the signal handlers read it.
void vesk_server_main_install_hooks(const vesk_server_main_hooks& hooks);

// Adds group write and all of others' bits to the file-creation mask, keeping what the
// mask already held (vesk_keep_new_files_private). False (logged) when the TLS start-up fails; nothing after it has
// happened then.
bool vesk_server_main_boot();
// Back to the state before the boot: no hooks, the real clock, zero times, empty fork
// slots and stall windows, the default stall limits, the main logfile closed and
// forgotten, the watchdog alarm off. The signal handlers, the file-creation mask and the
// TLS context stay. For tests that run many cases in one process.
void vesk_server_main_reset();
// One pass; never waits.
void vesk_server_main_loop_pass();
// Flushes every stream, then returns the shutdown hook's result.
int vesk_server_main_shutdown();
// Stand-alone loop: boot (1 when it fails), passes while running, then shutdown.
int vesk_server_main_run();
void vesk_server_main_request_exit();
bool vesk_server_main_running();

// Reads the wall clock into the loop times.
void vesk_server_main_update_time();
// The clock seam: a function giving wall-clock microseconds (null restores the real one).
void vesk_server_main_set_clock(int64_t (*clock_us)());
void vesk_server_main_schedule_event(vesk_event_base* event, int ms);

// ctime text of the loop time, up to the first CR or LF, at most 63 characters.
void vesk_server_main_format_time_text(char destination[64]);
// "%04d%02d%02d%02d%02d%02d" of the local loop time; destination of 15 bytes or more.
void vesk_server_main_timestamp(char* destination);
int vesk_server_main_year();
int vesk_server_main_month();
int vesk_server_main_day();
int vesk_server_main_hour();
const char* vesk_server_main_boot_time_text();
const char* vesk_server_main_last_time_text();
// The name of the pass step under way.
const char* vesk_server_main_current_step();

// To the main logfile, else to standard output with write(2); null prints "(null)".
// Signal-safe.
void vesk_server_main_print_string(const char* text);
void vesk_server_main_print_int(int value);
void vesk_server_main_print_pointer(const void* pointer);
vesk_signal_safe_logfile* vesk_server_main_open_logfile(const char* name);
void vesk_server_main_use_open_logfile(vesk_signal_safe_logfile* logfile);
bool vesk_server_main_logfile_is_open();
bool vesk_server_main_logfile_is_stdout();
void vesk_server_main_log(const char* text);
void vesk_server_main_log_labelled(const char* label, const char* text);
// "\nLast Time: ", the last time text, then the call stack. Signal-safe.
void vesk_server_main_dump_backtrace();
void vesk_server_main_close_all_sockets();

// Child processes: 1 in the parent, 0 in the child, -1 (logged) on failure.
int start_forked_process(const char* name);
struct vesk_fork_slot {
  int32_t pid;
  int32_t exit_code;  // -1 while running or free
  int32_t signal;     // terminating signal, 0 after a normal exit
  char name[64];      // empty marks a free slot
};
bool vesk_server_main_fork_in_progress(const char* name);
const vesk_fork_slot* vesk_server_main_get_fork_slot(int index);
int vesk_server_main_count_fork_slots();
void vesk_server_main_reap_children();

void vesk_server_main_stall_stats_init();
void vesk_server_main_stall_stats_update();
void vesk_server_main_set_stall_limit(double seconds);
void vesk_server_main_set_excess_threshold(double seconds);
// Read and reset one window; the count of passes measured.
int vesk_server_main_read_stall_window_1(double* minimum, double* maximum, double* mean,
                                         double* excess);
int vesk_server_main_read_stall_window_2(double* minimum, double* maximum, double* mean,
                                         double* excess);
