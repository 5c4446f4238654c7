/*
 * Runs the server's main loop and its supporting services: loop time, watchdog and fault signal
 * handlers, forked-child tracking, the signal-safe main logfile, and loop-stall statistics.
 * vesk_server_main_boot sets up time, SSL and the handlers, then vesk_server_main_run repeats
 * vesk_server_main_loop_pass until request_exit clears running. Each pass refreshes the time,
 * feeds the stall windows, clears the watchdog count, reads and processes sockets, runs the
 * per-second ticks and due events, writes sockets and reaps children. Signal handlers and the loop
 * share only the volatile counters, the fork slots and the logfile, and the handlers print only
 * through vesk_server_main_print_string.
 */
#include "net/server_main.h"

#include <execinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "foundation/browser.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/thread.h"
#include "net/remote_server_entry.h"
#include "net/server_socket.h"
#include "net/tls.h"

int64_t vesk_server_main_loop_time_us = 0;

namespace {

// Maximum number of named child processes tracked at once.
constexpr int fork_slot_count = 32;
// Number of consecutive SIGALRM ticks without a loop pass before the watchdog shuts the process
// down.
constexpr int watchdog_limit = 120;

vesk_server_main_hooks hooks;

int64_t (*clock_us)() = vesk_gettimeofday_useconds;
int64_t last_second = 0;
int64_t boot_time = 0;
char boot_time_text[64] = "";
char last_time_text[64] = "";
// The loop time that last_time_text shows: the text changes only with the second.
int64_t last_time_text_second = -1;
int running = 0;
// Raised by each alarm tick and cleared by each loop pass, so it counts the seconds spent inside
// one pass.
volatile sig_atomic_t watchdog_count = 0;
const char* volatile current_step = "";
// Set by child_handler and cleared by vesk_server_main_reap_children, so slots are scanned only
// after some child ended.
volatile sig_atomic_t children_finished = 0;
vesk_fork_slot fork_slots[fork_slot_count] = {};
bool fork_slots_ready = false;
vesk_signal_safe_logfile* main_logfile = nullptr;
int logfile_uses_stdout = 0;

// A window accumulates pass-to-pass gaps until it is read. The minimum starts at 1e15 so that the
// first gap replaces it.
struct stall_window {
  int count;
  double minimum, maximum, sum, excess;
};
double stall_limit = 1.0;
// Gaps above this value add their overshoot to excess: with 1.0, a gap of 2.5 s adds 1.5.
double excess_threshold = 1.0;
stall_window windows[2] = {{0, 1e15, 0, 0, 0}, {0, 1e15, 0, 0, 0}};
double last_pass_instant = 0;

void log_line(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_MAIN_LOOP); }

