/*
 * Runs the connection-socket half of the main-loop pass and the life of one connection. A state
 * machine moves each socket from not connected, through an outbound connect or an inbound accept
 * and optional TLS handshakes, to connected, and back to not connected on close. read_fd and
 * write_fd, called when select() reports readiness, dispatch on that state; process_all_input
 * checks connects and the handshake deadline on each pass. Closing only sets close_time: a delayed
 * close lets output drain until mark_outqueue_empty brings the time forward, a transport failure
 * closes at once, and the read pass destroys the socket.
 */
#include "net/server_socket_writeable.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "foundation/log.h"
#include "net/ssl_io.h"
#include "net/tls.h"

namespace {

void log_line(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_SOCKETS); }

// Skips to the first socket that carries the connection flag. From there it returns the first
// socket whose dynamic type is vesk_server_socket_writeable, or null at the end of the list.
vesk_server_socket_writeable* writeable_from(vesk_server_socket* socket) {
  while (socket && !(socket->flags & vesk_server_socket::flag_connection)) socket = socket->next;
  for (; socket; socket = socket->next) {
    auto* writeable = dynamic_cast<vesk_server_socket_writeable*>(socket);
    if (writeable) return writeable;
  }
  return nullptr;
}

// The reason of a failed connect, from the socket's pending error.
int pending_socket_error(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  // If getsockopt itself fails, its errno stands in as the reason. 0 means no error is pending and
  // is returned unmapped.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  return error == 0 ? 0 : vesk_network_error_from_errno_value(error);
}

}  // namespace

// The socket list's passes over connection sockets.

vesk_server_socket_writeable* vesk_server_socket::first_writeable() {
  return writeable_from(vesk_server_socket_world);
}
vesk_server_socket_writeable* vesk_server_socket::next_writeable(vesk_server_socket* after) {
  return after ? writeable_from(after->next) : nullptr;
}
vesk_server_socket_writeable* vesk_server_socket::as_writeable(vesk_server_socket* socket) {
  return socket && (socket->flags & flag_connection)
             ? dynamic_cast<vesk_server_socket_writeable*>(socket)
             : nullptr;
}
vesk_server_socket_writeable* vesk_server_socket::find_writeable_by_descriptor(int fd) {
  for (vesk_server_socket_writeable* s = first_writeable(); s; s = next_writeable(s))
    if (s->descriptor.fd == fd) return s;
  return nullptr;
}

// Each socket gets one step per pass. A connect still being attempted is checked, a TLS handshake
// past connect_deadline is failed, and every other state goes to process_input. start_connection
// set the deadline, so the TCP connect and the TLS handshake share one time limit.
void vesk_server_socket::process_all_input() {
  for (vesk_server_socket_writeable* s = first_writeable(); s; s = next_writeable(s)) {
    if (s->state == vesk_server_socket_writeable::state_attempting_connection) {
      s->check_connection();
    } else if (s->state == vesk_server_socket_writeable::state_ssl_connecting &&
               vesk_server_main_loop_time >= s->connect_deadline) {
      socket_debug(s, "vesk_server_socket_writeable::check_connection() - ssl handshake timed out");
      s->start_connection_failed("ssl handshake timed out");
    } else {
      s->process_input();
    }
  }
}

void vesk_server_socket::per_second_update_all() {
  for (vesk_server_socket_writeable* s = first_writeable(); s; s = next_writeable(s))
    s->per_second_update();
}

// When polling fails, run_destruct_chain is skipped as well and waits for a later pass.
void vesk_server_socket::write_sockets() {
  if (select_for_writing() < 0) return;
  for (vesk_server_socket_writeable* s = first_writeable(); s; s = next_writeable(s)) {
    if (s->descriptor.fd == -1) continue;
    // A socket that is to be destroyed by the next read pass has nothing more to say.
    if (s->close_time != 0 && s->close_time <= vesk_server_main_loop_time) continue;
    // write_fd sends at most one buffer, so this loop lets each socket send one buffer per pass.
    int ready = write_ready(s);
    if (ready < 0) s->transport_failed("write select exception");
    else if (ready > 0) s->write_fd();
  }
  // Runs after the writes, so sockets released during them can be freed in the same pass.
  run_destruct_chain();
}

// The connection socket.

