/*
 * Runs one blocking HTTP GET over a vesk_tcp_socket and hands the response body either to the
 * caller's data callback or to an output file. The public entry points check their arguments and
 * fill destination and output_descriptor. run() then fixes the deadline, connects, builds a
 * client-role processor whose callbacks all point back at this downloader, and drives
 * send_request() and receive(). The processor calls callback_message_received once the head is
 * parsed, callback_content_data_received for each body piece and callback_message_complete at the
 * end. Because a close is requested, its close callback shuts the socket, which is how receive()
 * learns the response is over.
 */
#include "net/http_downloader.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "foundation/log.h"
#include "net/dns.h"
#include "net/http_processor.h"

namespace {

void log_downloader(const char* text, int flags) {
  vesk_log_message(text, flags, VESK_MODULE_DOWNLOADER);
}

// Milliseconds on the monotonic clock, so changes to the wall clock move no stall or deadline
// check.
int64_t monotonic_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Bytes moved per socket read or write; both transfer loops keep a stack buffer of this size.
constexpr int transfer_size = 8192;

}  // namespace

vesk_http_downloader::~vesk_http_downloader() { close_output(); }

// A clock_ms set by the owner replaces the monotonic clock for every stall and deadline check.
int64_t vesk_http_downloader::now_ms() const { return clock_ms ? clock_ms() : monotonic_ms(); }

