/*
 * Keeps every server socket on one singly linked world list and runs the polling half of the
 * main-loop pass over it. read_sockets destroys sockets whose close time has come, selects the
 * rest with a zero time-out and calls read_fd on each readable one. select_for_writing fills the
 * write and error sets that write_ready later answers from. Deletion goes through
 * destroy_socket_already_removed: it frees an unreferenced socket at once, and otherwise reuses
 * its next link to push it onto the destruct chain that run_destruct_chain empties.
 */
#include "net/server_socket.h"

#include <openssl/ssl.h>

#include <cstdio>
#include <cstring>

#include "foundation/fixed_string.h"
#include "foundation/log.h"

int64_t vesk_server_main_loop_time = 0;
vesk_server_socket* vesk_server_socket_world = nullptr;
vesk_server_socket* vesk_server_socket_destruct_chain = nullptr;
int vesk_server_socket_destruct_flag = 0;
int vesk_server_socket_debug_switches[2] = {0, 0};

namespace {
// The two passes share these sets, and both refill error_set. A pass must read its results before
// the other pass runs again.
fd_set read_set, write_set, error_set;

void log_line(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_SOCKETS); }

// Deletes a socket as the library's own act.
void library_delete(vesk_server_socket* socket) {
  // The flag tells the destructor that the library is doing the delete; without it the destructor
  // logs a critical out-of-lock line. It is reset afterwards so any other delete is still
  // reported.
  vesk_server_socket_destruct_flag = 1;
  delete socket;
  vesk_server_socket_destruct_flag = 0;
}

// Whether select() can take the socket's descriptor; a refusal is logged once per socket.
bool pollable(vesk_server_socket* socket, const char* pass) {
  int fd = socket->descriptor.fd;
  if (vesk_network_fd_selectable(fd)) return true;
  // select_refused limits the error line to once per socket, while the socket is still skipped on
  // every pass.
  if (!socket->select_refused) {
    socket->select_refused = true;
    char text[200];
    snprintf(text, sizeof text,
             "Error in vesk_server_socket::%s(), descriptor %d is not below FD_SETSIZE %d, "
             "socket cannot be polled.",
             pass, fd, FD_SETSIZE);
    vesk_server_socket::socket_error(socket, text);
  }
  return false;
}

// Builds the kind, then, for a non-null socket, its %p address, 'name/type' and [ip:port], then
// the text. A null socket gives only kind and text, which add_to_world relies on.
void describe(vesk_fixed_string& line, const char* kind, vesk_server_socket* socket,
              const char* text) {
  line.append(kind);
  if (socket) {
    char part[200];
    snprintf(part, sizeof part, "(%p) '", static_cast<void*>(socket));
    line.append(part);
    line.append(socket->get_name());
    line.append('/');
    line.append(socket->get_type_name());
    snprintf(part, sizeof part, "' [%s:%d] ", socket->ip_text, socket->port);
    line.append(part);
  }
  line.append(text);
}

vesk_server_socket* first_with_flag(vesk_server_socket* from, int flag) {
  while (from && !(from->flags & flag)) from = from->next;
  return from;
}
}  // namespace

vesk_server_socket::vesk_server_socket(int flags) : flags(flags) { add_to_world(this); }

vesk_server_socket::~vesk_server_socket() {
  if (tls) SSL_free(tls);
  tls = nullptr;
  if (!vesk_server_socket_destruct_flag)
    log_line("CRITICAL ERROR - SOCKET DESTRUCT OUT OF LOCK.", VESK_LOG_ERROR);
  descriptor.close();
}

void vesk_server_socket::set_ip_text(const char* text) {
  ip_text[0] = '\0';
  if (text) {
    strncpy(ip_text, text, sizeof ip_text - 1);
    ip_text[sizeof ip_text - 1] = '\0';
  }
}

void vesk_server_socket::add_to_world(vesk_server_socket* socket) {
  socket->next = vesk_server_socket_world;
  vesk_server_socket_world = socket;
  // Called from the constructor, before the subclass exists: its names cannot be asked.
  char text[100];
  snprintf(text, sizeof text, "(%p) vesk_server_socket::add_to_world()", static_cast<void*>(socket));
  socket_debug(nullptr, text);
}

