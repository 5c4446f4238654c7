// The base of every socket that the main-loop pass serves, and the process-wide socket
// list with its read pass, the write polling, delayed close and deferred destruction.
// Layer: net (foundation, POSIX sockets, OpenSSL).
// Thread: the world list, the destruct chain, the descriptor sets and every socket on the
// list belong to the thread that runs the main-loop pass (the GUI thread); nothing here
// locks. Diagnostics: module 51.
//
// A socket puts itself on the world list when constructed. Nothing outside the library
// deletes one: an owner sets a close time, and the read pass deletes the socket once the
// loop time reaches it (or queues it on the destruct chain while its reference count is 1
// or more, for the write pass to delete later).
#pragma once

#include <netinet/in.h>
#include <sys/select.h>

#include <cstdint>

#include "net/network_socket.h"

typedef struct ssl_st SSL;
class vesk_server_socket_writeable;

// The loop time in whole seconds, read at the start of each main-loop pass.
extern int64_t vesk_server_main_loop_time;

class vesk_server_socket {
public:
  enum : int {
    flag_listening = 0x01,
    flag_connection = 0x10,
  };
  static constexpr int socket_limit = 400;  // process-wide limit for accepted connections

  explicit vesk_server_socket(int flags);
  virtual const char* get_name() = 0;       // display name for debug lines
  virtual const char* get_type_name() = 0;  // kind text for debug lines
  // Frees the TLS object and closes the descriptor. Deleting a socket other than through
  // the library's passes is reported but completes.
  virtual ~vesk_server_socket();
  // The descriptor is readable, or the TLS object holds bytes not yet read (decrypted, or
  // records it read ahead).
  virtual void read_fd() = 0;

  vesk_server_socket(const vesk_server_socket&) = delete;
  vesk_server_socket& operator=(const vesk_server_socket&) = delete;

  // Copies at most 19 characters; null gives an empty text.
  void set_ip_text(const char* text);

  static void add_to_world(vesk_server_socket* socket);
  // The read pass: destroys sockets whose close time has come, polls the others with a
  // zero time-out and calls read_fd of every readable one (and of every socket whose TLS
  // object holds bytes not yet read, closing or not).
  static void read_sockets();
  // The polling half of the write pass: puts every connection socket with a descriptor,
  // closing ones included so their output drains, into the write and error sets and polls
  // them with a zero time-out. The count, or -1 after a logged failure.
  static int select_for_writing();
  // The write pass: one write_fd per writable connection socket (a socket in the error set
  // fails with "write select exception"), then the destruct chain.
  static void write_sockets();
  // Every connection socket in list order: connect progress while attempting connection
  // (and the handshake deadline while TLS connecting), else process_input.
  static void process_all_input();
  static void per_second_update_all();
  // After select_for_writing: -1 when the socket's descriptor is in the error set, 1 when
  // it is writable, 0 otherwise.
  static int write_ready(const vesk_server_socket* socket);
  // select() with a zero time-out, repeated while interrupted; a count below 1 returns 0
  // without a call. The count, or -1 after a logged failure.
  static int select_sockets(int highest_plus_one, fd_set* read_set, fd_set* write_set,
                            fd_set* error_set);

  static void destroy_socket(vesk_server_socket* socket);
  static void destroy_socket_already_removed(vesk_server_socket* socket);
  static void run_destruct_chain();
  static void decrement_reference_count(vesk_server_socket* socket);
  static bool is_on_destruct_chain(const vesk_server_socket* socket);
  // Closes every listed descriptor and empties the list without deleting any socket.
  static void close_all_sockets();
  // Accepts one pending connection on a listening socket into a new socket's descriptor.
  static bool accept_connection(vesk_server_socket* listening, vesk_server_socket* connection);

  // "SOCKET_DEBUG - " lines, only while a debug switch is on; "SOCKET_ERROR - " always.
  static void socket_debug(vesk_server_socket* socket, const char* text);
  static void socket_error(vesk_server_socket* socket, const char* text);

  static vesk_server_socket* first_listening();
  static vesk_server_socket* next_listening(vesk_server_socket* after);
  static vesk_server_socket* as_listening(vesk_server_socket* socket);
  // Connection sockets (flag 0x10, of the class in net/server_socket_writeable.h).
  static vesk_server_socket_writeable* first_writeable();
  static vesk_server_socket_writeable* next_writeable(vesk_server_socket* after);
  static vesk_server_socket_writeable* as_writeable(vesk_server_socket* socket);
  static vesk_server_socket_writeable* find_writeable_by_descriptor(int fd);

  vesk_server_socket* next = nullptr;  // world list or destruct chain
  int flags;
  char ip_text[20] = {};
  int64_t close_time = 0;  // 0: no close pending; else the loop time of destruction
  int port = 0;
  vesk_network_socket descriptor;
  sockaddr_in peer_address = {};
  int reference_count = 0;
  int32_t connect_deadline = 0;
  SSL* tls = nullptr;
  // Set once the descriptor was found beyond what select() can take (logged once).
  bool select_refused = false;
};

extern vesk_server_socket* vesk_server_socket_world;
extern vesk_server_socket* vesk_server_socket_destruct_chain;
extern int vesk_server_socket_destruct_flag;
extern int vesk_server_socket_debug_switches[2];
