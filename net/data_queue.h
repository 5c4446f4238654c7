// An unbounded or bounded byte queue made of 4072-byte chunks, with appends of bytes and
// texts and reads of blocks and lines.
// Layer: net (foundation only). A queue belongs to one thread at a time and takes no
// lock. Its chunks come from, and go back to, one process-wide free list that the GUI
// thread and the soundpack updater thread share: that list is guarded by a mutex.
// Diagnostics: module 2.
#pragma once

#include "foundation/fixed_string.h"

// One chunk. Chunks are allocated one at a time and never returned to the heap.
struct private_socket_queue_buffer {
  static constexpr int data_size = 4072;

  int write_position;  // bytes stored, 0..data_size
  int read_position;   // bytes consumed, 0..write_position
  private_socket_queue_buffer* next;
  char data[data_size];

  // From the free list, or a new one; null when the heap is exhausted. Cleared.
  static private_socket_queue_buffer* get_buffer();
  static void release(private_socket_queue_buffer* chunk);
  // Chunks now waiting on the free list.
  static int free_list_length();
};

// Chunks are filled in order, so only the last can be partly written. A chunk is released
// as soon as it is full and read to its end; a chunk read to its write position that is
// not full stays as the head and keeps receiving bytes.
class vesk_socket_data_queue {
public:
  vesk_socket_data_queue() = default;
  ~vesk_socket_data_queue();  // releases the chunks still owned
  vesk_socket_data_queue(const vesk_socket_data_queue&) = delete;
  vesk_socket_data_queue& operator=(const vesk_socket_data_queue&) = delete;

  // Chunk limit; below 1 means unlimited. Owners set it before use.
  int max_chunks = -1;

  // Appends a chunk unless the limit is reached (then overflow := 1) or the heap is
  // exhausted (logged). Clears overflow on success.
  bool try_create_new_buffer();
  // Appends; a refused byte stores nothing and ends the append. Results count bytes stored.
  bool put_char(char c);
  int put_data(const void* bytes, int count);
  int put_string(const char* text);

  // Consumes up to n bytes; the count read.
  int read_block(void* destination, int n);
  // Consumes up to and including the next '\n' and puts the bytes before it into the
  // emptied destination; the count stored. A partial line at the end of the data is
  // consumed too. A line longer than 5999 bytes stops there with a warning and its rest
  // stays queued.
  int get_line(vesk_fixed_string& destination);
  // Copies every unread byte into the emptied destination without consuming. False (and a
  // warning) at a zero byte or when the destination fills. A queue without chunks gives
  // true and leaves the destination untouched.
  bool copy_text_without_remove(vesk_fixed_string& destination) const;

  int get_size() const;  // unread bytes
  // -1 when unlimited; otherwise the bytes that may still be appended (0 when the limit
  // was lowered below what is held, with a warning).
  int get_remaining_space() const;
  bool is_empty() const;

  // Releases every chunk: empty, count 0, overflow 0.
  void reset();
  // Releases every chunk for an owner that is going away; leaves the count and overflow.
  void release_chunks();
  // Releases a whole chunk list and clears its head.
  static void release_chunk_list(private_socket_queue_buffer** head);

  int get_chunk_count() const { return chunk_count; }
  bool get_overflow() const { return overflow != 0; }
  // Whether a chunk with free space receives the next byte.
  bool has_tail() const { return tail != nullptr; }

private:
  bool head_exhausted_before_others(const char* operation) const;
  void release_head();

  private_socket_queue_buffer* head = nullptr;
  private_socket_queue_buffer* tail = nullptr;  // null when there is no chunk or the last is full
  private_socket_queue_buffer* last = nullptr;  // last chunk, full or not
  int chunk_count = 0;
  int overflow = 0;
};