vesk_server_socket_writeable::vesk_server_socket_writeable(int port, bool want_tls)
    : vesk_server_socket(flag_connection) {
  // log_ssl_error reports this as the accept port; start_connection later replaces it with the
  // remote port.
  this->port = port;
  // If make_ssl_capable cannot allocate, tls_wanted is still set and start_connection refuses, so
  // the socket cannot fall back to plaintext.
  if (want_tls) make_ssl_capable();
}

vesk_server_socket_writeable::~vesk_server_socket_writeable() {
  // Only the requeued buffers are released here; the base destructor then frees the TLS object and
  // closes the descriptor.
  vesk_socket_buffer::release_chain(&requeued_buffer);
}

const char* vesk_server_socket_writeable::get_state_name() const {
  switch (state) {
    case state_not_connected: return "(not connected)";
    case state_attempting_connection: return "(attempting connection)";
    case state_ssl_connecting: return "(ssl connecting)";
    case state_ssl_accepting: return "(ssl accepting)";
    case state_connected: return "(connected)";
    default: return "(unknown or bogus state)";
  }
}

// The caller's text goes first, when given. A second line carries the OpenSSL error text with the
// peer address, port and code.
void vesk_server_socket_writeable::log_ssl_error(int code, const char* text, int flags) {
  if (text) vesk_log_message(text, flags, VESK_MODULE_TLS);
  char reason[256];
  vesk_ssl_error_text(reason, sizeof reason);
  vesk_log_messagef(flags, VESK_MODULE_TLS, "%s - from ip '%s', accept port %d, err code %d.",
                    reason, ip_text, port, code);
}

void vesk_server_socket_writeable::make_ssl_capable() {
  // Both checks leave the socket untouched: TLS can be switched on only before any connect or
  // accept, and only once.
  if (state != state_not_connected) {
    log_line("Error in vesk_server_socket_writeable::make_ssl_capable(), socket is already "
             "connected.",
             VESK_LOG_ERROR);
    return;
  }
  if (tls) {
    log_line("Error in vesk_server_socket_writeable::make_ssl_capable(), socket already SSL "
             "enabled.",
             VESK_LOG_ERROR);
    return;
  }
  // Set before the allocation, so a failed allocation still marks the link as TLS-only.
  tls_wanted = true;
  ERR_clear_error();
  // Without a process-wide context no object is made, and the failure is logged as an allocation
  // failure.
  tls = vesk_ssl_context ? SSL_new(vesk_ssl_context) : nullptr;
  if (!tls) {
    log_ssl_error(0, "Unable to allocate SSL struct in vesk_server_socket_writeable::make_ssl_capable()!",
                  VESK_LOG_ERROR);
    return;
  }
  // Each read call takes in whatever the socket holds rather than a record's header and
  // then its body, so a pass over many small records costs a few read calls instead of two
  // for every record. What lies beyond a pass's budget waits in the TLS object, and the
  // read pass looks there as well as at the socket.
  SSL_set_read_ahead(tls, 1);
}

void vesk_server_socket_writeable::remove_ssl_capable() {
  if (state != state_not_connected) {
    log_line("Error in vesk_server_socket_writeable::remove_ssl_capable(), socket is already "
             "connected.",
             VESK_LOG_ERROR);
    return;
  }
  if (tls) SSL_free(tls);
  tls = nullptr;
  tls_wanted = false;
}

