// vesk_tcp_socket: a small self-contained TCP client socket with optional TLS (the peer
// check of net/tls.h) and time-outs, driven outside the main-loop pass; the HTTP
// downloader's socket.
// Layer: net (foundation, POSIX sockets, OpenSSL 3). Diagnostics: module 2.
// Thread: a socket belongs to the thread that created it; TLS objects come from the shared
// context, which init_ssl has made before.
//
// Time-outs: blocking_connect's limit covers the TCP connect and, separately, the TLS
// handshake, so a peer that takes the connection and never speaks TLS fails with -41.
#pragma once

#include <netinet/in.h>

#include <openssl/types.h>

#include "net/network_socket.h"

class vesk_tcp_socket {
public:
  enum : int {
    state_unconnected = 1,
    state_connecting = 2,
    state_ssl_connecting = 4,
    state_connected = 8,
  };

  vesk_tcp_socket() = default;
  ~vesk_tcp_socket();  // an open descriptor is reported and closed
  vesk_tcp_socket(const vesk_tcp_socket&) = delete;
  vesk_tcp_socket& operator=(const vesk_tcp_socket&) = delete;

  // Only while unconnected.
  bool enable_ssl();
  bool disable_ssl();
  // The name that the peer's certificate must carry (copied; null or empty: the address).
  void set_host_name(const char* host);

  // 1 connected (or handshake done), 0 in progress, a negative code on failure.
  int start_nonblocking_connect(in_addr address, int port);
  // Waits up to ms milliseconds (no limit when negative) for the connection and up to ms
  // again for the handshake; 1, or -1 with write_error holding the reason (-41 time-out).
  int blocking_connect(in_addr address, int port, int ms);
  int poll_connect();
  int get_state();
  // Blocking: the handshake runs to its end without a time limit.
  int ssl_try_connect(bool blocking);
  int ssl_retry_connect();

  // A positive count; 0 for nothing now; -1 when the connection is finished (state
  // unconnected, descriptor closed, the error code holding the reason; 0 after a clean close).
  int nonblocking_read(void* buffer, int size);
  int blocking_read(void* buffer, int size, int ms);
  int nonblocking_write(const void* data, int size);
  int blocking_write(const void* data, int size, int ms);
  void close();
  void log_ssl_error(int code);

  SSL* tls = nullptr;
  int ssl_wanted = 0;
  vesk_network_socket descriptor;
  sockaddr_in peer_address = {};
  int state = state_unconnected;
  int read_error = 0;
  int write_error = 0;

private:
  // Writability of a pending connect: 1 connected, 0 not yet, -1 failed (error written).
  int connect_result_after_select();
  // Waits up to ms for the descriptor: 1 ready, 0 not yet (or a transient error), -1 failed,
  // with the socket closed and the error stored in *error.
  int wait_until_ready(bool for_write, int ms, int* error);
  // Runs a started handshake in blocking mode, each read and write limited to ms (none when
  // negative); the descriptor is non-blocking again afterwards when still open.
  int finish_handshake_blocking(int ms);
  char host_name[256] = {};
};
