/*
 * Hands out outgoing byte buffers from a shared pool, fills them from a data queue and writes them
 * to a connection through TLS or the plain descriptor. A buffer may take several write calls to
 * send: try_write moves written forward after each partial write, so the next call goes on from
 * there, and the 0/1/-1 result tells the caller whether the buffer is finished, should be tried
 * again later, or the connection has broken.
 */
#include "net/socket_buffer.h"

#include <cstdio>

#include "foundation/log.h"
#include "foundation/pool.h"
#include "net/ssl_io.h"

namespace {
vesk_bulk_pool buffer_pool("vesk_socket_buffer", sizeof(vesk_socket_buffer), 65536);

}  // namespace

vesk_socket_buffer* vesk_socket_buffer::allocate() {
  vesk_socket_buffer* buffer = static_cast<vesk_socket_buffer*>(buffer_pool.take());
  buffer->next = nullptr;
  buffer->length = 0;
  buffer->written = 0;
  // Zeroing the first byte and the byte just past the data area keeps the header's rule that a
  // zero follows the data.
  buffer->data[0] = 0;
  buffer->data[data_area] = 0;
  return buffer;
}

void vesk_socket_buffer::release(vesk_socket_buffer* buffer) { buffer_pool.give_back(buffer); }

// Each buffer is unlinked from head before it is released, so head never points at a buffer that
// has gone back to the pool, and it ends as null.
void vesk_socket_buffer::release_chain(vesk_socket_buffer** head) {
  if (!head) return;
  while (*head) {
    vesk_socket_buffer* buffer = *head;
    *head = buffer->next;
    release(buffer);
  }
}

int vesk_socket_buffer::fill_from_queue(vesk_socket_data_queue& queue) {
  // With length at 15000, at most 996 bytes are moved. A full buffer or an empty queue moves
  // nothing.
  if (queue.is_empty() || length >= max_fill) return 0;
  int moved = queue.read_block(data + length, max_fill - length);
  length = static_cast<int16_t>(length + moved);
  return moved;
}

int vesk_socket_buffer::try_write(SSL* tls, vesk_network_socket& socket) {
  int remaining = length - written;
  if (remaining <= 0) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_SOCKETS,
                      "Error in vesk_socket_buffer::try_write(), data size was zero?  xlen was %d.",
                      length);
    return 0;
  }
  if (tls) {
    vesk_ssl_io_result io = vesk_ssl_io_write(tls, data + written, remaining);
    // A count covering the whole remainder returns 0 without updating written.
    if (io.count >= remaining) return 0;
    if (io.kind == vesk_ssl_io_kind::data) {
      written = static_cast<int16_t>(written + io.count);
      return 1;
    }
    // Only a full socket is retried; a closed or failed TLS link fails the write at once.
    return io.kind == vesk_ssl_io_kind::would_block ? 1 : -1;
  }
  for (int attempt = 1;; ++attempt) {
    int sent = socket.write(data + written, remaining);
    if (sent >= remaining) return 0;
    if (sent >= 0) {
      written = static_cast<int16_t>(written + sent);
      return 1;
    }
    switch (sent) {
      case VESK_NET_ERROR_WOULD_BLOCK:
        return 1;
      case VESK_NET_ERROR_INTERRUPTED:
        // Interrupted writes are retried at once; the fifth interrupted attempt in a row gives up
        // with -1.
        if (attempt >= 5) return -1;
        continue;
      case VESK_NET_ERROR_TIMEOUT:
      case VESK_NET_ERROR_RESET:
      case VESK_NET_ERROR_BROKEN_PIPE:
        return -1;
      default:
        vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_SOCKETS,
                          "Error in vesk_socket_buffer::try_write(), write failed with "
                          "vesk_network_socket error code %d.", sent);
        return -1;
    }
  }
}
