// One pooled block of outgoing bytes on its way to a socket.
// Layer: net (foundation, POSIX sockets, OpenSSL). The buffer pool is used by the thread
// that runs the main-loop pass only and takes no lock. Diagnostics: module 51.
#pragma once

#include <cstdint>

#include "net/data_queue.h"
#include "net/network_socket.h"

typedef struct ssl_st SSL;

struct vesk_socket_buffer {
  static constexpr int data_area = 16000;
  static constexpr int max_fill = 15996;

  vesk_socket_buffer* next;
  int16_t length;   // bytes filled, at most max_fill
  int16_t written;  // bytes already handed to the socket, 0..length
  char data[data_area + 1];  // a zero byte always follows the data area

  // From the pool, cleared: next none, length and written 0.
  static vesk_socket_buffer* allocate();
  static void release(vesk_socket_buffer* buffer);
  // Releases a chain linked through next and clears its head; null is ignored.
  static void release_chain(vesk_socket_buffer** head);

  // Moves up to max_fill - length bytes from the queue behind the data; the count moved.
  int fill_from_queue(vesk_socket_data_queue& queue);
  // Writes the unwritten part through TLS or the plain descriptor: 0 all written, 1 the rest
  // must be tried again later, -1 the connection is broken.
  int try_write(SSL* tls, vesk_network_socket& socket);
};
static_assert(sizeof(vesk_socket_buffer) == 16016, "pooled buffer record size");