int vesk_server_socket_writeable::start_connection(const char* address, int port, const char* host) {
  // Reset first, so a failed call leaves the socket not connected and without a stale immediate
  // error.
  state = state_not_connected;
  immediate_connect_error = 0;
  if (port < 1) {
    log_line("Invalid port number passed in to start_connection()", VESK_LOG_ERROR);
    return -1;
  }
  if (tls_wanted && !tls) {
    // The TLS object could not be made: a link meant for TLS never carries plaintext.
    log_line("Error in vesk_server_socket_writeable::start_connection(), TLS was wanted but "
             "there is no TLS object; refusing to connect without it.",
             VESK_LOG_ERROR);
    return -1;
  }
  if (!descriptor.open(AF_INET, SOCK_STREAM, 0)) {
    log_line("Error allocating socket in start_connection()", VESK_LOG_CRITICAL);
    log_line("This is a critical error, please notify coder!", VESK_LOG_CRITICAL);
    return -1;
  }
  // A descriptor that select() cannot take could never report progress, so it is closed and the
  // call returns -1.
  if (!vesk_network_fd_selectable(descriptor.fd)) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_SOCKETS,
                      "Error in vesk_server_socket_writeable::start_connection(), descriptor %d "
                      "is not below FD_SETSIZE %d.", descriptor.fd, FD_SETSIZE);
    descriptor.close();
    return -1;
  }
  set_ip_text(address);
  this->port = port;
  host_name[0] = '\0';
  // An empty host_name goes to the TLS peer check alongside ip_text.
  if (host) snprintf(host_name, sizeof host_name, "%s", host);
  if (!descriptor.set_nonblocking())
    log_line("Warning, unable to set non-blocking flag on new connecting socket.", VESK_LOG_ERROR);
  peer_address = {};
  peer_address.sin_family = AF_INET;
  peer_address.sin_addr.s_addr = inet_addr(address ? address : "");
  peer_address.sin_port = htons(static_cast<uint16_t>(port));
  state = state_attempting_connection;
  // check_connection and process_all_input compare this deadline against the loop time.
  connect_deadline = static_cast<int32_t>(vesk_server_main_loop_time + connect_time_limit);

  int result = descriptor.connect(reinterpret_cast<sockaddr*>(&peer_address), sizeof peer_address);
  // The call returns 1 both for an immediate connect and for one still in progress. It returns 0
  // for a connect that failed at once, and -1 for a setup failure before any attempt.
  if (result == 0 || result == VESK_NET_ERROR_IS_CONNECTED) {
    if (tls) start_ssl_connect();
    else complete_connection();
    socket_debug(this, "vesk_server_socket_writeable::start_connection() - success");
    return 1;
  }
  if (result == VESK_NET_ERROR_ALREADY || vesk_network_error_is_transient(result)) {
    socket_debug(this, "vesk_server_socket_writeable::start_connection() - in progress");
    return 1;
  }
  char text[200];
  snprintf(text, sizeof text, "vesk_server_socket_writeable::start_connection() - %s",
           vesk_network_error_text(result));
  socket_debug(this, text);
  // The failure is stored, not reported. The state stays attempting_connection, so the next
  // process_all_input calls check_connection, which reports it through fail_connection. The caller
  // never gets a failure callback from inside this call.
  immediate_connect_error = result;
  return 0;
}

void vesk_server_socket_writeable::check_connection() {
  // A failure kept from start_connection is reported once and cleared before any system call.
  if (immediate_connect_error) {
    int code = immediate_connect_error;
    immediate_connect_error = 0;
    socket_debug(this, "vesk_server_socket_writeable::check_connection() - failed");
    fail_connection(vesk_network_error_text(code));
    return;
  }
  // A refused or unreachable connect leaves its reason in SO_ERROR.
  int result = pending_socket_error(descriptor.fd);
  // With no pending error, a second connect asks the kernel how far the attempt has come.
  if (result == 0)
    result = descriptor.connect(reinterpret_cast<sockaddr*>(&peer_address), sizeof peer_address);
  // A connect that completed, or failed, is reported as such even when this pass comes
  // after the deadline (a client starved of time by a busy machine): only one still
  // unfinished has timed out.
  if (result == 0 || result == VESK_NET_ERROR_IS_CONNECTED) {
    if (tls) start_ssl_connect();
    else complete_connection();
    return;
  }
  // ALREADY and transient codes mean the connect is still in progress; any other code is final.
  if (result != VESK_NET_ERROR_ALREADY && !vesk_network_error_is_transient(result)) {
    socket_debug(this, "vesk_server_socket_writeable::check_connection() - failed");
    fail_connection(vesk_network_error_text(result));
    return;
  }
  if (vesk_server_main_loop_time >= connect_deadline) {
    socket_debug(this, "vesk_server_socket_writeable::check_connection() - timed out");
    fail_connection("connection start timed out");
  }
}

void vesk_server_socket_writeable::fail_connection(const char* reason) {
  start_connection_failed(reason);
}

