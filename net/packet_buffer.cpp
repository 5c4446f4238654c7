/*
 * Implements the pooled packet record: a 2-byte little-endian type, then the payload, kept in 1024
 * inline bytes until writes need more and grow moves them to a heap block. allocate and release
 * move records in and out of a bulk pool; dispose and release_chain add free_data so a heap block
 * is freed with its record. Writers append at length and readers advance read_position, which
 * starts at 2 so the type is never read back as payload.
 */
#include "net/packet_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "foundation/pool.h"

// The pool hands out blocks of this size, so a layout change fails the build instead of passing
// unnoticed.
static_assert(sizeof(vesk_socket_packet_buffer) == 1056, "pooled packet record size");

namespace {
// Block size 0: each refill adds a single packet.
vesk_bulk_pool packet_pool("vesk socket packet buffer", sizeof(vesk_socket_packet_buffer), 0);
}  // namespace

vesk_socket_packet_buffer* vesk_socket_packet_buffer::allocate() {
  auto* packet = static_cast<vesk_socket_packet_buffer*>(packet_pool.take());
  // The storage is known from the start, so copy_from can tell a heap block of its own.
  packet->data = packet->inline_storage;
  packet->capacity = inline_size;
  return packet;
}

void vesk_socket_packet_buffer::release(vesk_socket_packet_buffer* packet) {
  packet_pool.give_back(packet);
}

void vesk_socket_packet_buffer::dispose(vesk_socket_packet_buffer* packet) {
  if (!packet) return;
  // free_data comes first, so a grown packet's heap block is freed rather than kept by the pooled
  // record.
  packet->free_data();
  release(packet);
}

void vesk_socket_packet_buffer::release_chain(vesk_socket_packet_buffer** head) {
  if (!head) return;
  while (*head) {
    // next is read before dispose, because dispose hands the record back to the pool, which reuses
    // next as its free-list link.
    vesk_socket_packet_buffer* packet = *head;
    *head = packet->next;
    dispose(packet);
  }
}

void vesk_socket_packet_buffer::free_data() {
  // Only a heap block is freed; the inline storage is part of the record.
  if (data != inline_storage) free(data);
  data = inline_storage;
  capacity = inline_size;
}

void vesk_socket_packet_buffer::init(uint16_t type) {
  data = inline_storage;
  capacity = inline_size;
  set_type(type);
  // Both positions start after the two type bytes: the payload is empty and nothing is unread.
  read_position = 2;
  length = 2;
}

void vesk_socket_packet_buffer::init_from_raw(const void* bytes, int count) {
  data = inline_storage;
  capacity = inline_size;
  length = 0;
  read_position = 2;
  // Example: count 1 with byte 0x05 gives data 05 00, length 2 and type 5; count 0 or null bytes
  // give type 0.
  if (count < 2) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_PACKETS,
                      "Error in vesk_socket_packet_buffer raw constructor, data len of %d is too "
                      "short.", count);
    data[0] = 0;
    data[1] = 0;
    if (count == 1 && bytes) data[0] = *static_cast<const char*>(bytes);
    length = 2;
    return;
  }
  // write_data copies the type along with the payload, so length becomes count, and a count over
  // 1024 moves the bytes to a heap block.
  write_data(bytes, count);
}

bool vesk_socket_packet_buffer::copy_from(const vesk_socket_packet_buffer& source) {
  if (&source == this) return true;
  // free_data comes before init(0), since init would drop the pointer to this packet's own heap
  // block without freeing it.
  free_data();
  init(0);
  // A grown source gets a new heap block of the same capacity, so the two packets never share a
  // block and each frees only its own.
  if (source.data != source.inline_storage) {
    char* block = static_cast<char*>(malloc(static_cast<size_t>(source.capacity)));
    if (!block) {
      vesk_log_message("Error in vesk_socket_packet_buffer::copy_from(), out of memory.",
                       VESK_LOG_CRITICAL, VESK_MODULE_PACKETS);
      return false;
    }
    data = block;
  }
  capacity = source.capacity;
  memcpy(data, source.data, static_cast<size_t>(source.length));
  length = source.length;
  read_position = source.read_position;
  return true;
}