// The output file of file mode, written from its start: the named file, or a duplicate of
// the caller's descriptor (closing it leaves the caller's open).
bool vesk_http_downloader::open_output() {
  // A file left open from an earlier attempt is closed first, so each call starts a fresh stream.
  close_output();
  if (output_descriptor < 0) {
    output = fopen(destination.text(), "wb");
    return output != nullptr;
  }
  // The caller's file is emptied first because fdopen with "wb" does not truncate an open
  // descriptor. The duplicate shares its file offset with the caller's descriptor, so seeking it
  // to 0 also rewinds the caller's, and closing the stream later closes only the duplicate. On any
  // failure the duplicate is closed and false is returned.
  if (ftruncate(output_descriptor, 0) != 0) return false;
  int copy = fcntl(output_descriptor, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  if (lseek(copy, 0, SEEK_SET) == 0) output = fdopen(copy, "wb");
  if (!output) close(copy);
  return output != nullptr;
}

void vesk_http_downloader::close_output() {
  if (output) fclose(output);
  output = nullptr;
}

int vesk_http_downloader::set_connection(const char* host, int new_port, int use_tls) {
  if (!host) {
    log_downloader("Error in vesk_http_downloader::set_connection(), NULL host name.",
                   VESK_LOG_MISUSE);
    return 0;
  }
  // Port and TLS flag are stored before the lookup, so they change even when resolving fails;
  // address then keeps its previous value.
  port = new_port;
  tls = use_tls;
  sockaddr_in resolved = {};
  if (!vesk_dns_resolve(host, &resolved)) return 0;
  address = resolved.sin_addr;
  return 1;
}

int vesk_http_downloader::download(const char* host, const char* path) {
  if (!host) {
    log_downloader("Error in vesk_http_downloader::download(), NULL host.", VESK_LOG_MISUSE);
    return 0;
  }
  if (!path) {
    log_downloader("Error in vesk_http_downloader::download(), NULL path.", VESK_LOG_MISUSE);
    return 0;
  }
  return run(host, path);
}

int vesk_http_downloader::download(const char* host, const char* path, const char* file_name) {
  // A descriptor left from an earlier call is dropped, so this call writes the named file.
  output_descriptor = -1;
  return start_file_mode(host, path, file_name);
}

int vesk_http_downloader::download_to_descriptor(const char* host, const char* path, int fd,
                                                 const char* name) {
  if (fd < 0) {
    log_downloader("Error in vesk_http_downloader::download(), no output descriptor.",
                   VESK_LOG_MISUSE);
    return 0;
  }
  // output_descriptor holds the caller's descriptor only for the length of this call, during which
  // open_output() and read_failed() consult it; it is -1 again on return, whatever the result.
  output_descriptor = fd;
  int result = start_file_mode(host, path, name);
  output_descriptor = -1;
  return result;
}

int vesk_http_downloader::start_file_mode(const char* host, const char* path,
                                          const char* file_name) {
  const char* refusal = nullptr;
  if (!host) refusal = "Error in vesk_http_downloader::download(), NULL host.";
  else if (!path) refusal = "Error in vesk_http_downloader::download(), NULL path.";
  else if (!file_name)
    refusal = "Error in vesk_http_downloader::download(), NULL destination file name.";
  else if (data_callback)
    refusal = "Error in vesk_http_downloader::download(), attempt to do file based download "
              "after setting data callback.";
  if (refusal) {
    log_downloader(refusal, VESK_LOG_MISUSE);
    return 0;
  }
  // destination is not cleared after a download, so a later two-argument download() without a data
  // callback writes to this same name again.
  destination.clear();
  destination.append(file_name);
  // A name that does not fit is refused rather than cut, so no file under a shortened name is
  // written.
  if (destination.is_cut()) {
    log_downloader("Error in vesk_http_downloader::download(), destination file name too long.",
                   VESK_LOG_MISUSE);
    destination.clear();
    return 0;
  }
  return run(host, path);
}

int vesk_http_downloader::run(const char* host, const char* path) {
  // Neither a file nor a callback: nothing could take the body.
  if (!destination.length() && !data_callback) {
    log_downloader("Error in vesk_http_downloader::download(), NULL destination file name and "
                   "NULL download data callback.",
                   VESK_LOG_MISUSE);
    return 0;
  }
  message_complete = 0;
  bytes_received = 0;
  expected_length = -1;
  // The deadline is the base time plus the time the cap (INT32_MAX without one) takes at the
  // slowest allowed rate; a rate of 0 or less counts as 1 byte a second. With max_bytes 1048576
  // and the defaults, 1048576*1000/8192 = 128000 ms plus 30000 gives 158000 ms. Without a cap it
  // is 262143999 + 30000 ms, about 73 hours.
  int64_t most = max_bytes >= 0 ? max_bytes : INT32_MAX;
  int64_t rate = deadline_min_rate > 0 ? deadline_min_rate : 1;
  deadline_at_ms = now_ms() + deadline_base_ms + most * 1000 / rate;
  // latest_end_ms can only shorten the deadline, never lengthen it.
  if (latest_end_ms >= 0 && latest_end_ms < deadline_at_ms) deadline_at_ms = latest_end_ms;
  if (tls)
    socket.enable_ssl();
  else
    socket.disable_ssl();
  socket.set_host_name(host);
  if (socket.blocking_connect(address, port, connect_timeout_ms) != 1) {
    log_downloader("Error in vesk_http_downloader::download(), connect failed.", VESK_LOG_NOTICE);
    return 0;
  }
  // The processor lives on this stack frame for one download only; its user pointer is this
  // downloader, which the static callbacks cast back.
  vesk_http_data_processor_oline processor;
  processor.user = this;
  processor.on_message_received = callback_message_received;
  processor.on_content_data = callback_content_data_received;
  processor.on_message_complete = callback_message_complete;
  processor.on_close_connection = callback_close_connection;
  processor.on_get_tx_data = callback_content_body_get_tx_data;
  // This makes the request carry "Connection: close" and arms close_after_response. finish_message
  // then calls callback_close_connection, which closes the socket and so ends receive().
  processor.close_requested = 1;
  int result = 0;
  if (!processor.start_http_GET(host, path)) {
    log_downloader("Error in vesk_http_downloader::download(), unable to start HTTP GET?",
                   VESK_LOG_ERROR);
  } else if (send_request(processor)) {
    result = receive(processor);
  }
  // Reached on every outcome after the connect, so the socket and any file still open are closed
  // even when the request was never sent.
  socket.close();
  close_output();
  return result;
}

int vesk_http_downloader::send_request(vesk_http_data_processor_oline& processor) {
  char buffer[transfer_size];
  last_progress_ms = now_ms();
  // Pulls request bytes from the processor until it has nothing more (0) or fails (-1); each piece
  // is written in full before the next one is pulled.
  while (socket.state == vesk_tcp_socket::state_connected) {
    int count = processor.get_outgoing_data(buffer, sizeof buffer);
    if (count <= 0) break;
    for (int sent = 0; sent < count;) {
      int written = socket.blocking_write(buffer + sent, count - sent, read_timeout_ms);
      if (written < 0) {
        log_downloader("Error in vesk_http_downloader::download(), blocking write failed.",
                       VESK_LOG_ERROR);
        return 0;
      }
      // A write of 0 bytes counts as no progress: the deadline is checked first, then the stall
      // limit measured from the last byte written.
      if (written > 0) {
        sent += written;
        last_progress_ms = now_ms();
      } else if (past_deadline()) {
        return 0;
      } else if (now_ms() - last_progress_ms >= stall_limit_ms) {
        log_downloader("Error in vesk_http_downloader::download(), blocking write made no "
                       "progress, giving up.",
                       VESK_LOG_ERROR);
        return 0;
      }
    }
  }
  return 1;
}

int vesk_http_downloader::receive(vesk_http_data_processor_oline& processor) {
  char buffer[transfer_size];
  last_progress_ms = now_ms();
  for (;;) {
    // The processor's close callback closes the socket once the response is complete.
    if (socket.state != vesk_tcp_socket::state_connected) return message_complete;
    if (past_deadline()) return 0;
    int64_t idle = now_ms() - last_progress_ms;
    if (idle >= stall_limit_ms) {
      vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_DOWNLOADER,
                        "Error in vesk_http_downloader::download(), no data for %d ms, giving "
                        "up.",
                        stall_limit_ms);
      return 0;
    }
    // Each wait is the read timeout, shortened to what is left of the stall limit and of the
    // deadline, so neither is overshot. Example: a 5000 ms read timeout, a 60000 ms stall limit
    // and 58000 ms idle give a 2000 ms read; a passed deadline gives 0.
    int wait = read_timeout_ms;
    if (stall_limit_ms - idle < wait) wait = int(stall_limit_ms - idle);
    int64_t left = deadline_at_ms - now_ms();
    if (left < wait) wait = int(left > 0 ? left : 0);
    int count = socket.blocking_read(buffer, sizeof buffer, wait);
    // A read that returned nothing goes round again, so the stall and deadline checks run before
    // the next wait.
    if (count == 0) continue;
    if (count < 0) {
      // socket.read_error tells a read error apart from the peer's close.
      if (socket.read_error != 0) return read_failed();
      // A clean close ends a body that runs to the close; anything else is cut short.
      if (!message_complete) processor.connection_closed();
      // connection_closed() finishes only a body with neither a length nor chunked coding, and it
      // sets message_complete through callback_message_complete; every other body stays incomplete
      // here.
      if (message_complete) return 1;
      log_downloader("Error in vesk_http_downloader::download(), connection closed before the "
                     "whole response arrived.",
                     VESK_LOG_ERROR);
      return 0;
    }
    last_progress_ms = now_ms();
    int fed = processor.feed_received_data(buffer, count);
    if (fed < 0) {
      log_downloader("Error in vesk_http_downloader::download(), http data fetch failed.",
                     VESK_LOG_ERROR);
      return 0;
    }
    // 0 means the processor reads no more input, as after a completed message whose connection was
    // closed, so the result rests on message_complete.
    if (fed == 0) return message_complete;
  }
}

