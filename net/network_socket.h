// The network library's only door to the operating system's socket calls, and the
// library's negative network error codes with their texts.
// Layer: net (POSIX sockets). Wrappers hold nothing but a descriptor and may be used from
// any thread; the open-socket count is atomic because the GUI thread's sockets and the
// soundpack updater's downloads both open and close descriptors.
#pragma once

#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>

// Network error codes: all negative. Every other value has the text "unknown error".
enum : int {
  VESK_NET_ERROR_UNKNOWN = -1,
  VESK_NET_NO_ERROR = -2,
  VESK_NET_ERROR_UNINITIALIZED = -10,
  VESK_NET_ERROR_BAD_ARGUMENT = -11,
  VESK_NET_ERROR_FAULT = -12,
  VESK_NET_ERROR_NO_DESCRIPTORS = -13,
  VESK_NET_ERROR_NO_MEMORY = -14,
  VESK_NET_ERROR_TOO_BIG = -15,
  VESK_NET_ERROR_ADDRESS_IN_USE = -16,
  VESK_NET_ERROR_BROKEN_PIPE = -20,
  VESK_NET_ERROR_RESET = -21,
  VESK_NET_ERROR_HOST_DOWN = -22,
  VESK_NET_ERROR_HOST_UNREACHABLE = -23,
  VESK_NET_ERROR_NETWORK_DOWN = -24,
  VESK_NET_ERROR_NETWORK_UNREACHABLE = -25,
  VESK_NET_ERROR_NETWORK_RESET = -26,
  VESK_NET_ERROR_WOULD_BLOCK = -30,
  VESK_NET_ERROR_IN_PROGRESS = -31,
  VESK_NET_ERROR_INTERRUPTED = -32,
  VESK_NET_ERROR_REFUSED = -40,
  VESK_NET_ERROR_TIMEOUT = -41,
  VESK_NET_ERROR_ALREADY = -42,
  VESK_NET_ERROR_IS_CONNECTED = -43,
  VESK_NET_ERROR_NOT_CONNECTED = -44,
};

// The code of the calling thread's current errno (read afresh on every call).
int vesk_network_error_from_errno();
// The code of a given errno value: 0 is -2, unmapped values and values of 116 and above -1.
int vesk_network_error_from_errno_value(int errno_value);
// Constant text, never null.
const char* vesk_network_error_text(int code);
// True for no error, would block, in progress and interrupted.
bool vesk_network_error_is_transient(int code);
// Where a platform would start its socket subsystem; nothing to do here.
void vesk_network_init();
// select(); a count >= 0 unchanged, a failure as its code.
int vesk_network_select(int highest_plus_one, fd_set* read_set, fd_set* write_set,
                        fd_set* error_set, timeval* timeout);
// Whether select() can take the descriptor: FD_SET beyond FD_SETSIZE would overflow the set.
inline bool vesk_network_fd_selectable(int fd) { return fd >= 0 && fd < FD_SETSIZE; }

// Descriptors obtained through open/accept minus those closed through close.
extern std::atomic<int> vesk_network_open_socket_count;

// Operations return 0/true or a byte count on success and a network error code on failure.
// Only close and shutdown test for a missing descriptor; others on -1 give -11.
class vesk_network_socket {
public:
  int fd = -1;

  bool open(int family, int type, int protocol);
  int connect(const sockaddr* address, socklen_t length);
  // Accepts on the listening wrapper into out; 1 on success.
  static int accept(vesk_network_socket& listening, vesk_network_socket& out, sockaddr* address,
                    socklen_t* length);
  int read(void* buffer, int size);
  int write(const void* data, int size);
  void close();
  void shutdown();
  bool set_nodelay();
  bool set_reuseaddr();
  bool bind(const sockaddr* address, socklen_t length);
  bool listen();  // backlog 3
  bool set_blocking();
  bool set_nonblocking();
};