uint16_t vesk_socket_packet_buffer::get_type() const {
  // Byte 0 is the low byte: bytes 34 12 read as type 0x1234.
  return static_cast<uint16_t>(static_cast<uint8_t>(data[0]) |
                               (static_cast<uint8_t>(data[1]) << 8));
}

void vesk_socket_packet_buffer::set_type(uint16_t type) {
  data[0] = static_cast<char>(type & 0xff);
  data[1] = static_cast<char>(type >> 8);
}

uint8_t vesk_socket_packet_buffer::read_byte() {
  // Past the end gives 0, the same as a stored 0 byte; payload_length or read_data's count tells
  // the two apart.
  if (read_position >= length) return 0;
  return static_cast<uint8_t>(data[read_position++]);
}

int vesk_socket_packet_buffer::read_data(void* destination, int n) {
  int left = length - read_position;
  if (n <= 0 || left <= 0) return 0;
  // Example: length 10, read position 4, n 100: left is 6, so 6 bytes are copied and the position
  // becomes 10.
  int count = n < left ? n : left;
  memcpy(destination, data + read_position, size_t(count));
  read_position += count;
  return count;
}

int vesk_socket_packet_buffer::read_line(char* destination, int size) {
  if (read_position >= length || size <= 0) return 0;
  // A size of 1 leaves room only for the terminator; an empty line stores nothing and returns 1.
  if (size < 2 || data[read_position] == '\n') {
    destination[0] = '\0';
    if (data[read_position] == '\n') ++read_position;
    return 1;
  }
  int copied = 0;
  // Stops one short of size to keep room for the terminator: size 4 on "abcdef" stores "abc",
  // returns 4 and leaves "def" unread.
  while (copied < size - 1 && read_position < length && data[read_position] != '\n') {
    destination[copied++] = data[read_position++];
  }
  destination[copied] = '\0';
  // A line that ends exactly at the size limit still consumes its '\n'.
  if (read_position < length && data[read_position] == '\n') ++read_position;
  return copied + 1;
}

bool vesk_socket_packet_buffer::write_byte(uint8_t byte) {
  // grow runs only when the packet is full, and fails at the 65536 limit.
  if (length >= capacity && !grow()) return false;
  data[length++] = static_cast<char>(byte);
  return true;
}

bool vesk_socket_packet_buffer::write_string(const char* text) {
  if (!text) return false;
  return write_data(text, int(strlen(text)));
}

bool vesk_socket_packet_buffer::write_data(const void* bytes, int count) {
  if (!bytes) return false;
  if (count <= 0) return true;
  // Grows until the count fits or grow fails; then only the part that fits is stored and the
  // result is false.
  while (capacity - length < count && grow()) {
  }
  int room = capacity - length;
  int stored = count < room ? count : room;
  memcpy(data + length, bytes, size_t(stored));
  length += stored;
  return stored == count;
}

bool vesk_socket_packet_buffer::write_at_location(uint8_t byte, int payload_offset) {
  // The bound is capacity - 3 so that index offset + 2 stays below capacity; length is neither
  // checked nor changed.
  if (payload_offset < 0 || payload_offset > capacity - 3) {
    vesk_log_message("Error in vesk_socket_packet_buffer::write_at_location(), location out of "
                     "range.",
                     VESK_LOG_WARNING, VESK_MODULE_PACKETS);
    return false;
  }
  data[payload_offset + 2] = static_cast<char>(byte);
  return true;
}

bool vesk_socket_packet_buffer::grow() {
  // Example: 1024 becomes 4096, then 16384, then 65536 because 65536 is above 65532; at 65536 the
  // test above refuses.
  if (capacity > 65535) return false;
  int new_capacity = capacity * 4;
  if (new_capacity > 65532) new_capacity = max_capacity;
  char* block = static_cast<char*>(malloc(size_t(new_capacity)));
  if (!block) {
    vesk_log_message("Error in vesk_socket_packet_buffer::grow(), out of memory.", VESK_LOG_ERROR,
                     VESK_MODULE_PACKETS);
    return false;
  }
  // Only the length stored bytes move; the old heap block is freed, the inline storage never.
  memcpy(block, data, size_t(length));
  if (data != inline_storage) free(data);
  data = block;
  capacity = new_capacity;
  return true;
}