bool vesk_http_downloader::past_deadline() {
  // Logs on each call that finds the deadline passed; every caller returns 0 right after.
  if (now_ms() < deadline_at_ms) return false;
  log_downloader("Error in vesk_http_downloader::download(), transfer not done by its deadline, "
                 "giving up.",
                 VESK_LOG_ERROR);
  return true;
}

int vesk_http_downloader::read_failed() {
  // expected_length is -1 when the length was unknown, while bytes_received never is, so a body
  // without Content-Length never counts as whole here.
  bool all = bytes_received == expected_length;
  // With a progress callback set, the file is left as it is in both cases; only the message
  // differs.
  if (progress_callback) {
    log_downloader(all ? "Error in vesk_http_downloader::download(), blocking read failed but "
                         "all data received."
                       : "Error in vesk_http_downloader::download(), blocking read failed, not "
                         "all bytes read.",
                   VESK_LOG_ERROR);
    return 0;
  }
  // The whole announced length arrived, so the file is kept, yet the download still reports
  // failure.
  if (all) {
    log_downloader("Error in vesk_http_downloader::download(), blocking read failed but file "
                   "seems ok.  Keeping file.",
                   VESK_LOG_ERROR);
    return 0;
  }
  log_downloader("Error in vesk_http_downloader::download(), blocking read failed, unknown file "
                 "state.  Deleting file.",
                 VESK_LOG_ERROR);
  // Only in file mode. In descriptor mode this runs inside download_to_descriptor(), so
  // output_descriptor still holds the caller's descriptor here.
  if (destination.length() && !data_callback) {
    close_output();
    // The caller's own file is emptied rather than removed.
    if (output_descriptor >= 0 ? ftruncate(output_descriptor, 0) != 0
                               : unlink(destination.text()) != 0)
      log_downloader("Error in vesk_http_downloader::download(), unable to delete file.",
                     VESK_LOG_ERROR);
  }
  return 0;
}