void vesk_server_socket::read_sockets() {
  FD_ZERO(&read_set);
  FD_ZERO(&error_set);
  int highest = -1;
  // Walking through the address of each next field lets a due socket be unlinked in place. link
  // stays on the predecessor's field, so the loop goes on with the socket that followed.
  vesk_server_socket** link = &vesk_server_socket_world;
  while (*link) {
    vesk_server_socket* socket = *link;
    // 0 means no close is pending. Any other value at or below the loop time makes the socket due:
    // a close time of 500 is destroyed by the first pass whose loop time is 500 or more.
    if (socket->close_time != 0 && vesk_server_main_loop_time >= socket->close_time) {
      socket_debug(socket, "vesk_server_socket::read_sockets() - closing timer 0.");
      *link = socket->next;
      socket->next = nullptr;
      destroy_socket_already_removed(socket);
      continue;
    }
    // Closing sockets stay out of the read set. They are read below only through TLS bytes already
    // pending.
    if (socket->close_time == 0 && socket->descriptor.fd != -1 && pollable(socket, "read_sockets")) {
      FD_SET(socket->descriptor.fd, &read_set);
      FD_SET(socket->descriptor.fd, &error_set);
      if (socket->descriptor.fd > highest) highest = socket->descriptor.fd;
    }
    link = &socket->next;
  }

  // With no polled descriptor, highest stays -1 and select_sockets returns 0 without a call. On
  // failure the pass returns here, so pending TLS bytes also wait for the next pass.
  if (select_sockets(highest + 1, &read_set, nullptr, &error_set) < 0) {
    log_line("Error in read_sockets(), select call failed.", VESK_LOG_ERROR);
    return;
  }

  for (vesk_server_socket* socket = vesk_server_socket_world; socket; socket = socket->next) {
    int fd = socket->descriptor.fd;
    if (fd == -1) continue;
    // Bytes held inside the TLS object do not show in select(), so they are checked first and
    // delivered even to a closing socket whose descriptor is not ready.
    if (socket->tls && SSL_has_pending(socket->tls)) {
      socket->read_fd();
    } else if (socket->close_time == 0 && vesk_network_fd_selectable(fd) &&
               FD_ISSET(fd, &read_set) && !FD_ISSET(fd, &error_set)) {
      socket->read_fd();
    }
  }
}

int vesk_server_socket::select_for_writing() {
  // Only connection sockets enter the write set; listening sockets never do.
  FD_ZERO(&write_set);
  FD_ZERO(&error_set);
  int highest = -1;
  for (vesk_server_socket* socket = vesk_server_socket_world; socket; socket = socket->next) {
    if (!(socket->flags & flag_connection) || socket->descriptor.fd == -1) continue;
    if (!pollable(socket, "write_sockets")) continue;
    FD_SET(socket->descriptor.fd, &write_set);
    FD_SET(socket->descriptor.fd, &error_set);
    if (socket->descriptor.fd > highest) highest = socket->descriptor.fd;
  }
  int count = select_sockets(highest + 1, nullptr, &write_set, &error_set);
  if (count < 0) log_line("Error in write_sockets(), select call failed.", VESK_LOG_ERROR);
  return count;
}

// The answer is valid only between select_for_writing and the next read_sockets, which clears
// error_set. An error flag wins over writability.
int vesk_server_socket::write_ready(const vesk_server_socket* socket) {
  int fd = socket->descriptor.fd;
  if (!vesk_network_fd_selectable(fd)) return 0;
  if (FD_ISSET(fd, &error_set)) return -1;
  return FD_ISSET(fd, &write_set) ? 1 : 0;
}

int vesk_server_socket::select_sockets(int highest_plus_one, fd_set* reads, fd_set* writes,
                                       fd_set* errors) {
  if (highest_plus_one < 1) return 0;
  for (;;) {
    timeval zero = {0, 0};
    int result = vesk_network_select(highest_plus_one, reads, writes, errors, &zero);
    if (result >= 0) return result;
    if (result == VESK_NET_ERROR_INTERRUPTED) continue;
    vesk_fixed_string text("Error in select: ");
    text.append(vesk_network_error_text(result));
    log_line(text.text(), VESK_LOG_ERROR);
    return -1;
  }
}

void vesk_server_socket::destroy_socket(vesk_server_socket* socket) {
  socket_debug(socket, "vesk_server_socket::destroy_socket()");
  // Finds the link that points at the socket so it can be cut out. A socket not on the world list,
  // such as one already on the destruct chain, is only logged and left alone.
  vesk_server_socket** link = &vesk_server_socket_world;
  while (*link && *link != socket) link = &(*link)->next;
  if (!*link) {
    log_line("Error in vesk_server_socket::destroy_socket(), temp==NULL?", VESK_LOG_ERROR);
    return;
  }
  *link = socket->next;
  socket->next = nullptr;
  destroy_socket_already_removed(socket);
}

void vesk_server_socket::destroy_socket_already_removed(vesk_server_socket* socket) {
  // A count below 1 (0, or an unbalanced negative) means nobody holds the socket, so it is deleted
  // now. Otherwise its next field is reused to push it onto the destruct chain.
  if (socket->reference_count < 1) {
    socket_debug(socket, "vesk_server_socket::destroy_socket_already_removed() - immediate destruct.");
    library_delete(socket);
    return;
  }
  socket_debug(socket, "vesk_server_socket::destroy_socket_already_removed() - queueing destruct.");
  socket->next = vesk_server_socket_destruct_chain;
  vesk_server_socket_destruct_chain = socket;
}