void vesk_server_socket_writeable::start_ssl_connect() {
  // Set before any failure path, so that once the handshake finishes, complete_connection sees an
  // outbound connect and calls start_connection_success.
  state = state_ssl_connecting;
  if (!tls) {
    log_line("Error in vesk_server_socket_writeable::start_ssl_connect(), no ssl context?",
             VESK_LOG_ERROR);
    fail_connection("no ssl context?");
    return;
  }
  ERR_clear_error();
  // Resets the object so that one made earlier can serve a fresh handshake.
  SSL_clear(tls);
  if (SSL_set_cipher_list(tls, vesk_ssl_cipher_list()) != 1) {
    log_line("Error in start_ssl_connect, unable to set cipher list?", VESK_LOG_ERROR);
    fail_connection("ssl cipher list failure");
    return;
  }
  if (SSL_set_fd(tls, descriptor.fd) != 1) {
    log_line("Error in vesk_server_socket_writeable::start_ssl_connect(), set_fd failed?",
             VESK_LOG_ERROR);
    // Unlike the cipher-list failure, this path frees the TLS object before failing.
    SSL_free(tls);
    tls = nullptr;
    fail_connection("ssl set fd failed");
    return;
  }
  if (!vesk_ssl_set_peer_check(tls, host_name, ip_text)) {
    fail_connection("ssl peer check setup failed");
    return;
  }
  // No handshake step runs here. ssl_try_connect advances it whenever the read or write pass finds
  // the descriptor ready.
  SSL_set_connect_state(tls);
}

void vesk_server_socket_writeable::ssl_try_connect() {
  vesk_ssl_handshake_result step = vesk_ssl_connect_step(tls);
  switch (step.kind) {
    case vesk_ssl_handshake_kind::done: complete_connection(); return;
    case vesk_ssl_handshake_kind::in_progress: return;
    // Names the checked host, or the IP when no host was given, together with the check's own
    // text.
    case vesk_ssl_handshake_kind::peer_check_failed:
      vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_SOCKETS,
                        "Error in vesk_server_socket_writeable::ssl_try_connect(), peer "
                        "certificate check failed for '%s' (%s): %s.",
                        host_name[0] ? host_name : ip_text, ip_text, step.check);
      ERR_clear_error();
      fail_connection("peer certificate check failed");
      return;
    case vesk_ssl_handshake_kind::peer_closed: fail_connection("controlled close on connect"); return;
    case vesk_ssl_handshake_kind::protocol_failed:
    case vesk_ssl_handshake_kind::failed:
      log_ssl_error(step.ssl_error,
                    "Unexpected ssl close in vesk_server_socket_writeable::ssl_try_connect(), "
                    "bailing.",
                    VESK_LOG_VERBOSE);
      fail_connection("unexpected ssl close");
      return;
  }
}

void vesk_server_socket_writeable::ssl_try_accept() {
  ERR_clear_error();
  int result = SSL_accept(tls);
  // A finished handshake skips complete_connection and reports the accept directly.
  if (result >= 1) {
    state = state_connected;
    report_connection_accepted();
    return;
  }
  int error = SSL_get_error(tls, result);
  // NONE or ZERO_RETURN from an unfinished handshake means the peer went away.
  if (error == SSL_ERROR_NONE || error == SSL_ERROR_ZERO_RETURN) {
    transport_failed(nullptr);
    return;
  }
  if (error == SSL_ERROR_SYSCALL) {
    int code = vesk_network_error_from_errno();
    char reason[200];
    snprintf(reason, sizeof reason, "ssl accept, %s",
             code == VESK_NET_NO_ERROR ? "no data read" : vesk_network_error_text(code));
    transport_failed(reason);
    return;
  }
  if (result < 0) {
    // The handshake needs more bytes or more room; the socket stays in ssl_accepting until the
    // next ready pass.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return;
    unsigned long queued = ERR_peek_error();
    bool from_tls = ERR_GET_LIB(queued) == ERR_LIB_SSL;
    // These cases differ only in their log lines. A plain HTTP request is silent, a wrong version
    // gets a short line, and anything else gets the full OpenSSL text; each one ends the
    // connection below.
    if (error == SSL_ERROR_SSL && from_tls && ERR_GET_REASON(queued) == SSL_R_HTTP_REQUEST) {
      // A web browser knocked on the port: not worth a line.
    } else if (error == SSL_ERROR_SSL && from_tls &&
               ERR_GET_REASON(queued) == SSL_R_WRONG_VERSION_NUMBER) {
      log_line("Error in vesk_server_socket_writeable::ssl_try_accept(), got suspected protocol "
               "version failure.",
               VESK_LOG_VERBOSE);
    } else {
      log_ssl_error(error,
                    "Unknown ssl error in vesk_server_socket_writeable::ssl_try_accept(), "
                    "bailing.  Failure string was:",
                    VESK_LOG_VERBOSE);
    }
  } else {
    // A result of 0 means the peer closed during the handshake.
    log_line("Unexpected ssl close in vesk_server_socket_writeable::ssl_try_accept(), bailing.",
             VESK_LOG_VERBOSE);
  }
  ERR_clear_error();
  transport_failed(nullptr);
}

