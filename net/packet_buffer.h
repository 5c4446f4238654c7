// One packet of the packet link: a 16-bit little-endian packet type followed by the
// payload, with a read position for the receiver and growth for the sender.
// Layer: net (foundation only). The pool and every packet belong to the GUI thread; nothing
// here locks. Diagnostics: module 2.
//
// Packets come from a pool and go back to it: take one with allocate(), set it up with
// init() or init_from_raw(), and hand it back with release() after free_data(). Packets of
// up to 1024 bytes (type included) live in the inline storage; larger ones move to a heap
// block of 4096, 16384 or 65536 bytes, which the packet owns until free_data().
#pragma once

#include <cstdint>

struct vesk_socket_packet_buffer {
  static constexpr int inline_size = 1024;
  static constexpr int max_capacity = 65536;

  vesk_socket_packet_buffer* next;  // pool free-list link
  char inline_storage[inline_size];
  char* data;          // inline_storage, or the heap block after growth
  int32_t capacity;    // 1024, 4096, 16384 or 65536
  int32_t read_position;  // next byte to read; 2 is the first payload byte
  int32_t length;      // bytes stored, the type included

  // From the pool, on its inline storage; the bytes are undefined until init or
  // init_from_raw.
  static vesk_socket_packet_buffer* allocate();
  // Back to the pool; call free_data first.
  static void release(vesk_socket_packet_buffer* packet);
  // free_data and release; null is ignored.
  static void dispose(vesk_socket_packet_buffer* packet);
  // Disposes of every packet of a chain linked through next; the head becomes null (a null
  // pointer is ignored).
  static void release_chain(vesk_socket_packet_buffer** head);
  // Frees the heap block of a grown packet; the packet is back on its inline storage.
  void free_data();

  // init and init_from_raw take the inline storage without freeing a heap block: a grown
  // packet is reused only after free_data.
  // An empty packet of the type: length 2, read position 2.
  void init(uint16_t type);
  // The received bytes of one packet. Fewer than 2 bytes log a warning; the missing type
  // bytes read as 0 and the length becomes 2, so such a packet never carries a type from
  // an earlier use of the object (the packet manager drops it).
  void init_from_raw(const void* bytes, int count);
  // A copy of source: its capacity, bytes, length and read position, in the inline storage
  // or in a heap block of its own. A heap block the packet owned is freed first (the packet
  // must come from allocate). False (logged, the packet left empty) when the heap block
  // cannot be had.
  bool copy_from(const vesk_socket_packet_buffer& source);

  uint16_t get_type() const;
  void set_type(uint16_t type);
  int payload_length() const { return length - 2; }
  const char* bytes() const { return data; }

  // 0 when nothing is left.
  uint8_t read_byte();
  // Copies up to n unread bytes; the count (0 when n <= 0 or nothing is left).
  int read_data(void* destination, int n);
  // Reads up to the next '\n' (consumed, not stored) into a terminated destination of the
  // size; a line longer than size - 1 is cut there and its rest comes with the next call.
  // The result is the bytes stored plus 1, or 0 when nothing is unread or size is 0.
  int read_line(char* destination, int size);

  // Appends; false when the packet cannot grow to hold it (what fitted stays).
  bool write_byte(uint8_t byte);
  bool write_string(const char* text);  // without the terminator; false for null
  bool write_data(const void* bytes, int count);  // false for null bytes
  // Overwrites the byte at the payload offset (0 is the first byte after the type);
  // false and a warning for an offset outside 0..capacity-3.
  bool write_at_location(uint8_t byte, int payload_offset);

  // Four times the capacity, at most 65536; false at 65536.
  bool grow();
};