// Writes straight to descriptor 1, skipping stdio, so signal handlers can use it. It retries after
// EINTR and gives up on any other failure or a zero write.
void write_stdout(const char* text) {
  size_t length = strlen(text);
  while (length > 0) {
    ssize_t written = write(1, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

void init_fork_slots() {
  if (fork_slots_ready) return;
  // exit_code -1 is the running marker that child_handler waits for; an empty name marks a free
  // slot.
  for (vesk_fork_slot& slot : fork_slots) slot = {0, -1, 0, ""};
  fork_slots_ready = true;
}

void reset_window(stall_window& window) { window = {0, 1e15, 0, 0, 0}; }

// Reads the window and resets it in one step. An empty window reports minimum and mean as 0 rather
// than the 1e15 starting value. Returns the number of gaps read.
int read_window(stall_window& window, double* minimum, double* maximum, double* mean,
                double* excess) {
  int count = window.count;
  double smaller = window.minimum < window.maximum ? window.minimum : window.maximum;
  if (minimum) *minimum = count ? smaller : 0;
  if (maximum) *maximum = window.maximum;
  if (mean) *mean = count ? window.sum / count : 0;
  if (excess) *excess = window.excess;
  reset_window(window);
  return count;
}

void install(int signal_number, void (*handler)(int), int flags = 0) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

// Signal handlers. They print only through the signal-safe printer and end with _exit.

[[noreturn]] void finish(const char* closing, int signal_number, int status) {
  // hooks.signal gets a last chance to act; _exit then ends the process without running atexit
  // handlers or flushing stdio.
  vesk_server_main_print_string(closing);
  if (signal_number && hooks.signal) hooks.signal(signal_number);
  _exit(status);
}

void fatal_handler(int signal_number) {
  vesk_server_main_print_string("\nSignal ");
  vesk_server_main_print_int(signal_number);
  vesk_server_main_print_string(" caught.  Exiting.\n");
  if (hooks.dump_strings) hooks.dump_strings();
  finish("\nShutting down.\n\n", signal_number, 6);
}

void arithmetic_handler(int) {
  vesk_server_main_print_string("\nFloating point or divide by zero exception trapped.  Strings are:\n");
  if (hooks.dump_strings) hooks.dump_strings();
  finish("\nShutting down.\n\n", SIGFPE, 7);
}

void secondary_segmentation_handler(int) {
  vesk_server_main_print_string("\nSecondary segmentation fault occurred...  strings are:\n");
  if (hooks.dump_strings) hooks.dump_strings();
  finish("\nShutting down...\n\n", 0, 3);
}

void segmentation_handler(int) {
  // A second fault during the string dump lands in the secondary handler, which exits with status
  // 3. SA_NODEFER lets that nested SIGSEGV be delivered inside this handler.
  install(SIGSEGV, secondary_segmentation_handler, SA_NODEFER);
  vesk_server_main_print_string("\nSegmentation Fault...  strings are:\n");
  if (hooks.dump_strings) hooks.dump_strings();
  finish("\nAttempting to gracefully shut down...\n\n", SIGSEGV, 2);
}

void secondary_watchdog_handler(int) {
  vesk_server_main_print_string("\nSecondary infinite loop detected, strings are:\n");
  if (hooks.dump_strings) hooks.dump_strings();
  finish("\nShutting down.\n\n", 0, 5);
}

// Expected to fire once a second, and it re-arms itself with alarm(1). The count reaching 2 means
// a pass has run for about two seconds and the strings are dumped once. At watchdog_limit (120)
// the process exits with status 4, and a secondary handler plus alarm(10) end it with status 5 if
// the dump or hooks.signal hangs.
void watchdog_handler(int) {
  if (hooks.alarm) hooks.alarm();
  watchdog_count = watchdog_count + 1;
  if (watchdog_count >= watchdog_limit) {
    install(SIGALRM, secondary_watchdog_handler);
    alarm(10);
    vesk_server_main_print_string("\nInfinite loop detected, strings are:\n");
    if (hooks.dump_strings) hooks.dump_strings();
    finish("\nAttempting to gracefully shut down...\n\n", SIGALRM, 4);
  }
  if (watchdog_count == 2) {
    vesk_server_main_print_string("\nServer lag detected, strings are:\n");
    if (hooks.dump_strings) hooks.dump_strings();
  }
  alarm(1);
}

void print_child_report(const char* text, int pid, int error, int status) {
  vesk_server_main_print_string(text);
  vesk_server_main_print_int(pid);
  vesk_server_main_print_string(", errno was ");
  vesk_server_main_print_int(error);
  vesk_server_main_print_string(", status was ");
  vesk_server_main_print_int(status);
  vesk_server_main_print_string(".\n");
}

// Waits only for the frame's own children: other parts of the program (the browser launch,
// tests) collect theirs by pid and must not have them taken away here.
void child_handler(int) {
  // errno is saved and restored so the interrupted code does not see a value changed by waitpid.
  int saved_errno = errno;
  for (vesk_fork_slot& slot : fork_slots) {
    // Only running slots of this frame are polled, one pid at a time with WNOHANG, so no other
    // child is reaped here.
    if (slot.name[0] == '\0' || slot.pid <= 0 || slot.exit_code != -1) continue;
    int status = 0;
    pid_t pid = waitpid(slot.pid, &status, WNOHANG);
    // 0 means that child is still running.
    if (pid == 0) continue;
    if (pid < 0) {
      if (errno != ECHILD) print_child_report("\nError in child_handler(), waitpid call returned ", pid, errno, status);
      continue;
    }
    children_finished = 1;
    // A child ended by a signal records exit_code 0 and the signal number; a normal exit records
    // its status.
    slot.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    slot.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
  }
  errno = saved_errno;
}

// A failed conversion yields an all-zero struct tm rather than leaving the output unset.
void local_time(struct tm* out) {
  time_t now = static_cast<time_t>(vesk_server_main_loop_time);
  if (!localtime_r(&now, out)) *out = {};
}

}  // namespace

void vesk_server_main_set_clock(int64_t (*clock)()) {
  // A null clock restores the gettimeofday-based default.
  clock_us = clock ? clock : vesk_gettimeofday_useconds;
}

void vesk_server_main_update_time() {
  vesk_server_main_loop_time_us = clock_us();
  // Whole seconds come from integer division: 1 500 000 µs gives 1 s.
  vesk_server_main_loop_time = vesk_server_main_loop_time_us / 1000000;
}

void vesk_server_main_schedule_event(vesk_event_base* event, int ms) {
  vesk_main_event_queue.schedule(event, ms);
}

// Uses ctime_r's text without its trailing newline; the destination must hold 64 bytes.
void vesk_server_main_format_time_text(char destination[64]) {
  time_t now = static_cast<time_t>(vesk_server_main_loop_time);
  char text[64];
  if (!ctime_r(&now, text)) {
    snprintf(destination, 64, "ctime_s() failed");
    return;
  }
  int i = 0;
  for (; i < 63 && text[i] && text[i] != '\r' && text[i] != '\n'; ++i) destination[i] = text[i];
  destination[i] = '\0';
}

// Writes 14 digits (four-digit year, then month, day, hour, minute and second, two digits each)
// plus a terminator, so the destination needs 15 bytes.
void vesk_server_main_timestamp(char* destination) {
  struct tm parts;
  local_time(&parts);
  char text[80];
  snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
           parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  memcpy(destination, text, 14);
  destination[14] = '\0';
}

int vesk_server_main_year() {
  struct tm parts;
  local_time(&parts);
  return parts.tm_year + 1900;
}
int vesk_server_main_month() {
  struct tm parts;
  local_time(&parts);
  return parts.tm_mon + 1;
}
int vesk_server_main_day() {
  struct tm parts;
  local_time(&parts);
  return parts.tm_mday;
}
int vesk_server_main_hour() {
  struct tm parts;
  local_time(&parts);
  return parts.tm_hour;
}
const char* vesk_server_main_boot_time_text() { return boot_time_text; }
const char* vesk_server_main_last_time_text() { return last_time_text; }
const char* vesk_server_main_current_step() { return current_step; }

// Order matters: an SSL failure returns false before any handler is installed. The time is
// refreshed after the startup hook and the stall statistics start from that moment, so the hook's
// own duration is not counted as a stall.
bool vesk_server_main_boot() {
  // The client sets this mask itself before it makes anything; a process that boots the
  // frame alone gets it here.
  vesk_keep_new_files_private();
  init_fork_slots();
  vesk_server_main_update_time();
  boot_time = vesk_server_main_loop_time;
  vesk_server_main_format_time_text(boot_time_text);
  vesk_server_main_format_time_text(last_time_text);
  current_step = "server_main_pre_startup";
  if (hooks.pre_startup) hooks.pre_startup();
  if (!init_ssl()) {
    log_line("Boot failed, SSL startup is broken.", VESK_LOG_CRITICAL);
    return false;
  }
  // The first backtrace loads its unwinder; do that now rather than inside a handler.
  void* frames[4];
  // The result is discarded; only the first call's loading is wanted.
  backtrace(frames, 4);

  // SIGPIPE is ignored, so writing to a closed socket returns an error instead of killing the
  // process.
  install(SIGPIPE, SIG_IGN);
  // SA_NOCLDSTOP limits the handler to children that end, not ones that stop. SA_RESTART resumes
  // system calls the signal interrupts.
  install(SIGCHLD, child_handler, SA_RESTART | SA_NOCLDSTOP);
  install(SIGSEGV, segmentation_handler, SA_NODEFER);
  install(SIGALRM, watchdog_handler, SA_RESTART);
  install(SIGFPE, arithmetic_handler);
  for (int fatal : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGTERM, SIGBUS}) install(fatal, fatal_handler);

  current_step = "server_main_startup";
  if (hooks.startup) hooks.startup();
  vesk_server_main_update_time();
  vesk_server_main_stall_stats_init();
  log_line("Boot complete.  Entering main loop.", VESK_LOG_VERBOSE);
  running = 1;
  last_second = vesk_server_main_loop_time;
  return true;
}

// Puts the hooks, clock, loop times, fork slots, logfile and stall state back to their starting
// values, and cancels any pending alarm.
void vesk_server_main_reset() {
  alarm(0);
  hooks = vesk_server_main_hooks{};
  clock_us = vesk_gettimeofday_useconds;
  vesk_server_main_loop_time = 0;
  vesk_server_main_loop_time_us = 0;
  last_second = 0;
  boot_time = 0;
  boot_time_text[0] = '\0';
  last_time_text[0] = '\0';
  last_time_text_second = -1;
  running = 0;
  watchdog_count = 0;
  current_step = "";
  children_finished = 0;
  fork_slots_ready = false;
  for (vesk_fork_slot& slot : fork_slots) slot = {};
  if (main_logfile) main_logfile->close();
  delete main_logfile;
  main_logfile = nullptr;
  logfile_uses_stdout = 0;
  stall_limit = 1.0;
  excess_threshold = 1.0;
  reset_window(windows[0]);
  reset_window(windows[1]);
  last_pass_instant = 0;
}

void vesk_server_main_loop_pass() {
  current_step = "update server timestamp";
  vesk_server_main_update_time();
  current_step = "main loop get time";
  // The loop-time text is rebuilt only when the second changes.
  if (last_time_text_second != vesk_server_main_loop_time) {
    vesk_server_main_format_time_text(last_time_text);
    last_time_text_second = vesk_server_main_loop_time;
  }
  vesk_server_main_stall_stats_update();
  current_step = "main loop start";
  // Clearing the count here is what tells the watchdog that the loop is still moving.
  watchdog_count = 0;
  if (hooks.loop_start) hooks.loop_start();
  current_step = "read sockets";
  vesk_server_socket::read_sockets();
  current_step = "player command parsing";
  vesk_server_socket::process_all_input();
  if (hooks.after_input) hooks.after_input();
  // Only one tick runs however many seconds have passed. With last_second 100 and the loop time at
  // 103, one tick runs, then 101 ≠ 103 logs a time skip of 3 seconds and last_second jumps to 103.
  if (last_second != vesk_server_main_loop_time) {
    // Sockets tick before remote-server entries, so an entry's tick sees its link already updated
    // for this second.
    vesk_server_socket::per_second_update_all();
    vesk_remote_server_entry::per_second_update_all();
    if (hooks.per_second) hooks.per_second();
    int64_t previous = last_second;
    last_second = last_second + 1;
    if (last_second != vesk_server_main_loop_time) {
      vesk_log_messagef(VESK_LOG_VERBOSE, VESK_MODULE_MAIN_LOOP,
                        "Server main loop lag detect - time skip of %d seconds.",
                        static_cast<int>(vesk_server_main_loop_time - previous));
      last_second = vesk_server_main_loop_time;
    }
  }
  vesk_main_event_queue.run_due_events();
  current_step = "write sockets";
  vesk_server_socket::write_sockets();
  current_step = "stall select";
  if (hooks.stall_select) hooks.stall_select();
  current_step = "server reap children";
  vesk_server_main_reap_children();
  vesk_http_fork_reap_children();
}

void vesk_server_main_install_hooks(const vesk_server_main_hooks& installed) { hooks = installed; }

int vesk_server_main_shutdown() {
  fflush(nullptr);
  return hooks.shutdown ? hooks.shutdown() : 0;
}

int vesk_server_main_run() {
  if (!vesk_server_main_boot()) return 1;
  while (running) vesk_server_main_loop_pass();
  fflush(nullptr);
  return hooks.shutdown ? hooks.shutdown() : 0;
}

void vesk_server_main_request_exit() { running = 0; }
bool vesk_server_main_running() { return running != 0; }

// Printing and the main logfile.

void vesk_server_main_print_string(const char* text) {
  // A null text prints as "(null)". Output goes to the open logfile, or straight to standard out
  // when none is open.
  if (!text) text = "(null)";
  if (main_logfile && main_logfile->fd >= 0) main_logfile->write(text);
  else write_stdout(text);
}

void vesk_server_main_print_int(int value) {
  char buffer[72];
  vesk_format_int(buffer, value);
  vesk_server_main_print_string(buffer);
}

void vesk_server_main_print_pointer(const void* pointer) {
  char buffer[72];
  vesk_format_pointer_hex(buffer, reinterpret_cast<uintptr_t>(pointer));
  vesk_server_main_print_string(buffer);
}

vesk_signal_safe_logfile* vesk_server_main_open_logfile(const char* name) {
  // The logfile object is created on first use. An already open file is returned unchanged and
  // nothing is printed.
  if (!main_logfile) main_logfile = new vesk_signal_safe_logfile;
  if (main_logfile->fd >= 0) return main_logfile;
  logfile_uses_stdout = 0;
  // Without a name, or when the file will not open, standard out is used and logfile_uses_stdout
  // records that.
  if (!name) {
    write_stdout("\nNo filename given, assuming use of standard out.\n");
    main_logfile->open_stdout();
    logfile_uses_stdout = 1;
  } else if (!main_logfile->open(name)) {
    char text[600];
    snprintf(text, sizeof text, "\nUnable to open main logfile '%s', attempting to use standard out.\n",
             name);
    write_stdout(text);
    main_logfile->open_stdout();
    logfile_uses_stdout = 1;
  }
  if (main_logfile->fd < 0)
    write_stdout("\nUnable to use standard out.  Attempting to use unsafe printf().\n");
  vesk_server_main_print_string("\n");
  vesk_server_main_print_string("Boot started.\n");
  vesk_server_main_print_string(boot_time_text);
  vesk_server_main_print_string("\n");
  return main_logfile;
}

// A different logfile already in place is closed (with a misuse log if it was open) and deleted
// before the new one takes over.
void vesk_server_main_use_open_logfile(vesk_signal_safe_logfile* logfile) {
  if (!logfile) {
    log_line("Error in vesk_server_main_use_open_logfile(), null pointer.", VESK_LOG_MISUSE);
    return;
  }
  if (main_logfile && main_logfile != logfile) {
    if (main_logfile->fd >= 0) {
      log_line("Error in vesk_server_main_use_open_logfile(), file already open.", VESK_LOG_MISUSE);
      main_logfile->close();
    }
    delete main_logfile;
  }
  main_logfile = logfile;
}

bool vesk_server_main_logfile_is_open() { return main_logfile && main_logfile->fd >= 0; }
bool vesk_server_main_logfile_is_stdout() { return logfile_uses_stdout != 0; }

void vesk_server_main_log(const char* text) {
  char stamp[16];
  vesk_server_main_timestamp(stamp);
  char line[2048];
  // Before the logfile is open, the line carries a warning prefix.
  if (vesk_server_main_logfile_is_open())
    snprintf(line, sizeof line, "%s: %s\n", stamp, text ? text : "(null)");
  else
    snprintf(line, sizeof line, "(warning, main logfile not yet opened) %s: %s\n", stamp,
             text ? text : "(null)");
  vesk_server_main_print_string(line);
}

void vesk_server_main_log_labelled(const char* label, const char* text) {
  char stamp[16];
  vesk_server_main_timestamp(stamp);
  char line[2048];
  // With no open logfile, the label is left out and only the text is printed.
  if (vesk_server_main_logfile_is_open())
    snprintf(line, sizeof line, "%s: %s %s\n", stamp, label ? label : "(null)",
             text ? text : "(null)");
  else
    snprintf(line, sizeof line, "(warning, main logfile not yet opened) %s: %s\n", stamp,
             text ? text : "(null)");
  vesk_server_main_print_string(line);
}

void vesk_server_main_dump_backtrace() {
  vesk_server_main_print_string("\nLast Time: ");
  vesk_server_main_print_string(last_time_text);
  vesk_server_main_print_string("\n");
  void* frames[256];
  // At most 256 frames are printed, as raw addresses, stopping at the first null frame.
  int count = backtrace(frames, 256);
  if (count <= 0) {
    vesk_server_main_print_string("Stack backtrace failed.\n");
    return;
  }
  vesk_server_main_print_string("Stack backtrace:\n");
  for (int i = 0; i < count && frames[i]; ++i) {
    vesk_server_main_print_string("Frame: ");
    vesk_server_main_print_pointer(frames[i]);
    vesk_server_main_print_string("\n");
  }
}

void vesk_server_main_close_all_sockets() { vesk_server_socket::close_all_sockets(); }

// Child processes.

bool vesk_server_main_fork_in_progress(const char* name) {
  init_fork_slots();
  // A null name is treated as "(unknown)", both here and when starting a process.
  if (!name) name = "(unknown)";
  for (const vesk_fork_slot& slot : fork_slots)
    if (slot.name[0] && strcmp(slot.name, name) == 0) return true;
  return false;
}

// Returns 0 in the child, 1 in the parent, and -1 on failure, which is logged with the name. A
// name can run only once at a time. fflush comes before fork so buffered stdio output is not
// written twice.
int start_forked_process(const char* name) {
  init_fork_slots();
  fflush(nullptr);
  if (!name) name = "(unknown)";
  const char* complaint = nullptr;
  if (vesk_server_main_fork_in_progress(name)) {
    complaint = "Error in start_forked_process(), fork already in progress.  Process name was:";
  } else {
    vesk_fork_slot* slot = nullptr;
    for (vesk_fork_slot& candidate : fork_slots)
      if (!candidate.name[0]) {
        slot = &candidate;
        break;
      }
    if (!slot) {
      complaint = "Error in start_forked_process(), out of available process fork slots?  "
                  "Process name was:";
    } else {
      // The child handler must not see a half-filled slot: a child that ends at once is
      // recorded when the signal is unblocked, with its pid in place.
      sigset_t block, previous;
      sigemptyset(&block);
      sigaddset(&block, SIGCHLD);
      // SIGCHLD stays blocked until the pid is stored, so a child that exits at once is recorded
      // by the handler with its pid in place.
      sigprocmask(SIG_BLOCK, &block, &previous);
      slot->exit_code = -1;
      slot->signal = 0;
      snprintf(slot->name, sizeof slot->name, "%s", name);
      pid_t pid = fork();
      if (pid == 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return 0;
      }
      if (pid > 0) {
        slot->pid = pid;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return 1;
      }
      // A failed fork frees the slot again.
      slot->name[0] = '\0';
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      complaint = "Error in start_forked_process(), fork failed?  Process name was:";
    }
  }
  vesk_log_message(complaint, VESK_LOG_CRITICAL, VESK_MODULE_STRINGS);
  vesk_log_message(name, VESK_LOG_CRITICAL, VESK_MODULE_STRINGS);
  return -1;
}

const vesk_fork_slot* vesk_server_main_get_fork_slot(int index) {
  init_fork_slots();
  // Returns null for an index outside 0-31 or a free slot.
  if (index < 0 || index >= fork_slot_count || !fork_slots[index].name[0]) return nullptr;
  return &fork_slots[index];
}

int vesk_server_main_count_fork_slots() {
  init_fork_slots();
  int count = 0;
  for (const vesk_fork_slot& slot : fork_slots)
    if (slot.name[0]) ++count;
  return count;
}

void vesk_server_main_reap_children() {
  // Slots are scanned only after child_handler reported an ended child.
  if (!children_finished) return;
  children_finished = 0;
  for (vesk_fork_slot& slot : fork_slots) {
    if (!slot.name[0] || slot.exit_code == -1) continue;
    if (slot.signal) {
      vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS,
                        "Process [%d] '%s' failed with return code %d, killed by signal %d.",
                        slot.pid, slot.name, slot.exit_code, slot.signal);
    } else if (slot.exit_code != 0) {
      vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS,
                        "Process [%d] '%s' failed with return code %d.", slot.pid, slot.name,
                        slot.exit_code);
    } else {
      vesk_log_messagef(VESK_LOG_VERBOSE, VESK_MODULE_STRINGS,
                        "Process [%d] '%s' completed successfully.", slot.pid, slot.name);
    }
    // Once logged, the slot is free again for a new fork.
    slot = {0, -1, 0, ""};
  }
}