void vesk_server_socket_writeable::complete_connection() {
  // The previous state picks the callback. An outbound connect, plain or TLS, gets
  // start_connection_success; any other state, such as a plaintext accept, gets
  // report_connection_accepted.
  int old_state = state;
  state = state_connected;
  if (old_state == state_attempting_connection || old_state == state_ssl_connecting)
    start_connection_success();
  else
    report_connection_accepted();
}

void vesk_server_socket_writeable::accept_fd_completed() {
  // A plaintext accepted socket is connected at once. A TLS one prepares the server side and waits
  // in ssl_accepting for the passes to call ssl_try_accept.
  if (!tls) {
    complete_connection();
    return;
  }
  ERR_clear_error();
  SSL_clear(tls);
  if (SSL_set_cipher_list(tls, vesk_ssl_cipher_list()) != 1) {
    log_line("Error in accept_fd_completed, unable to set cipher list?", VESK_LOG_ERROR);
    transport_failed(nullptr);
    return;
  }
  if (SSL_set_fd(tls, descriptor.fd) != 1) {
    log_line("Error in accept_fd_completed, set_fd failed?", VESK_LOG_ERROR);
    SSL_free(tls);
    tls = nullptr;
    transport_failed(nullptr);
    return;
  }
  SSL_set_accept_state(tls);
  state = state_ssl_accepting;
}

void vesk_server_socket_writeable::start_connection_success() {
  log_line("Error in vesk_server_socket_writeable::start_connection_success(), no handler defined.",
           VESK_LOG_ERROR);
}

void vesk_server_socket_writeable::start_connection_failed(const char*) {
  log_line("Error in vesk_server_socket_writeable::start_connection_failed(), no handler defined.",
           VESK_LOG_ERROR);
}

void vesk_server_socket_writeable::report_connection_accepted() {
  socket_debug(this, "vesk_server_socket_writeable::report_connection_accepted()");
}

// The three handshake states take the same steps as in write_fd, because a handshake step may wait
// on either direction.
void vesk_server_socket_writeable::read_fd() {
  switch (state) {
    case state_connected: read_data(); return;
    case state_attempting_connection: check_connection(); return;
    case state_ssl_connecting: ssl_try_connect(); return;
    case state_ssl_accepting: ssl_try_accept(); return;
    default: break;
  }
  // Reached when the socket is not connected. After a delayed close, read_sockets still calls
  // read_fd while the TLS object holds pending bytes.
  if (close_time != 0 && tls) {
    // Decrypted bytes that arrived after the close request: nobody wants them any more.
    // A bounded amount per pass, so a peer that keeps sending cannot hold the pass here.
    char scratch[4096];
    // Each read takes at most 4096 bytes, and the loop stops at the first result that is not data.
    for (int i = 0; i < close_drain_reads_per_pass; ++i)
      if (vesk_ssl_io_read(tls, scratch, sizeof scratch).kind != vesk_ssl_io_kind::data) break;
    ERR_clear_error();
    return;
  }
  vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_SOCKETS,
                    "Error in read_fd(), read on unconnected socket?  Socket state %d.", state);
}

