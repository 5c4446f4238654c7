// The wire format of the packet link: the framer turns outgoing packets into frames and the
// unframer takes received frames apart into packets again.
// Layer: net (foundation, zlib). Framer and unframer belong to their link and the GUI
// thread; nothing here locks. Diagnostics: module 2.
//
// A frame is a 3-byte header (16-bit little-endian body size S, 1..65529, and a crypto
// byte that is always 0) and a body of S bytes: a kind byte and the data. Kind bit 0x01:
// the data is a zlib stream of the content; bit 0x10: the content is a multi-frame, two or
// more sub-frames of a 16-bit little-endian length and that many bytes of one packet.
// Otherwise the content is the bytes of one packet (1..65000).
#pragma once

#include <cstdint>

#include "net/data_queue.h"
#include "net/socket_buffer.h"

struct z_stream_s;

class vesk_socket_packet_framer {
public:
  enum : int {
    flag_compress = 0x01,
    flag_batch = 0x10,
  };
  static constexpr int max_packet = 65000;      // largest packet the framer takes
  static constexpr int max_body = 65529;        // largest body after the header
  static constexpr int batch_size = 65532;
  static constexpr int compress_minimum = 12;   // shorter content is never compressed

  vesk_socket_packet_framer() = default;
  vesk_socket_packet_framer(const vesk_socket_packet_framer&) = delete;
  vesk_socket_packet_framer& operator=(const vesk_socket_packet_framer&) = delete;

  // Frames one packet: with batching on it joins the batch (which is flushed first when the
  // packet would not fit), else it is packed at once. False (logged) for a count outside
  // 1..65000 or when packing fails.
  bool store_frame(const void* bytes, int count);
  // store_frame; a failure sets the error flag.
  void store_frame_flagging(const void* bytes, int count);
  // Packs the batch as one frame: a single frame for one packet, a multi-frame for more.
  // False for an empty batch or when packing fails.
  bool flush_batch();
  bool has_output() const { return batch_count > 0 || !outgoing.is_empty(); }
  // Flushes a pending batch when the queued bytes do not fill the buffer's free room, then
  // moves queued bytes into the buffer; the count moved.
  int fill_buffer(vesk_socket_buffer& buffer);
  // The same for a plain destination of n bytes: flushes a pending batch when fewer than n
  // bytes are queued, then moves up to n queued bytes; the count moved.
  int read_output(void* destination, int n);
  // Flushes the batch, then replaces the flags.
  bool set_flags(int new_flags);
  int get_flags() const { return flags; }

  // The error flag: 1 when a packet could not be framed. The link reads and clears it.
  bool take_error() {
    bool was = error != 0;
    error = 0;
    return was;
  }

  int frames_stored = 0;
  int frames_packed = 0;
  int frames_compressed = 0;
  // Framed bytes waiting for the socket; unlimited unless the owner sets max_chunks.
  vesk_socket_data_queue outgoing;

private:
  bool pack_outgoing_frame(const char* content, int size, int kind);

  int flags = flag_compress | flag_batch;
  int batch_length = 0;
  int batch_count = 0;
  int error = 0;
  char batch[batch_size];
  char compressed[max_body];
};

class vesk_socket_packet_unframer {
public:
  static constexpr int frame_buffer_size = 65532;
  static constexpr int max_inflated = 65530;  // largest content a zlib stream may give

  vesk_socket_packet_unframer() = default;
  ~vesk_socket_packet_unframer();
  vesk_socket_packet_unframer(const vesk_socket_packet_unframer&) = delete;
  vesk_socket_packet_unframer& operator=(const vesk_socket_packet_unframer&) = delete;

  // True while a frame is being handed out or a whole frame is queued. A header announcing
  // a body of 0 bytes or more than 65529 fails the link: it is logged, the queue is
  // emptied, and from then on nothing is available and received bytes are discarded.
  bool frame_available();
  // Copies the next packet's bytes (at most capacity); 0 when no packet came of this call:
  // nothing complete, a frame dropped (unsupported crypto or kind byte, zlib failure, a
  // malformed sub-frame list) or an empty single frame. A dropped frame consumes its bytes
  // and the next frame is read normally.
  int get_frame(void* destination, int capacity);
  // The link has failed on a malformed header; the owner closes it.
  bool has_failed() const { return failed != 0; }

  int frames_delivered = 0;
  int frames_pulled = 0;
  int frames_decompressed = 0;
  // Received bytes; unlimited.
  vesk_socket_data_queue incoming;

private:
  bool try_pull_frame();
  bool zlib_decompress(const char* source, int size);
  int copy_out(void* destination, int capacity, int size, bool multi);
  void finish_frame();

  int single_pending = 0;
  int multi_pending = 0;
  const char* position = nullptr;  // next unread byte of the current frame
  int data_size = 0;    // bytes left in the frame, or the body size of a header read
  int crypto_type = 0;
  int failed = 0;
  z_stream_s* inflater = nullptr;  // owned; made on the first compressed frame
  char frame_buffer[frame_buffer_size];
  char inflated[max_inflated];
};
