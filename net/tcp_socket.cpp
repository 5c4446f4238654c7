/*
 * A TCP client socket that connects without blocking and can run TLS on top, with blocking forms
 * built from select waits and socket time-outs. state moves from unconnected to connecting, then
 * to ssl_connecting when TLS was asked for, then to connected. Failures that end the connection
 * call close, which puts state back to unconnected and releases the descriptor. The connect steps
 * return 1 for done, 0 for pending and a negative value for failure, and the blocking forms chain
 * those same steps. Reads and writes go through vesk_ssl_io when a TLS object exists and straight
 * to the descriptor otherwise, and they leave their reason in read_error or write_error.
 */
#include "net/tcp_socket.h"

#include <arpa/inet.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "foundation/log.h"
#include "net/ssl_io.h"
#include "net/tls.h"

namespace {

void log_tcp(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_PACKETS); }

// Send and receive time-outs of a blocking descriptor; a negative ms removes them.
void set_io_limit(int fd, int ms) {
  // Zero fields mean no time-out for SO_RCVTIMEO and SO_SNDTIMEO, which is how a negative ms
  // removes the limit.
  timeval limit = {0, 0};
  // For example, 1500 ms gives 1 second and 500000 microseconds.
  if (ms >= 0) limit = {ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Waits up to ms (without a limit when negative) for fd to become readable, or writable
// when for_write, or to report an error. count is what select returned; ready and failed
// are only set when it is above 0.
struct wait_outcome {
  int count;
  bool ready;
  bool failed;
};

wait_outcome wait_for_fd(int fd, bool for_write, int ms) {
  fd_set wanted, errors;
  FD_ZERO(&wanted);
  FD_ZERO(&errors);
  FD_SET(fd, &wanted);
  // The descriptor is also put in the exception set, so select can report an error condition
  // alongside readiness.
  FD_SET(fd, &errors);
  // For 2500 ms this is {2, 500000}. When ms is negative the value is still built, but a null
  // time-out is passed and select waits without a limit.
  timeval limit = {ms / 1000, (ms % 1000) * 1000};
  int count = vesk_network_select(fd + 1, for_write ? nullptr : &wanted,
                                  for_write ? &wanted : nullptr, &errors,
                                  ms < 0 ? nullptr : &limit);
  // Zero is the time-out and a negative count is an error code; in neither case do the sets say
  // anything.
  if (count <= 0) return {count, false, false};
  return {count, FD_ISSET(fd, &wanted) != 0, FD_ISSET(fd, &errors) != 0};
}

}  // namespace

// close leaves the TLS object in place, so it is freed here separately after the descriptor check.
vesk_tcp_socket::~vesk_tcp_socket() {
  if (descriptor.fd != -1) {
    log_tcp("Error in ~vesk_tcp_socket(), socket not closed.", VESK_LOG_ERROR);
    descriptor.close();
  }
  if (tls) SSL_free(tls);
}

// Only records the wish. The TLS object is made by ssl_try_connect once the TCP connect is up. A
// second call is reported but still succeeds.
bool vesk_tcp_socket::enable_ssl() {
  if (state != state_unconnected) {
    log_tcp("Error in vesk_tcp_socket::enable_ssl(), socket not in unconnected state.",
            VESK_LOG_ERROR);
    return false;
  }
  if (ssl_wanted) log_tcp("Error in vesk_tcp_socket::enable_ssl(), ssl already enabled.", VESK_LOG_ERROR);
  ssl_wanted = 1;
  return true;
}

// Also drops a TLS object left from an earlier connection. Reads and writes choose TLS by whether
// tls is set, so without this a later plain connection would still go through TLS.
bool vesk_tcp_socket::disable_ssl() {
  if (state != state_unconnected) {
    log_tcp("Error in vesk_tcp_socket::disable_ssl(), socket not in unconnected state.",
            VESK_LOG_ERROR);
    return false;
  }
  ssl_wanted = 0;
  if (tls) SSL_free(tls);
  tls = nullptr;
  return true;
}

void vesk_tcp_socket::set_host_name(const char* host) {
  // Cleared first so a null host leaves an empty name. snprintf cuts longer names to 255
  // characters.
  host_name[0] = '\0';
  if (host) snprintf(host_name, sizeof host_name, "%s", host);
}

void vesk_tcp_socket::close() {
  // tls stays allocated; the next ssl_try_connect frees and replaces it.
  state = state_unconnected;
  descriptor.close();
}

void vesk_tcp_socket::log_ssl_error(int code) {
  char reason[256];
  // Takes the oldest queued TLS error off the queue and logs its text together with code at
  // verbose level.
  vesk_ssl_error_text(reason, sizeof reason);
  vesk_log_messagef(VESK_LOG_VERBOSE, VESK_MODULE_PACKETS, "%s - err code %d.", reason, code);
}

int vesk_tcp_socket::start_nonblocking_connect(in_addr address, int port) {
  // state holds one bit value, so this single test catches both connect phases. The socket is left
  // as it is, and only write_error is set.
  if (state & (state_connecting | state_ssl_connecting)) {
    write_error = VESK_NET_ERROR_IN_PROGRESS;
    return -1;
  }
  if (state == state_connected) {
    write_error = VESK_NET_ERROR_IS_CONNECTED;
    return -1;
  }
  // A descriptor still open while unconnected is a leftover. It is reported and closed before a
  // new one is opened.
  if (descriptor.fd != -1) {
    log_tcp("Error in vesk_tcp_socket::start_nonblocking_connect(), socket not closed.",
            VESK_LOG_ERROR);
    descriptor.close();
  }
  if (!descriptor.open(AF_INET, SOCK_STREAM, 0)) {
    log_tcp("Error in vesk_tcp_socket::start_nonblocking_connect(), unable to create new socket?",
            VESK_LOG_CRITICAL);
    write_error = VESK_NET_ERROR_NO_DESCRIPTORS;
    return -1;
  }
  // Every later wait uses select, and an fd_set has a fixed size, so a descriptor it cannot hold
  // is refused here.
  if (!vesk_network_fd_selectable(descriptor.fd)) {
    log_tcp("Error in vesk_tcp_socket::start_nonblocking_connect(), descriptor beyond what "
            "select() can take.",
            VESK_LOG_ERROR);
    write_error = VESK_NET_ERROR_NO_DESCRIPTORS;
    descriptor.close();
    return -1;
  }
  // state is set before connect because ssl_try_connect requires state_connecting, and an
  // immediate success calls it straight away.
  state = state_connecting;
  peer_address = {};
  peer_address.sin_family = AF_INET;
  peer_address.sin_addr = address;
  // The port is cut to 16 bits and put in network byte order; 443, for example, becomes the bytes
  // 0x01 0xBB.
  peer_address.sin_port = htons(static_cast<uint16_t>(port));
  // Non-blocking before connect, so connect returns at once with an in-progress code instead of
  // waiting for the peer.
  descriptor.set_nonblocking();
  int result = descriptor.connect(reinterpret_cast<sockaddr*>(&peer_address), sizeof peer_address);
  // An immediate success goes straight on to the TLS step, and that step's 1, 0 or negative result
  // is returned.
  if (result == 0 || result == VESK_NET_ERROR_IS_CONNECTED) {
    write_error = 0;
    return ssl_try_connect(false);
  }
  // Pending: the code is kept in write_error, 0 is returned, and state stays connecting for
  // poll_connect or blocking_connect.
  if (result == VESK_NET_ERROR_ALREADY || vesk_network_error_is_transient(result)) {
    write_error = result;
    return 0;
  }
  // Any other code is final: the socket is closed and the code is returned.
  write_error = result;
  close();
  return result;
}

// The socket became writable or flagged: SO_ERROR says whether the connect succeeded.
int vesk_tcp_socket::connect_result_after_select() {
  int error = 0;
  socklen_t length = sizeof error;
  // If getsockopt itself fails, its errno stands in for the connect result.
  if (getsockopt(descriptor.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
    error = errno;
  // SO_ERROR holds the errno value of the pending connect. It is converted to the library's code
  // before the socket is closed.
  if (error != 0) {
    write_error = vesk_network_error_from_errno_value(error);
    close();
    return -1;
  }
  return 1;
}

int vesk_tcp_socket::blocking_connect(in_addr address, int port, int ms) {
  // 1 means connected, with any handshake already done. A negative result has already stored its
  // reason in write_error.
  int started = start_nonblocking_connect(address, port);
  if (started == 1) return 1;
  if (started < 0) return -1;
  // If the TCP connect finished at once and TLS is wanted, state is already ssl_connecting and
  // this wait is skipped.
  if (state == state_connecting) {
    wait_outcome wait = wait_for_fd(descriptor.fd, true, ms);
    // A count of 0 is the time-out. A descriptor that came back flagged, or came back but not
    // writable, counts as a reset. A select error counts as unknown.
    if (wait.count <= 0 || !wait.ready || wait.failed) {
      if (wait.count == 0) write_error = VESK_NET_ERROR_TIMEOUT;
      else if (wait.count > 0) write_error = VESK_NET_ERROR_RESET;
      else write_error = VESK_NET_ERROR_UNKNOWN;
      close();
      return -1;
    }
    if (connect_result_after_select() < 0) return -1;
    // For plain TCP this returns 1 at once. With TLS it makes the TLS object and takes one
    // non-blocking step; a 0 from that step falls through to the blocking handshake below.
    int result = ssl_try_connect(false);
    if (result != 0) return result == 1 ? 1 : -1;
  }
  // The handshake is under way, whether the TCP connect finished at once or after the
  // wait; it gets the same limit, so a peer that never speaks TLS cannot hold the caller.
  int result = finish_handshake_blocking(ms);
  if (result == 1) return 1;
  // With blocking I/O, a WANT result comes back when a socket time-out expires, so a 0 here is
  // reported as a time-out.
  if (result == 0) write_error = VESK_NET_ERROR_TIMEOUT;
  // A failed handshake step has already closed the socket, but a timed-out one has not, so the
  // socket is closed here.
  if (descriptor.fd != -1) close();
  return -1;
}

int vesk_tcp_socket::finish_handshake_blocking(int ms) {
  // SSL_connect then waits inside read and write, bounded by the socket time-outs set next.
  descriptor.set_blocking();
  set_io_limit(descriptor.fd, ms);
  int result = ssl_retry_connect();
  // A failed handshake has closed the descriptor already.
  if (descriptor.fd != -1) {
    // The limits are removed and non-blocking mode restored, so later nonblocking_read and
    // nonblocking_write return at once again.
    set_io_limit(descriptor.fd, -1);
    descriptor.set_nonblocking();
  }
  return result;
}

int vesk_tcp_socket::wait_until_ready(bool for_write, int ms, int* error) {
  wait_outcome wait = wait_for_fd(descriptor.fd, for_write, ms);
  int count = wait.count;
  // A time-out or a transient select error counts as not yet, and the socket stays open.
  if (count == 0 || (count < 0 && vesk_network_error_is_transient(count))) return 0;
  if (count > 0 && !wait.failed) return 1;
  *error = count < 0 ? count : VESK_NET_ERROR_RESET;
  close();
  return -1;
}

int vesk_tcp_socket::poll_connect() {
  if (state == state_connected) {
    write_error = VESK_NET_ERROR_IS_CONNECTED;
    return -1;
  }
  // A handshake already under way is stepped again without a select, and SSL_connect reports
  // whether it needs more I/O.
  if (state == state_ssl_connecting) return ssl_retry_connect();
  if (state == state_unconnected) {
    write_error = VESK_NET_ERROR_NOT_CONNECTED;
    return -1;
  }
  // A zero wait, so the poll returns at once.
  int ready = wait_until_ready(true, 0, &write_error);
  if (ready <= 0) return ready;
  if (connect_result_after_select() < 0) return -1;
  // TCP is up, so TLS is started, or the socket marked connected, without blocking.
  return ssl_try_connect(false);
}

int vesk_tcp_socket::get_state() {
  // Reading the state also moves a pending connect on by one step, so a caller can poll with
  // get_state alone. A failure shows as state_unconnected.
  if (state == state_connecting || state == state_ssl_connecting) poll_connect();
  return state;
}

int vesk_tcp_socket::ssl_try_connect(bool blocking) {
  // Plain TCP: the connect result is final.
  if (!ssl_wanted) {
    state = state_connected;
    return 1;
  }
  // Every failure here closes the socket and reports a reset. text is optional so a caller that
  // has already logged can pass null.
  auto fail = [this](const char* text) {
    if (text) log_tcp(text, VESK_LOG_ERROR);
    close();
    write_error = VESK_NET_ERROR_RESET;
    return -1;
  };
  if (state != state_connecting)
    return fail("Error in vesk_tcp_socket::ssl_try_connect(), socket not in connecting state.");
  // A TLS object from an earlier connection is bound to the old descriptor, so a fresh one is made
  // every time.
  if (tls) SSL_free(tls);
  // Clears old errors so log_ssl_error after a failed SSL_new shows this failure.
  ERR_clear_error();
  // Before init_ssl the shared context is null, and the allocation failure below is taken.
  tls = vesk_ssl_context ? SSL_new(vesk_ssl_context) : nullptr;
  if (!tls) {
    log_tcp("Unable to allocate SSL struct in vesk_tcp_socket::ssl_try_connect(), did you run "
            "vesk_ssl_startup()?",
            VESK_LOG_ERROR);
    log_ssl_error(0);
    return fail(nullptr);
  }
  if (SSL_set_cipher_list(tls, vesk_ssl_cipher_list()) != 1)
    return fail("Error in vesk_tcp_socket::ssl_try_connect(), unable to set cipher list?");
  if (SSL_set_fd(tls, descriptor.fd) != 1)
    return fail("Error in vesk_tcp_socket::ssl_try_connect(), set_fd failed?");
  // The dotted peer address is what the certificate check falls back to when the host name is
  // empty or is itself an IPv4 literal.
  char address_text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer_address.sin_addr, address_text, sizeof address_text);
  if (!vesk_ssl_set_peer_check(tls, host_name, address_text)) return fail(nullptr);
  // From here tls exists, so reads and writes use TLS once the socket is connected.
  state = state_ssl_connecting;
  return blocking ? finish_handshake_blocking(-1) : ssl_retry_connect();
}

int vesk_tcp_socket::ssl_retry_connect() {
  // Unlike the other failures, this one leaves the descriptor and state as they are.
  if (!tls) {
    log_tcp("Error in vesk_tcp_socket::ssl_retry_connect(), NULL ssl context?", VESK_LOG_ERROR);
    write_error = VESK_NET_ERROR_RESET;
    return -1;
  }
  vesk_ssl_handshake_result step = vesk_ssl_connect_step(tls);
  switch (step.kind) {
    // Only done sets connected. in_progress keeps ssl_connecting for the next poll.
    case vesk_ssl_handshake_kind::done: state = state_connected; return 1;
    case vesk_ssl_handshake_kind::in_progress: return 0;
    case vesk_ssl_handshake_kind::peer_check_failed:
      vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_PACKETS,
                        "Error in vesk_tcp_socket::ssl_retry_connect(), peer certificate check "
                        "failed: %s.", step.check);
      break;
    case vesk_ssl_handshake_kind::peer_closed:
      log_tcp("Controlled ssl close in vesk_tcp_socket::ssl_retry_connect(), bailing.",
              VESK_LOG_NOTICE);
      break;
    case vesk_ssl_handshake_kind::protocol_failed:
      log_tcp("Warning in vesk_tcp_socket::ssl_retry_connect(), SSL connect failed due to "
              "protocol issue.",
              VESK_LOG_NOTICE);
      break;
    case vesk_ssl_handshake_kind::failed:
      log_tcp("SSL connect failed in vesk_tcp_socket::ssl_retry_connect().", VESK_LOG_NOTICE);
      log_ssl_error(step.ssl_error);
      break;
  }
  // Every failure kind ends the same way; only the log lines differ.
  write_error = VESK_NET_ERROR_RESET;
  close();
  return -1;
}

int vesk_tcp_socket::nonblocking_read(void* buffer, int size) {
  // Checked before the argument test, so a socket that is not connected reports -1 even for an
  // empty buffer.
  if (state != state_connected) {
    read_error = VESK_NET_ERROR_NOT_CONNECTED;
    return -1;
  }
  // A null buffer or a size below 1 reads nothing and is not an error.
  if (!buffer || size < 1) return 0;
  if (tls) {
    vesk_ssl_io_result io = vesk_ssl_io_read(tls, buffer, size);
    switch (io.kind) {
      case vesk_ssl_io_kind::data: return io.count;
      case vesk_ssl_io_kind::would_block: return 0;
      case vesk_ssl_io_kind::peer_closed_notify:
      // Either kind of peer close ends the stream. Both are reported as -1 with read_error 0, the
      // same as a TCP end of file.
      case vesk_ssl_io_kind::peer_closed_abrupt: read_error = 0; break;
      case vesk_ssl_io_kind::failed:
        log_tcp("Unexpected ssl close in vesk_tcp_socket::nonblocking_read().", VESK_LOG_VERBOSE);
        log_ssl_error(io.ssl_error);
        read_error = VESK_NET_ERROR_RESET;
        break;
    }
    close();
    return -1;
  }
  // Plain TCP: a count of 0 is the peer's orderly close and a negative count is a network error
  // code.
  int count = descriptor.read(buffer, size);
  if (count > 0) return count;
  // Transient codes are kept in read_error but reported as nothing now, and the socket stays open.
  if (count < 0 && vesk_network_error_is_transient(count)) {
    read_error = count;
    return 0;
  }
  // A count of 0 means the peer closed, recorded as a clean close with read_error 0.
  read_error = count == 0 ? 0 : count;
  close();
  return -1;
}

int vesk_tcp_socket::blocking_read(void* buffer, int size, int ms) {
  if (!buffer || size < 1) return 0;
  // TLS may hold decrypted bytes that the descriptor's readiness does not show, so TLS reads first
  // and waits only when nothing came. Plain TCP waits first.
  if (tls && state == state_connected) {
    int count = nonblocking_read(buffer, size);
    if (count != 0) return count;
  }
  if (state != state_connected) {
    read_error = VESK_NET_ERROR_NOT_CONNECTED;
    return -1;
  }
  // ms bounds the wait for readability, and a time-out returns 0 with nothing read.
  int ready = wait_until_ready(false, ms, &read_error);
  if (ready <= 0) return ready;
  // This can still give 0 under TLS when the readable bytes did not complete a record.
  return nonblocking_read(buffer, size);
}

int vesk_tcp_socket::nonblocking_write(const void* data, int size) {
  if (state != state_connected) {
    write_error = VESK_NET_ERROR_NOT_CONNECTED;
    return -1;
  }
  if (!data || size < 1) return 0;
  if (tls) {
    vesk_ssl_io_result io = vesk_ssl_io_write(tls, data, size);
    switch (io.kind) {
      case vesk_ssl_io_kind::data: return io.count;
      case vesk_ssl_io_kind::would_block: return 0;
      // A close notice from the peer during a write is a clean end with write_error 0. An abrupt
      // end counts as a reset here, unlike for reads.
      case vesk_ssl_io_kind::peer_closed_notify:
        log_tcp("Clean SSL shutdown in vesk_tcp_socket::nonblocking_write().", VESK_LOG_VERBOSE);
        write_error = 0;
        break;
      case vesk_ssl_io_kind::peer_closed_abrupt:
      case vesk_ssl_io_kind::failed:
        log_tcp("Unexpected ssl close in vesk_tcp_socket::nonblocking_write().", VESK_LOG_VERBOSE);
        write_error = VESK_NET_ERROR_RESET;
        break;
    }
    close();
    return -1;
  }
  int count = descriptor.write(data, size);
  // Plain TCP may accept only part of the data. The count written is returned, and resending the
  // rest is up to the caller.
  if (count >= 0) return count;
  if (vesk_network_error_is_transient(count)) return 0;
  write_error = count;
  close();
  return -1;
}

int vesk_tcp_socket::blocking_write(const void* data, int size, int ms) {
  if (state != state_connected) {
    write_error = VESK_NET_ERROR_NOT_CONNECTED;
    return -1;
  }
  // Waits only for writability; unlike blocking_read there is no TLS attempt before the wait.
  wait_outcome wait = wait_for_fd(descriptor.fd, true, ms);
  // On a time-out, 0 is returned and the socket stays open.
  if (wait.count == 0) return 0;
  if (wait.count < 0) {
    write_error = VESK_NET_ERROR_UNKNOWN;
    close();
    return -1;
  }
  if (wait.failed) {
    write_error = VESK_NET_ERROR_RESET;
    close();
    return -1;
  }
  // Not ready and not flagged is treated as nothing written.
  if (!wait.ready) return 0;
  // A single attempt: TLS may still return 0 when it needs to read first.
  return nonblocking_write(data, size);
}