int vesk_server_socket_writeable::read_fd_raw(void* destination, int size) {
  char text[300];
  if (!tls) {
    // Every path returns 0 when no bytes arrive. Callers can tell a failure from no data only by
    // the close that transport_failed starts.
    int count = descriptor.read(destination, size);
    if (count > 0) {
      ++reads;
      bytes_read += count;
      return count;
    }
    // A read of 0 means the peer closed the stream in an orderly way.
    if (count == 0) {
      transport_failed("read fail");
      return 0;
    }
    // A transient code just means no data yet.
    if (vesk_network_error_is_transient(count)) return 0;
    snprintf(text, sizeof text, "%s (ret %d)", vesk_network_error_text(count), count);
    transport_failed(text);
    return 0;
  }

  vesk_ssl_io_result io = vesk_ssl_io_read(tls, destination, size);
  switch (io.kind) {
    case vesk_ssl_io_kind::data:
      ++reads;
      bytes_read += io.count;
      return io.count;
    case vesk_ssl_io_kind::would_block:
      return 0;
    case vesk_ssl_io_kind::peer_closed_notify:
      transport_failed("ssl close on read");
      return 0;
    case vesk_ssl_io_kind::peer_closed_abrupt:
      ERR_clear_error();
      transport_failed("ssl close on read syscall");
      return 0;
    case vesk_ssl_io_kind::failed:
      break;
  }
  if (io.ssl_error == SSL_ERROR_SYSCALL) {
    // During the TLS connect, failures go to fail_connection, so the owner hears of a failed
    // connect rather than a broken transport.
    if (state == state_ssl_connecting) fail_connection("unknown read failure, ssl syscall");
    else transport_failed(vesk_network_error_text(io.net_code));
    return 0;
  }
  if (io.ssl_error == SSL_ERROR_NONE) {
    snprintf(text, sizeof text,
             "Warning - vesk_server_socket_writeable::read_fd_raw() fallthrough, ssl err %d, vesk "
             "err %d.",
             io.ssl_error, io.net_code);
    log_ssl_error(io.ssl_error, text, VESK_LOG_ERROR);
    transport_failed("ssl2 read fail");
    return 0;
  }
  log_ssl_error(io.ssl_error,
                "Unexpected ssl close fail in vesk_server_socket_writeable::read_fd_raw(), bailing.",
                VESK_LOG_VERBOSE);
  if (state == state_ssl_connecting) fail_connection("unknown read failure, ssl other");
  else transport_failed(nullptr);
  return 0;
}

void vesk_server_socket_writeable::read_fd_budgeted(char* destination, int& filled, int size) {
  // filled is an in-out count. Reading stops when it reaches size or when a read brings nothing.
  while (filled < size) {
    int count = read_fd_raw(destination + filled, size - filled);
    if (count < 1) return;
    filled += count;
  }
}

int vesk_server_socket_writeable::read_into_queue(vesk_socket_data_queue& queue, int budget) {
  // One buffer is shared by every socket and used only within this call on the pass thread; its
  // 65536 bytes bound one call.
  static char buffer[65536];
  int room = queue.get_remaining_space();
  // A negative or oversized free space is taken as 65536, and the budget then caps it. For
  // example, space 100000 with budget 8192 reads at most 8192 bytes, and space 2000 with budget
  // 8192 reads at most 2000.
  if (room < 0 || room > static_cast<int>(sizeof buffer)) room = sizeof buffer;
  if (room > budget) room = budget;
  int filled = 0;
  read_fd_budgeted(buffer, filled, room);
  if (filled > 0) queue.put_data(buffer, filled);
  return filled;
}

void vesk_server_socket_writeable::write_fd() {
  // A recorded write failure ends the transport before the state is looked at.
  const char* failure = get_pending_write_error();
  if (failure) {
    transport_failed(failure);
    return;
  }
  // Connect and handshake steps also run on writability, since a nonblocking connect shows
  // completion by becoming writable.
  if (state == state_attempting_connection) {
    check_connection();
    return;
  }
  if (state == state_ssl_connecting) {
    ssl_try_connect();
    return;
  }
  if (state == state_ssl_accepting) {
    ssl_try_accept();
    return;
  }
  // A buffer that was only partly sent goes first, so the output keeps its order.
  vesk_socket_buffer* buffer = requeued_buffer;
  requeued_buffer = nullptr;
  // With nothing left to send, a pending delayed close may now be brought forward.
  if (!buffer) buffer = get_next_outgoing_frame();
  if (!buffer) {
    mark_outqueue_empty();
    return;
  }
  ERR_clear_error();
  switch (buffer->try_write(tls, descriptor)) {
    case -1:
      vesk_socket_buffer::release(buffer);
      transport_failed("write failed");
      return;
    // A result of 1 leaves the buffer unfinished, and it is kept as requeued_buffer for the next
    // write_fd. Any result other than -1 and 1 counts the whole buffer as sent.
    case 1:
      if (requeued_buffer) {
        log_line("Error in vesk_server_socket_writeable::requeue_outgoing_frame(), "
                 "requeued_packet was not null?",
                 VESK_LOG_ERROR);
        vesk_socket_buffer::release_chain(&requeued_buffer);
      }
      requeued_buffer = buffer;
      return;
    default:
      ++buffers_written;
      bytes_written += buffer->length;
      vesk_socket_buffer::release(buffer);
      return;
  }
}

