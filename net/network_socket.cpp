/*
 * Wraps the POSIX socket calls for the network library and turns errno into the library's negative
 * error codes and their texts. Each vesk_network_socket member works on its fd and returns either
 * a success value or the code of errno read just after the failing call, so a caller tests the
 * sign or the bool. open and accept raise the shared atomic open-socket count and close lowers it,
 * so the count follows each descriptor from creation to close. Options, bind and listen report
 * only success or failure, and the two mode setters also log their failure.
 */
#include "net/network_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/log.h"

// Raised by open and by a successful accept, and lowered by close only when the wrapper still held
// a descriptor; atomic, so counts from different threads are not lost.
std::atomic<int> vesk_network_open_socket_count{0};

// EAGAIN is tested before the range check, so it maps to would block whatever its value; any value
// outside 0..115 is unknown without reaching the switch. 0 maps to -2 rather than 0, so every
// result is one of the negative codes.
int vesk_network_error_from_errno_value(int e) {
  if (e == EAGAIN) return VESK_NET_ERROR_WOULD_BLOCK;
  if (e < 0 || e >= 116) return VESK_NET_ERROR_UNKNOWN;
  switch (e) {
    case 0: return VESK_NET_NO_ERROR;
    case EBADF: case EINVAL: case EBADFD: case ENOTSOCK: return VESK_NET_ERROR_BAD_ARGUMENT;
    case EFAULT: return VESK_NET_ERROR_FAULT;
    case ENFILE: case EMFILE: return VESK_NET_ERROR_NO_DESCRIPTORS;
    case ENOMEM: case ENOBUFS: return VESK_NET_ERROR_NO_MEMORY;
    case EMSGSIZE: return VESK_NET_ERROR_TOO_BIG;
    case EADDRINUSE: return VESK_NET_ERROR_ADDRESS_IN_USE;
    case EPIPE: case ESHUTDOWN: return VESK_NET_ERROR_BROKEN_PIPE;
    case ECONNABORTED: case ECONNRESET: return VESK_NET_ERROR_RESET;
    case EHOSTDOWN: return VESK_NET_ERROR_HOST_DOWN;
    case EHOSTUNREACH: return VESK_NET_ERROR_HOST_UNREACHABLE;
    case ENETDOWN: return VESK_NET_ERROR_NETWORK_DOWN;
    case ENETUNREACH: return VESK_NET_ERROR_NETWORK_UNREACHABLE;
    case ENETRESET: return VESK_NET_ERROR_NETWORK_RESET;
    // Mapped like EAGAIN, so vesk_network_error_is_transient also counts it as transient.
    case ERESTART: return VESK_NET_ERROR_WOULD_BLOCK;
    case EINPROGRESS: return VESK_NET_ERROR_IN_PROGRESS;
    case EINTR: return VESK_NET_ERROR_INTERRUPTED;
    case ECONNREFUSED: return VESK_NET_ERROR_REFUSED;
    case ETIMEDOUT: return VESK_NET_ERROR_TIMEOUT;
    case EALREADY: return VESK_NET_ERROR_ALREADY;
    case EISCONN: return VESK_NET_ERROR_IS_CONNECTED;
    case ENOTCONN: return VESK_NET_ERROR_NOT_CONNECTED;
    default: return VESK_NET_ERROR_UNKNOWN;
  }
}

// errno must be read right after the failing call, since a later library call can overwrite it.
int vesk_network_error_from_errno() { return vesk_network_error_from_errno_value(errno); }

const char* vesk_network_error_text(int code) {
  switch (code) {
    case VESK_NET_NO_ERROR: return "no error";
    case VESK_NET_ERROR_UNINITIALIZED: return "network socket subsystem uninitialized";
    case VESK_NET_ERROR_BAD_ARGUMENT: return "bad function argument";
    case VESK_NET_ERROR_FAULT: return "address/segmentation fault";
    case VESK_NET_ERROR_NO_DESCRIPTORS: return "out of file descriptors";
    case VESK_NET_ERROR_NO_MEMORY: return "oom or buffer space";
    case VESK_NET_ERROR_TOO_BIG: return "data too big for operation";
    case VESK_NET_ERROR_ADDRESS_IN_USE: return "address in use";
    case VESK_NET_ERROR_BROKEN_PIPE: return "broken network pipe";
    case VESK_NET_ERROR_RESET: return "connection aborted/reset";
    case VESK_NET_ERROR_HOST_DOWN: return "remote host down";
    case VESK_NET_ERROR_HOST_UNREACHABLE: return "remote host unreachable";
    case VESK_NET_ERROR_NETWORK_DOWN: return "network down";
    case VESK_NET_ERROR_NETWORK_UNREACHABLE: return "network unreachable";
    case VESK_NET_ERROR_NETWORK_RESET: return "network was reset";
    case VESK_NET_ERROR_WOULD_BLOCK: return "would block";
    case VESK_NET_ERROR_IN_PROGRESS: return "in progress";
    case VESK_NET_ERROR_INTERRUPTED: return "interrupted";
    case VESK_NET_ERROR_REFUSED: return "connection refused";
    case VESK_NET_ERROR_TIMEOUT: return "timeout";
    case VESK_NET_ERROR_ALREADY: return "already done";
    case VESK_NET_ERROR_IS_CONNECTED: return "already is connected";
    case VESK_NET_ERROR_NOT_CONNECTED: return "is not connected";
    default: return "unknown error";
  }
}