int vesk_http_downloader::callback_message_received(vesk_http_data_processor_oline* processor,
                                                    void* user) {
  auto* self = static_cast<vesk_http_downloader*>(user);
  // Runs once the head is parsed; resetting the count makes progress start from 0 for this
  // response.
  self->bytes_received = 0;
  self->expected_length = processor->get_content_length();
  // A data callback takes the body even when a destination is still set, and only a status 200
  // lets it go on.
  if (self->data_callback) {
    if (processor->get_status_code() == 200) return 1;
    log_downloader("Warning in vesk_http_downloader::callback_message_received(), download "
                   "failed in callback mode.",
                   VESK_LOG_ERROR);
    return 0;
  }
  if (!self->destination.length()) {
    log_downloader("Error in vesk_http_downloader::callback_message_received(), NULL destination "
                   "file name and NULL download data callback.",
                   VESK_LOG_MISUSE);
    return 0;
  }
  // Any status other than 200 aborts before the file is opened or truncated, so an error response
  // never replaces the file's old content.
  if (processor->get_status_code() != 200) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_DOWNLOADER,
                      "Warning in vesk_http_downloader::callback_message_received(), download "
                      "failed for file '%.900s'.  Aborting download.",
                      self->destination.text());
    return 0;
  }
  if (self->open_output()) return 1;
  vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_DOWNLOADER,
                    "Warning in vesk_http_downloader::callback_message_received(), unable to "
                    "open output file '%.900s'.  Aborting download.",
                    self->destination.text());
  return 0;
}

int vesk_http_downloader::callback_content_data_received(vesk_http_data_processor_oline*,
                                                         void* user, const char* bytes,
                                                         int length) {
  auto* self = static_cast<vesk_http_downloader*>(user);
  // Returning 0 makes the processor fail the feed, which receive() reports as a failed fetch; an
  // empty piece counts as a failure too.
  if (length < 1) return 0;
  // The sum is taken in 64 bits so it can be checked against INT32_MAX before it is stored in the
  // int32_t count. Example: max_bytes 1000, 900 bytes so far and a 200-byte piece give 1100, so
  // the download aborts before any byte of the piece is written.
  int64_t total = int64_t(self->bytes_received) + length;
  if ((self->max_bytes >= 0 && total > self->max_bytes) || total > INT32_MAX) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_DOWNLOADER,
                      "Warning in vesk_http_downloader::callback_content_data_received(), more "
                      "than the %lld bytes expected.  Bailing.",
                      static_cast<long long>(self->max_bytes >= 0 ? self->max_bytes : INT32_MAX));
    return 0;
  }
  // The progress callback first sees 0 received, before the first piece is handed on.
  if (self->bytes_received == 0 && self->progress_callback)
    self->progress_callback(self->user, 0, self->expected_length);
  if (self->data_callback) {
    if (!self->data_callback(self->user, bytes, length)) return 0;
  } else if (!self->output) {
    log_downloader("Warning in vesk_http_downloader::callback_content_data_received(), attempt to "
                   "download data via callback, only no callback set.",
                   VESK_LOG_ERROR);
    return 0;
  } else if (fwrite(bytes, 1, size_t(length), self->output) != size_t(length)) {
    log_downloader("Warning in vesk_http_downloader::callback_content_data_received(), unable to "
                   "write all data to disk.  Bailing.",
                   VESK_LOG_ERROR);
    return 0;
  }
  // Counted only after the piece was taken, so the progress callback reports bytes actually
  // delivered.
  self->bytes_received = int32_t(total);
  if (self->progress_callback)
    self->progress_callback(self->user, self->bytes_received, self->expected_length);
  return 1;
}

int vesk_http_downloader::callback_message_complete(vesk_http_data_processor_oline*, void* user) {
  auto* self = static_cast<vesk_http_downloader*>(user);
  if (self->output) {
    // The data is only complete once it reached the file.
    bool written = !ferror(self->output);
    // fclose flushes the stream's buffer, so a write that fails only at the flush still fails the
    // download. ferror is read first because the stream is gone after fclose.
    written = fclose(self->output) == 0 && written;
    self->output = nullptr;
    if (!written) {
      log_downloader("Warning in vesk_http_downloader::callback_message_complete(), unable to "
                     "write all data to disk.  Bailing.",
                     VESK_LOG_ERROR);
      return 0;
    }
  }
  // Set only here; receive() and run() report success by it.
  self->message_complete = 1;
  return 1;
}

void vesk_http_downloader::callback_close_connection(vesk_http_data_processor_oline*,
                                                     void* user) {
  static_cast<vesk_http_downloader*>(user)->socket.close();
}

int vesk_http_downloader::callback_content_body_get_tx_data(vesk_http_data_processor_oline*,
                                                            void*, char*, int) {
  // The downloader sends only GET, whose body_to_send is 0, so fill_content_body never pulls data
  // through this callback; a -1 here would mark the body's end.
  log_downloader("Error in vesk_http_downloader::callback_content_body_get_tx_data(), this "
                 "callback should never be invoked.",
                 VESK_LOG_ERROR);
  return -1;
}
