// vesk_http_downloader: fetches one path from one host with a single blocking HTTP GET
// ("Connection: close"), into a file or through a data callback, with an optional
// progress callback. It owns a blocking vesk_tcp_socket and drives an HTTP message
// processor over it (net/http_processor.h). The soundpack updater thread uses it through
// the directory updater (net/file_updater.h): once for the compressed file list, once per
// file to fetch.
// Layer: net (foundation, POSIX sockets, OpenSSL 3). Diagnostics: module 11; refused
// calls VESK_LOG_MISUSE, failed transfers VESK_LOG_ERROR, a failed connect VESK_LOG_NOTICE.
// Threads: a downloader belongs to one thread and blocks it for the whole transfer.
//
// A download succeeds only when the whole body arrived: the content length reached, the
// last chunk of a chunked body seen, or the peer's clean close ending a body that has
// neither. A connection cut short, a body larger than max_bytes, no data for
// stall_limit_ms, or a transfer still going at its deadline fails it. The deadline scales
// with what the download may carry: deadline_base_ms plus the time max_bytes (or, without
// a cap, the 2 GiB a body may hold at most) take at deadline_min_rate bytes a second, so a
// peer that drips bytes, or streams a head or a body without end, lets go of the thread
// in the end. An owner with a deadline of its own sets latest_end_ms, which ends the
// transfer earlier. The output file is closed on every way out.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <cstdio>
#include <functional>

#include "foundation/fixed_string.h"
#include "net/tcp_socket.h"

class vesk_http_data_processor_oline;

class vesk_http_downloader {
public:
  // Nonzero to go on, 0 to stop the download.
  typedef int (*data_callback_type)(void* user, const char* bytes, int length);
  typedef void (*progress_callback_type)(void* user, int32_t received, int32_t expected);

  vesk_http_downloader() = default;
  ~vesk_http_downloader();
  vesk_http_downloader(const vesk_http_downloader&) = delete;
  vesk_http_downloader& operator=(const vesk_http_downloader&) = delete;

  // Stores port and TLS flag and resolves host (a dotted quad directly, else an IPv4
  // lookup). 1 when resolved, 0 otherwise.
  int set_connection(const char* host, int port, int tls);
  // Callback mode (data_callback set) or, with a destination file name, file mode.
  // 1 on success, 0 on failure.
  int download(const char* host, const char* path);
  // File mode into file_name ("wb", written only after a status 200). Refused while a data
  // callback is set.
  int download(const char* host, const char* path, const char* file_name);
  // File mode into a file the caller created and opened for writing: the body is written
  // from its start after a status 200, and the descriptor stays open for the caller. name
  // is how messages show the file.
  int download_to_descriptor(const char* host, const char* path, int fd, const char* name);

  data_callback_type data_callback = nullptr;
  progress_callback_type progress_callback = nullptr;
  void* user = nullptr;

  // Limits of one download. Body bytes beyond max_bytes (none when negative) abort it.
  int64_t max_bytes = -1;
  int connect_timeout_ms = 5000;
  int read_timeout_ms = 5000;   // one blocking read or write; repeated until the stall limit
  int stall_limit_ms = 60000;   // no byte moved for this long ends the transfer
  int deadline_base_ms = 30000; // the whole transfer's time, besides what its bytes need
  int deadline_min_rate = 8192; // bytes a second the transfer is allowed at its slowest
  int64_t latest_end_ms = -1;   // on clock_ms: the transfer ends by then (none when negative)
  // The clock of the stall limit and the deadlines, in milliseconds; the monotonic clock
  // when empty. Tests give their own, so no case waits for a deadline in real time.
  std::function<int64_t()> clock_ms;

  // What the last download saw.
  int32_t expected_length = -1;  // the response's content length, -1 when not known
  int32_t bytes_received = 0;

  // The processor's callbacks; the user pointer is the downloader.
  static int callback_message_received(vesk_http_data_processor_oline* processor, void* user);
  static int callback_content_data_received(vesk_http_data_processor_oline* processor,
                                            void* user, const char* bytes, int length);
  static int callback_message_complete(vesk_http_data_processor_oline* processor, void* user);
  static void callback_close_connection(vesk_http_data_processor_oline* processor, void* user);
  static int callback_content_body_get_tx_data(vesk_http_data_processor_oline* processor,
                                               void* user, char* buffer, int size);

private:
  int run(const char* host, const char* path);
  int start_file_mode(const char* host, const char* path, const char* file_name);
  bool open_output();
  bool past_deadline();
  int64_t now_ms() const;
  int send_request(vesk_http_data_processor_oline& processor);
  int receive(vesk_http_data_processor_oline& processor);
  int read_failed();
  void close_output();

  int tls = 0;
  int port = 0;
  in_addr address = {};
  vesk_fixed_string destination;
  FILE* output = nullptr;
  int output_descriptor = -1;  // the caller's file in descriptor mode, else -1
  int message_complete = 0;
  int64_t last_progress_ms = 0;
  int64_t deadline_at_ms = 0;
  vesk_tcp_socket socket;
};
