#include "foundation/logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <mutex>

#include "foundation/files.h"
#include "foundation/fixed_string.h"
#include "foundation/log.h"
#include "foundation/text.h"

namespace {

// Nested writes (through the log sink or signal handlers) beyond this are refused.
constexpr int max_write_depth = 25;
constexpr int message_size = 10240;
constexpr long long default_size_limit = 16LL * 1024 * 1024;

}  // namespace

void vesk_signal_safe_logfile::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool vesk_signal_safe_logfile::open(const char* path) {
  close();
  // Only ever a regular file: a FIFO at the name would hold the open, or later a write,
  // for as long as no one reads it. A link to one is the player's choice of place. A new
  // file is for no one but its owner and group, whatever the mask when it is made.
  fd = vesk_open_regular_file(AT_FDCWD, path, vesk_links::follow, O_WRONLY | O_CREAT | O_APPEND,
                              0640);
  return fd >= 0;
}

bool vesk_signal_safe_logfile::open_stdout() {
  close();
  fd = fcntl(1, F_DUPFD_CLOEXEC, 0);
  return fd >= 0;
}

bool vesk_signal_safe_logfile::write(const char* text) {
  int now = ++depth;
  if (now == max_write_depth) {
    vesk_log_message("Error in vesk_signal_safe_logfile::write(), recursion limiter triggered.",
                     VESK_LOG_ERROR, VESK_MODULE_SAFE_LOGFILE);
  }
  if (now > max_write_depth) {
    --depth;
    return false;
  }
  if (!text) text = "(null)";
  size_t left = strlen(text);
  // One write call normally; a partial write or an interrupted call is continued so the
  // whole message lands.
  while (left > 0) {
    ssize_t written = ::write(fd, text, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (write_failed.exchange(1) == 0) {
        vesk_log_message("Error in vesk_signal_safe_logfile::write(), write failed.",
                         VESK_LOG_ERROR, VESK_MODULE_SAFE_LOGFILE);
      }
      --depth;
      return false;
    }
    text += written;
    left -= size_t(written);
  }
  write_failed = 0;
  --depth;
  return true;
}

bool vesk_signal_safe_logfile::write_int(int value) {
  char buffer[72];
  vesk_format_int(buffer, value);
  return write(buffer);
}

bool vesk_signal_safe_logfile::write_hex(uint64_t value) {
  char buffer[72];
  vesk_format_pointer_hex(buffer, value);
  return write(buffer);
}

int vesk_format_unsigned_decimal(char* buffer, int position, unsigned long long value) {
  if (value >= 10) position = vesk_format_unsigned_decimal(buffer, position, value / 10);
  buffer[position] = char('0' + value % 10);
  return position + 1;
}

int vesk_format_int_decimal(char* buffer, int value) {
  int position = 0;
  unsigned long long magnitude = (unsigned long long)(value < 0 ? -(long long)value : value);
  if (value < 0) buffer[position++] = '-';
  position = vesk_format_unsigned_decimal(buffer, position, magnitude);
  buffer[position] = '\0';
  return position;
}

int vesk_format_hex_digits(char* buffer, uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  int position = 2;
  bool started = false;
  for (int shift = 60; shift >= 0; shift -= 4) {
    unsigned nibble = unsigned(value >> shift) & 0xf;
    if (nibble == 0 && !started) continue;
    started = true;
    buffer[position++] = digits[nibble];
  }
  buffer[position] = '\0';
  return position;
}

int vesk_format_int(char* buffer, int value) { return vesk_format_int_decimal(buffer, value); }

int vesk_format_pointer_hex(char* buffer, uint64_t value) {
  buffer[0] = '0';
  buffer[1] = 'x';
  if (value == 0) {
    buffer[2] = '0';
    buffer[3] = '\0';
    return 3;
  }
  return vesk_format_hex_digits(buffer, value);
}

// ---- the client debug logfile ----------------------------------------------------------

