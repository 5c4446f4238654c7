#include "foundation/logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/fixed_string.h"
#include "foundation/log.h"
#include "foundation/text.h"

namespace {

// Nested writes (through the log sink or signal handlers) beyond this are refused.
constexpr int max_write_depth = 25;
constexpr int message_size = 10240;

}  // namespace

void vesk_signal_safe_logfile::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool vesk_signal_safe_logfile::open(const char* path) {
  close();
  fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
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
// Guards the names, open_failed and every open and close of client_logfile. Writes do not
// take it: the writer stays lock-free for signal handlers.
// Built on first use, so messages from static constructors in other files are safe.
std::recursive_mutex& client_logfile_lock() {
  static std::recursive_mutex lock;
  return lock;
}
std::atomic<int> open_failed{0};
char* logfile_name = nullptr;
char* autoopen_name = nullptr;

struct close_at_exit {
  close_at_exit() {
    atexit([] { client_logfile.close(); });
  }
} close_at_exit_registration;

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

}  // namespace

void vesk_client_set_debug_logfile_name(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(client_logfile_lock());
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
    trace.append(opened ? "vesk_client_try_open_debug_logfile() opened logfile '"
                        : "vesk_client_try_open_debug_logfile() failed to open logfile '");
    trace.append(logfile_name);
    trace.append("'");
  } else {
    bool opened = client_logfile.open_stdout();
    open_failed = opened ? 0 : 1;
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
  client_logfile.close();
  forget_names();
}

void vesk_client_debug_vprintf(const char* format, va_list arguments) {
  if (client_logfile.fd < 0) {
    if (open_failed) return;
    vesk_client_autoopen_debug_logfile();
    if (open_failed || client_logfile.fd < 0) return;
  }
  char message[message_size];
  vsnprintf(message, sizeof message, format, arguments);
  client_logfile.write(message);
}

void vesk_client_debug_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vesk_client_debug_vprintf(format, arguments);
  va_end(arguments);
}
