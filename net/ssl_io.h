// One reading of what an SSL call's result means, for every TLS user of the library: the
// connection socket, vesk_tcp_socket and the HTTP downloader built on it; the client's
// handshake step is read here too. A caller reads
// or writes through vesk_ssl_io_read / vesk_ssl_io_write (or hands any other SSL call's
// result to vesk_ssl_io_classify) and acts on the kind alone; the codes are there for its
// log line.
// Layer: net (OpenSSL, POSIX). No state of its own; safe from any thread that owns the SSL.
#pragma once

#include <openssl/types.h>

enum class vesk_ssl_io_kind {
  data,                  // count bytes moved
  would_block,           // nothing now: wants more reading or writing, or interrupted
  peer_closed_notify,    // the peer ended TLS with its close notice
  peer_closed_abrupt,    // the peer's TCP ended without a close notice
  failed,                // anything else: the connection is unusable
};

struct vesk_ssl_io_result {
  vesk_ssl_io_kind kind;
  int count;      // bytes moved when kind is data, else 0
  int ssl_error;  // SSL_get_error of the call (SSL_ERROR_NONE for data)
  int net_code;   // the network error code of errno after a syscall error, else 0
};

// The outcome of an SSL call that returned result on tls. Reads errno and the TLS error
// queue, so call it straight after the SSL call (which should start on a clear queue).
vesk_ssl_io_result vesk_ssl_io_classify(SSL* tls, int result);
// SSL_read / SSL_write of up to size bytes on a clear error queue, classified.
vesk_ssl_io_result vesk_ssl_io_read(SSL* tls, void* buffer, int size);
vesk_ssl_io_result vesk_ssl_io_write(SSL* tls, const void* data, int size);
// The kind's name, for log lines and test output.
const char* vesk_ssl_io_kind_name(vesk_ssl_io_kind kind);

// What one step of a client's handshake came to.
enum class vesk_ssl_handshake_kind {
  done,               // the connection is up
  in_progress,        // wants more reading or writing: call again when the socket is ready
  peer_check_failed,  // the server's certificate was refused; check says why
  peer_closed,        // the peer ended TLS with its close notice
  protocol_failed,    // the peer broke off the handshake (SSL_connect gave 0)
  failed,             // anything else
};

struct vesk_ssl_handshake_result {
  vesk_ssl_handshake_kind kind;
  int ssl_error;      // SSL_get_error of the step (SSL_ERROR_NONE when done)
  const char* check;  // the certificate check's complaint when kind is peer_check_failed
};

// One SSL_connect step on a clear error queue, classified. The queue is left as the step
// left it, for the caller's log line.
vesk_ssl_handshake_result vesk_ssl_connect_step(SSL* tls);