// Every other code, unknown included, gives false.
bool vesk_network_error_is_transient(int code) {
  return code == VESK_NET_NO_ERROR || code == VESK_NET_ERROR_WOULD_BLOCK ||
         code == VESK_NET_ERROR_IN_PROGRESS || code == VESK_NET_ERROR_INTERRUPTED;
}

void vesk_network_init() {}

int vesk_network_select(int highest_plus_one, fd_set* read_set, fd_set* write_set,
                        fd_set* error_set, timeval* timeout) {
  // select gives the count of ready descriptors, 0 on timeout, or -1 with errno; only -1 is
  // converted, so a timeout stays 0 and apart from the negative codes.
  int result = select(highest_plus_one, read_set, write_set, error_set, timeout);
  return result >= 0 ? result : vesk_network_error_from_errno();
}

// On failure fd is forced to -1 and the count is left alone, so a later close does nothing for
// this wrapper.
bool vesk_network_socket::open(int family, int type, int protocol) {
  fd = socket(family, type, protocol);
  if (fd < 0) {
    fd = -1;
    return false;
  }
  ++vesk_network_open_socket_count;
  return true;
}

int vesk_network_socket::connect(const sockaddr* address, socklen_t length) {
  // On a nonblocking socket a connect still under way gives the in-progress code (-31), which
  // counts as transient, rather than 0.
  return ::connect(fd, address, length) == 0 ? 0 : vesk_network_error_from_errno();
}

int vesk_network_socket::accept(vesk_network_socket& listening, vesk_network_socket& out,
                                sockaddr* address, socklen_t* length) {
  // The new descriptor goes into out and is counted on its own; listening keeps its descriptor and
  // goes on accepting.
  int accepted = ::accept(listening.fd, address, length);
  if (accepted < 0) return vesk_network_error_from_errno();
  out.fd = accepted;
  ++vesk_network_open_socket_count;
  return 1;
}

int vesk_network_socket::read(void* buffer, int size) {
  // A negative size is clamped to 0 so it never becomes a huge size_t; a result of 0 on a stream
  // socket is the peer's orderly close, not an error.
  ssize_t result = ::read(fd, buffer, size < 0 ? 0 : static_cast<size_t>(size));
  return result >= 0 ? static_cast<int>(result) : vesk_network_error_from_errno();
}

int vesk_network_socket::write(const void* data, int size) {
  // Same clamping as read; a count below size leaves the rest of the data unwritten.
  ssize_t result = ::write(fd, data, size < 0 ? 0 : static_cast<size_t>(size));
  return result >= 0 ? static_cast<int>(result) : vesk_network_error_from_errno();
}

void vesk_network_socket::close() {
  // After the first close fd is -1, so the count is lowered once per descriptor; the result of
  // ::close is ignored and fd is cleared either way.
  if (fd == -1) return;
  ::close(fd);
  --vesk_network_open_socket_count;
  fd = -1;
}

void vesk_network_socket::shutdown() {
  // Ends both directions but keeps the descriptor open and counted; close is still needed.
  if (fd != -1) ::shutdown(fd, SHUT_RDWR);
}

bool vesk_network_socket::set_nodelay() {
  int on = 1;
  // Turns off Nagle's algorithm so small writes go out at once instead of being held back to
  // merge.
  return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool vesk_network_socket::set_reuseaddr() {
  int on = 1;
  // Lets bind take an address still held by an earlier connection in TIME_WAIT; it has effect only
  // when set before bind.
  return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool vesk_network_socket::bind(const sockaddr* address, socklen_t length) {
  return ::bind(fd, address, length) == 0;
}

bool vesk_network_socket::listen() { return ::listen(fd, 3) == 0; }

bool vesk_network_socket::set_blocking() {
  // Reads the current flags so only O_NONBLOCK changes.
  int flags = fcntl(fd, F_GETFL, 0);
  if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    vesk_log_message("Error in vesk_network_socket::set_blocking(), setting blocking mode failed.",
                     VESK_LOG_ERROR, VESK_MODULE_PACKETS);
    return false;
  }
  return true;
}

bool vesk_network_socket::set_nonblocking() {
  // Afterwards read, write and connect return the would-block or in-progress codes instead of
  // waiting.
  int flags = fcntl(fd, F_GETFL, 0);
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) {
    vesk_log_message(
        "Error in vesk_network_socket::set_nonblocking(), setting nonblocking mode failed.",
        VESK_LOG_ERROR, VESK_MODULE_PACKETS);
    return false;
  }
  return true;
}
