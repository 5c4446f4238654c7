// The library's connection socket: a non-blocking TCP connection to an IPv4 address (or an
// accepted descriptor), optionally under TLS with the peer check of net/tls.h, read
// through the descriptor or the TLS object, written one output buffer per main-loop pass,
// and closed in order (close_delayed: output drains for up to 10 s) or at once
// (transport_failed). Owners never delete it: the read pass does, once the close time has
// come. Subclasses supply the byte handling (the packet socket, the TLS text link).
// Layer: net (foundation, POSIX sockets, OpenSSL). Thread: the one that runs the
// main-loop pass; no lock. Diagnostics: module 51 (TLS reports module 5).
//
// Connect deadline: 10 s of loop time from start_connection cover the TCP connect and the
// TLS handshake together; only a connect still unfinished when a pass finds the deadline
// passed has timed out: one that completed or failed before is taken or reported with its
// own reason, however late the pass. A connect that fails at once is reported with its own
// reason by the next pass (start_connection_failed), never from inside start_connection.
#pragma once

#include "net/server_socket.h"
#include "net/socket_buffer.h"

class vesk_server_socket_writeable : public vesk_server_socket {
public:
  enum : int {
    state_not_connected = 0,
    state_attempting_connection = 1,
    state_ssl_connecting = 3,
    state_ssl_accepting = 4,
    state_connected = 9,
  };
  static constexpr int connect_time_limit = 10;  // seconds of loop time
  static constexpr int close_drain_limit = 10;   // seconds a delayed close lets output drain
  // Reads of 4096 bytes that one pass spends discarding a closing socket's input.
  static constexpr int close_drain_reads_per_pass = 16;

  // With want_tls the TLS object is made now from the shared context.
  vesk_server_socket_writeable(int port, bool want_tls);
  ~vesk_server_socket_writeable() override;  // releases the requeued buffer

  // Dispatch by state: read_data when connected, connect or handshake progress otherwise.
  void read_fd() override;
  // Per-pass processing of received bytes; called for every state but attempting connection.
  virtual void process_input() = 0;
  virtual void per_second_update() = 0;
  // The close handlers; they call the no-argument base versions below to do the closing.
  virtual void do_delayed_close(const char* reason) = 0;
  virtual void do_transport_failed_close(const char* reason) = 0;
  virtual void start_connection_success();
  virtual void start_connection_failed(const char* reason);
  virtual void report_connection_accepted();
  // A reason text when the subclass's output has failed, else null.
  virtual const char* get_pending_write_error() = 0;
  // The next output buffer (the socket takes it), or null when nothing is queued.
  virtual vesk_socket_buffer* get_next_outgoing_frame() = 0;
  virtual void read_data() = 0;
  // The write step: one output buffer, or handshake progress.
  virtual void write_fd();

  void do_delayed_close();
  void do_transport_failed_close();

  // Opens a non-blocking connection to a dotted-quad address. host names the peer that the
  // TLS certificate must match (null or empty: the address itself). 1 started (or done),
  // 0 failed at once (reported by the next pass), -1 refused (bad port, no descriptor, or
  // one that select() cannot take).
  int start_connection(const char* address, int port, const char* host = nullptr);
  void check_connection();
  void close_delayed(const char* reason);
  void transport_failed(const char* reason);

  // Bytes read, or 0 (after a close request when the connection ended or failed).
  int read_fd_raw(void* destination, int size);
  // One pass's reading: reads into destination + filled until filled reaches size, the TLS
  // layer holds nothing more and the socket has nothing ready, or a read ends the
  // connection (the close is requested by then). One read call takes in one TLS record at
  // most, so a server that sends small records would otherwise get one record through per
  // pass. filled grows with every read: a close handler that runs inside a read finds the
  // bytes read before it counted there.
  void read_fd_budgeted(char* destination, int& filled, int size);
  // read_fd_budgeted into the queue: at most `budget` bytes, its free space and 65536.
  // The bytes appended.
  int read_into_queue(vesk_socket_data_queue& queue, int budget);

  void make_ssl_capable();
  void remove_ssl_capable();
  // Server role: an accepted descriptor completes, or starts its TLS accept.
  void accept_fd_completed();
  const char* get_state_name() const;
  void log_ssl_error(int code, const char* text, int flags);

  int reads = 0;
  int bytes_read = 0;
  int buffers_written = 0;
  int bytes_written = 0;
  int state = state_not_connected;
  int close_guard = 0;
  vesk_socket_buffer* requeued_buffer = nullptr;

private:
  void start_ssl_connect();
  void ssl_try_connect();
  void ssl_try_accept();
  void complete_connection();
  void mark_outqueue_empty();
  void fail_connection(const char* reason);

  char host_name[256] = {};
  int immediate_connect_error = 0;  // reported by the next check_connection
  bool tls_wanted = false;  // made TLS-capable: never connects without a TLS object
};