// Stall statistics.

void vesk_server_main_stall_stats_init() {
  reset_window(windows[0]);
  reset_window(windows[1]);
  // The first gap is measured from this moment.
  last_pass_instant = static_cast<double>(vesk_server_main_loop_time_us) / 1e6;
}

void vesk_server_main_stall_stats_update() {
  double now = static_cast<double>(vesk_server_main_loop_time_us) / 1e6;
  double gap = now - last_pass_instant;
  // hooks.stall gets any gap larger than stall_limit in either direction; a negative gap means the
  // clock went backwards.
  if (gap > stall_limit || gap < -stall_limit) if (hooks.stall) hooks.stall(gap);
  // Both windows receive every gap, so two readers can each read and reset their own window on
  // their own schedule.
  for (stall_window& window : windows) {
    if (gap < window.minimum) window.minimum = gap;
    if (gap > window.maximum) window.maximum = gap;
    window.sum += gap;
    if (gap > excess_threshold) window.excess += gap - excess_threshold;
    ++window.count;
  }
  last_pass_instant = now;
}

void vesk_server_main_set_stall_limit(double seconds) { stall_limit = seconds; }
void vesk_server_main_set_excess_threshold(double seconds) { excess_threshold = seconds; }

int vesk_server_main_read_stall_window_1(double* minimum, double* maximum, double* mean,
                                         double* excess) {
  return read_window(windows[0], minimum, maximum, mean, excess);
}
int vesk_server_main_read_stall_window_2(double* minimum, double* maximum, double* mean,
                                         double* excess) {
  return read_window(windows[1], minimum, maximum, mean, excess);
}