void vesk_server_socket_writeable::mark_outqueue_empty() {
  // Acts only while a delayed close is still in the future. With no close, or one already due,
  // there is nothing to bring forward.
  if (close_time == 0 || close_time <= vesk_server_main_loop_time) return;
  socket_debug(this, "vesk_server_socket_writeable::mark_outqueue_empty()");
  // close_notify is sent only after a finished handshake.
  if (tls && SSL_is_init_finished(tls)) {
    ERR_clear_error();
    int result = SSL_shutdown(tls);
    if (result < 0) {
      int error = SSL_get_error(tls, result);
      // The shutdown cannot go on yet. close_time is left unchanged, so the next write pass that
      // finds the queue empty tries again.
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return;
      if (error == SSL_ERROR_SYSCALL) {
        int code = vesk_network_error_from_errno();
        if (code != VESK_NET_ERROR_BROKEN_PIPE) {
          char text[300];
          snprintf(text, sizeof text,
                   "Ssl syscall error in vesk_server_socket_writeable::mark_outqueue_empty(), "
                   "error string '%s'.",
                   vesk_network_error_text(code));
          log_ssl_error(error, text, VESK_LOG_ERROR);
        }
      } else if (error != SSL_ERROR_SSL && error != SSL_ERROR_ZERO_RETURN) {
        log_ssl_error(error, "Unknown ssl error in vesk_server_socket_writeable::mark_outqueue_empty(), bailing.",
                      VESK_LOG_ERROR);
      }
    }
    ERR_clear_error();
    SSL_clear(tls);
  }
  // Moving the close to now makes write_sockets skip the socket and the next read pass destroy it.
  // For example, a delayed close made at loop time 100 whose queue empties at 102 is destroyed by
  // the first pass at 102 or later, not at its limit.
  close_time = vesk_server_main_loop_time;
}

void vesk_server_socket_writeable::close_delayed(const char* reason) {
  socket_debug(this, "vesk_server_socket_writeable::close_delayed()");
  // close_guard is held for the whole handler, so a close that the handler itself triggers is only
  // logged. transport_failed uses the same guard, so neither kind of close can nest inside the
  // other.
  if (close_guard) {
    socket_debug(this, "vesk_server_socket_writeable::close_delayed() - ignoring recursive close "
                       "notification");
    return;
  }
  close_guard = 1;
  do_delayed_close(reason);
  close_guard = 0;
}

void vesk_server_socket_writeable::transport_failed(const char* reason) {
  char text[400];
  snprintf(text, sizeof text, "vesk_server_socket_writeable::transport_failed() - reason '%s'.",
           reason ? reason : "(null)");
  socket_debug(this, text);
  if (close_guard) {
    socket_debug(this, "vesk_server_socket_writeable::transport_failed() - ignoring recursive "
                       "close notification");
    return;
  }
  close_guard = 1;
  do_transport_failed_close(reason);
  close_guard = 0;
}

void vesk_server_socket_writeable::do_delayed_close() {
  socket_debug(this, "vesk_server_socket_writeable::do_delayed_close()");
  // An earlier pending close is kept, and 0 counts as none. For example, a close_time of now+1
  // stays when the limit would be later.
  int64_t limit = vesk_server_main_loop_time + close_drain_limit;
  if (close_time == 0 || close_time > limit) close_time = limit;
  // In this state read_fd no longer reads data; it only drains TLS bytes that are still pending.
  state = state_not_connected;
}

void vesk_server_socket_writeable::do_transport_failed_close() {
  socket_debug(this, "vesk_server_socket_writeable::do_transport_failed_close()");
  state = state_not_connected;
  // The close is due at once: write_sockets skips the socket from now on, and the next read pass
  // destroys it, or queues it while it is referenced.
  close_time = vesk_server_main_loop_time;
}