namespace {

vesk_signal_safe_logfile client_logfile;
// Guards the names, open_failed, every open and close of client_logfile and the size and
// repeat state below: every message of the client takes it. The signal-safe writer itself
// takes no lock.
// Built on first use, so messages from static constructors in other files are safe.
std::recursive_mutex& client_logfile_lock() {
  static std::recursive_mutex lock;
  return lock;
}
std::atomic<int> open_failed{0};
char* logfile_name = nullptr;
char* autoopen_name = nullptr;

// The size bound, wherever the log goes. A regular file that would pass size_limit is
// renamed to its name plus ".old" (replacing the one before) and started afresh, so the
// logfile never takes more than twice the limit however much a peer makes the client log.
// What cannot be renamed (standard output, a pipe or a terminal as it may be) takes
// messages up to the limit, then one line that says so, and drops the rest while it stays
// open.
long long size_limit = default_size_limit;
char* open_path = nullptr;       // absolute path of the open file; null when it cannot be renamed
long long file_size = 0;         // bytes counted against the limit since the open
bool on_standard_output = false; // opened on standard output because no name was set
bool reached_limit = false;      // a destination that cannot be renamed is full

// Repeated lines. A flood of bad input logs the same few lines over and over, often in
// turn (a refusal and its consequence), so the last few distinct lines are remembered: a
// line is written twice, and further copies while it keeps coming back are counted. A
// line that has not come back within the last lines_remembered messages is forgotten and
// its count written; so are all counts when the file closes.
constexpr int copies_written = 2;
constexpr int lines_remembered = 8;
constexpr long long forget_after = 16;  // messages
struct recent_line {
  char text[message_size];
  size_t length = 0;       // 0: slot free
  int copies = 0;          // copies written
  long long repeats = 0;   // copies counted since
  long long last_seen = 0; // message number
};
recent_line recent[lines_remembered];
long long messages_handled = 0;

bool refuse_while_open(const char* function) {
  if (client_logfile.fd < 0) return false;
  vesk_fixed_string message("Error in ");
  message.append(function);
  message.append("(), logfile already open.");
  vesk_log_message(message.text(), VESK_LOG_MISUSE, VESK_MODULE_DEBUG_LOGFILE);
  return true;
}

void forget_names() {
  vesk_free_and_null(&logfile_name);
  vesk_free_and_null(&autoopen_name);
  open_failed = 0;
}

// After an open: what the bound counts from, and where the file lies when it can be
// renamed. A regular file counts what earlier runs left in it (it grows across runs).
void note_opened(const char* name, bool standard_output) {
  vesk_free_and_null(&open_path);
  file_size = 0;
  reached_limit = false;
  on_standard_output = standard_output;
  struct stat status;
  if (standard_output || !name || fstat(client_logfile.fd, &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return;
  }
  file_size = status.st_size;
  if (name[0] == '/') {
    open_path = vesk_strdup(name);
    return;
  }
  char directory[PATH_MAX];
  if (!getcwd(directory, sizeof directory)) return;
  vesk_fixed_string path(directory);
  path.append("/");
  path.append(name);
  if (!path.is_cut()) open_path = vesk_strdup(path.text());
}

void close_logfile() {
  client_logfile.close();
  vesk_free_and_null(&open_path);
  on_standard_output = false;
  reached_limit = false;
}

// Starts a fresh file, the full one kept as the previous file. When it cannot be renamed
// the file is emptied instead; true when there is room again.
bool start_fresh_file() {
  if (!open_path) return false;
  vesk_fixed_string previous(open_path);
  previous.append(".old");
  if (!previous.is_cut() && rename(open_path, previous.text()) == 0) {
    char* path = vesk_strdup(open_path);
    bool reopened = client_logfile.open(path);
    open_failed = reopened ? 0 : 1;
    if (reopened) note_opened(path, false);
    vesk_free_and_null(&path);
    if (!reopened) return false;
    char note[message_size];
    snprintf(note, sizeof note,
             "Debug logfile reached %lld bytes; the lines before are in '%s'.\n", size_limit,
             previous.text());
    if (client_logfile.write(note)) file_size += (long long)strlen(note);
    return true;
  }
  if (ftruncate(client_logfile.fd, 0) != 0) return false;
  file_size = 0;
  return true;
}

// Where the log cannot start afresh: the line that ends it, when it still fits.
void end_at_limit() {
  reached_limit = true;
  char note[200];
  snprintf(note, sizeof note,
           "Debug log reached %lld bytes on %s; further messages are dropped.\n", size_limit,
           on_standard_output ? "standard output" : "this file");
  long long length = (long long)strlen(note);
  if (file_size + length <= size_limit && client_logfile.write(note)) file_size += length;
}

// Room kept below the limit for the line of end_at_limit.
constexpr long long end_note_room = 100;

// Writes one message within the size bound.
void write_bounded(const char* text) {
  if (reached_limit) return;
  long long length = (long long)strlen(text);
  if (open_path) {
    if (file_size + length > size_limit && (!start_fresh_file() || length > size_limit)) return;
  } else if (file_size + length > size_limit - end_note_room) {
    end_at_limit();
    return;
  }
  if (client_logfile.write(text)) file_size += length;
}

void write_repeat_count(recent_line& line) {
  if (line.repeats == 0) return;
  const long long repeats = line.repeats;
  line.repeats = 0;
  // The line without its newline, cut short enough to read.
  constexpr int shown_length = 120;
  const int length = int(line.length) - 1;
  char note[shown_length + 128];
  snprintf(note, sizeof note, "(repeated %lld more time%s: %.*s%s)\n", repeats,
           repeats == 1 ? "" : "s", length < shown_length ? length : shown_length, line.text,
           length > shown_length ? "..." : "");
  write_bounded(note);
}

void forget_line(recent_line& line) {
  write_repeat_count(line);
  line.length = 0;
}

void forget_all_lines() {
  for (recent_line& line : recent)
    if (line.length) forget_line(line);
}

// True when the line is counted rather than written.
bool count_repeat(const char* text, size_t length) {
  ++messages_handled;
  recent_line* slot = nullptr;
  for (recent_line& line : recent) {
    if (line.length && messages_handled - line.last_seen > forget_after) forget_line(line);
    if (line.length == length && memcmp(line.text, text, length) == 0) slot = &line;
  }
  if (slot) {
    slot->last_seen = messages_handled;
    if (slot->copies >= copies_written) {
      ++slot->repeats;
      return true;
    }
    ++slot->copies;
    return false;
  }
  slot = &recent[0];
  for (recent_line& line : recent) {
    if (!line.length) {
      slot = &line;
      break;
    }
    if (line.last_seen < slot->last_seen) slot = &line;
  }
  if (slot->length) forget_line(*slot);
  memcpy(slot->text, text, length);
  slot->length = length;
  slot->copies = 1;
  slot->repeats = 0;
  slot->last_seen = messages_handled;
  return false;
}

// Without the lock: a function-local static may be gone by the time exit handlers run.
struct close_at_exit {
  close_at_exit() {
    atexit([] {
      if (client_logfile.fd < 0) return;
      forget_all_lines();
      client_logfile.close();
    });
  }
} close_at_exit_registration;

}  // namespace

void vesk_client_set_debug_logfile_name(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(client_logfile_lock());
  if (name && client_logfile.fd >= 0 && on_standard_output) {
    // A message came before any name was set (a start-up that found its configuration
    // directory late): the log leaves standard output for the file named now, whose
    // bound then holds.
    forget_all_lines();
    char note[300];
    snprintf(note, sizeof note, "Debug log continues in '%.200s'.\n", name);
    write_bounded(note);
    close_logfile();
  }
  if (refuse_while_open("vesk_client_set_debug_logfile_name")) return;
  forget_names();
  if (name) logfile_name = vesk_strdup(name);
}

void vesk_client_set_autoopen_debug_logfile_name(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(client_logfile_lock());
  if (refuse_while_open("vesk_client_set_autoopen_debug_logfile_name")) return;
  forget_names();
  if (name) autoopen_name = vesk_strdup(name);
}

void vesk_client_try_open_debug_logfile() {
  std::lock_guard<std::recursive_mutex> hold(client_logfile_lock());
  if (client_logfile.fd >= 0) {
    vesk_log_message("Error in vesk_client_try_open_debug_logfile(), logfile already open.",
                     VESK_LOG_MISUSE, VESK_MODULE_DEBUG_LOGFILE);
    return;
  }
  vesk_fixed_string trace;
  if (logfile_name) {
    bool opened = client_logfile.open(logfile_name);
    open_failed = opened ? 0 : 1;
    if (opened) note_opened(logfile_name, false);
    trace.append(opened ? "vesk_client_try_open_debug_logfile() opened logfile '"
                        : "vesk_client_try_open_debug_logfile() failed to open logfile '");
    trace.append(logfile_name);
    trace.append("'");
  } else {
    bool opened = client_logfile.open_stdout();
    open_failed = opened ? 0 : 1;
    if (opened) note_opened(nullptr, true);
    trace.append(opened ? "vesk_client_try_open_debug_logfile() - using STDOUT."
                        : "vesk_client_try_open_debug_logfile() - unable to use STDOUT for log data.");
  }
  vesk_log_message(trace.text(), VESK_LOG_VERBOSE, VESK_MODULE_DEBUG_LOGFILE);
}

void vesk_client_open_autoopen_debug_logfile(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(client_logfile_lock());
  vesk_free_and_null(&logfile_name);
  if (name) {
    vesk_fixed_string path("/tmp/");
    path.append(name);
    logfile_name = vesk_strdup(path.text());
  }
  vesk_client_try_open_debug_logfile();
}

void vesk_client_autoopen_debug_logfile() {
  std::lock_guard<std::recursive_mutex> hold(client_logfile_lock());
  if (client_logfile.fd >= 0 || open_failed) return;
  if (logfile_name) {
    vesk_client_try_open_debug_logfile();
  } else {
    vesk_client_open_autoopen_debug_logfile(autoopen_name);
  }
}

bool vesk_client_debug_logfile_is_open() { return client_logfile.fd >= 0; }

const char* vesk_client_get_debug_logfile_name() {
  std::lock_guard<std::recursive_mutex> hold(client_logfile_lock());
  vesk_client_autoopen_debug_logfile();
  return logfile_name;
}

const char* vesk_client_get_autoopen_debug_logfile_name() { return autoopen_name; }

vesk_signal_safe_logfile* vesk_client_get_debug_logfile() {
  vesk_client_autoopen_debug_logfile();
  return &client_logfile;
}

bool vesk_client_debug_logfile_open_failed() {
  vesk_client_autoopen_debug_logfile();
  return open_failed != 0;
}

bool vesk_client_debug_logfile_is_disabled() { return vesk_client_debug_logfile_open_failed(); }

void vesk_client_debug_logfile_close() {
  std::lock_guard<std::recursive_mutex> hold(client_logfile_lock());
  if (client_logfile.fd < 0) {
    vesk_log_message("Error in vesk_client_debug_logfile_close(), no logfile open.",
                     VESK_LOG_MISUSE, VESK_MODULE_DEBUG_LOGFILE);
    return;
  }
  forget_all_lines();
  close_logfile();
  forget_names();
}

void vesk_client_set_debug_logfile_size_limit(long long bytes) {
  std::lock_guard<std::recursive_mutex> hold(client_logfile_lock());
  size_limit = bytes;
}

void vesk_client_debug_vprintf(const char* format, va_list arguments) {
  std::lock_guard<std::recursive_mutex> hold(client_logfile_lock());
  if (client_logfile.fd < 0) {
    if (open_failed) return;
    vesk_client_autoopen_debug_logfile();
    if (open_failed || client_logfile.fd < 0) return;
  }
  char message[message_size];
  int length = vsnprintf(message, sizeof message, format, arguments);
  if (length < 0) return;
  size_t format_length = strlen(format);
  if (length >= message_size && format_length > 0 && format[format_length - 1] == '\n') {
    // Cut, but still a line: the next message starts on a line of its own.
    message[message_size - 2] = '\n';
  }
  size_t kept = strlen(message);
  bool whole_line = kept > 0 && message[kept - 1] == '\n';
  if (whole_line && count_repeat(message, kept)) return;
  write_bounded(message);
}

void vesk_client_debug_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vesk_client_debug_vprintf(format, arguments);
  va_end(arguments);
}