void vesk_server_socket::run_destruct_chain() {
  vesk_server_socket** link = &vesk_server_socket_destruct_chain;
  while (*link) {
    vesk_server_socket* socket = *link;
    // Referenced sockets stay queued and the walk steps past them. Each write pass ends with this
    // walk, so they are retried every pass.
    if (socket->reference_count >= 1) {
      socket_debug(socket, "vesk_server_socket::run_destruct_chain(), doing nothing.");
      link = &socket->next;
      continue;
    }
    socket_debug(socket, "vesk_server_socket::run_destruct_chain(), final destruct.");
    if (socket->reference_count < 0) {
      vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_SOCKETS,
                        "Error in vesk_server_socket::run_destruct_chain(), got ref count of %d.",
                        socket->reference_count);
    }
    *link = socket->next;
    library_delete(socket);
  }
}

void vesk_server_socket::decrement_reference_count(vesk_server_socket* socket) {
  // Only counts down. A socket that reaches 0 is freed by the next run_destruct_chain, not here.
  if (--socket->reference_count < 0) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_SOCKETS,
                      "Error in vesk_server_socket::decrement_reference_count(), got ref count of "
                      "%d.", socket->reference_count);
  }
}

bool vesk_server_socket::is_on_destruct_chain(const vesk_server_socket* socket) {
  for (vesk_server_socket* s = vesk_server_socket_destruct_chain; s; s = s->next)
    if (s == socket) return true;
  return false;
}

void vesk_server_socket::close_all_sockets() {
  // Each socket is unlinked and its descriptor closed, but none is deleted here, so every object
  // stays allocated.
  while (vesk_server_socket_world) {
    vesk_server_socket* socket = vesk_server_socket_world;
    vesk_server_socket_world = socket->next;
    socket->next = nullptr;
    socket->descriptor.close();
  }
}

bool vesk_server_socket::accept_connection(vesk_server_socket* listening,
                                           vesk_server_socket* connection) {
  socklen_t length = sizeof connection->peer_address;
  int result = vesk_network_socket::accept(listening->descriptor, connection->descriptor,
                                           reinterpret_cast<sockaddr*>(&connection->peer_address),
                                           &length);
  if (result != 1) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_SOCKETS,
                      "Socket accept failure on socket %s: %s.", listening->ip_text,
                      vesk_network_error_text(result));
    return false;
  }
  if (!connection->descriptor.set_nonblocking())
    log_line("Warning, unable to set nonblock on accepted socket.", VESK_LOG_ERROR);

  const unsigned char* address =
      reinterpret_cast<const unsigned char*>(&connection->peer_address.sin_addr.s_addr);
  snprintf(connection->ip_text, sizeof connection->ip_text, "%d.%d.%d.%d", address[0],
           address[1], address[2], address[3]);

  int count = vesk_network_open_socket_count.load();
  int fd = connection->descriptor.fd;
  // With socket_limit 400: a count of 401 or more refuses the connection. Above 300, a notice is
  // logged. Otherwise a descriptor above 450 logs a notice.
  if (count > socket_limit) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_SOCKETS,
                      "Socket limit of %d exceeded! Address: [%s]", socket_limit,
                      connection->ip_text);
    // Only the descriptor is closed; the connection object stays with the caller.
    connection->descriptor.close();
    return false;
  }
  // A descriptor that select() cannot take would never be polled, so the connection is closed at
  // once rather than left silent.
  if (!vesk_network_fd_selectable(fd)) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_SOCKETS,
                      "Error in vesk_server_socket::accept_connection(), descriptor %d is not "
                      "below FD_SETSIZE %d, connection from [%s] refused.", fd, FD_SETSIZE,
                      connection->ip_text);
    connection->descriptor.close();
    return false;
  }
  if (count > socket_limit * 3 / 4) {
    vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_SOCKETS,
                      "Warning - opened socket %d, max limit %d.", count, socket_limit);
  } else if (fd > socket_limit + 50) {
    vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_SOCKETS,
                      "Warning - opened file descriptor %d, max limit %d.", fd, socket_limit);
  }
  return true;
}

void vesk_server_socket::socket_debug(vesk_server_socket* socket, const char* text) {
  if (!vesk_server_socket_debug_switches[0] && !vesk_server_socket_debug_switches[1]) return;
  vesk_fixed_string line;
  describe(line, "SOCKET_DEBUG - ", socket, text);
  vesk_log_message(line.text(), VESK_LOG_TRACE, VESK_MODULE_SOCKETS);
}

void vesk_server_socket::socket_error(vesk_server_socket* socket, const char* text) {
  vesk_fixed_string line;
  describe(line, "SOCKET_ERROR - ", socket, text);
  vesk_log_message(line.text(), VESK_LOG_ERROR, VESK_MODULE_SOCKETS);
}

vesk_server_socket* vesk_server_socket::first_listening() {
  return first_with_flag(vesk_server_socket_world, flag_listening);
}
vesk_server_socket* vesk_server_socket::next_listening(vesk_server_socket* after) {
  return after ? first_with_flag(after->next, flag_listening) : nullptr;
}
vesk_server_socket* vesk_server_socket::as_listening(vesk_server_socket* socket) {
  return socket && (socket->flags & flag_listening) ? socket : nullptr;
}
