/*
 * Implements the chunked byte queue and the process-wide free list its chunks cycle through.
 * Appends fill the tail chunk and call try_create_new_buffer whenever tail is null; reads consume
 * from head and hand a chunk back through release_head once it is both full and read to its end. A
 * head that is not full stays in place, so writers keep filling it while readers drain it. The
 * free list and its count are touched only while free_list_mutex is held, in get_buffer, release,
 * free_list_length and release_chunk_list.
 */
#include "net/data_queue.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/log.h"

namespace {
// The process-wide chunk free list.
pthread_mutex_t free_list_mutex = PTHREAD_MUTEX_INITIALIZER;
// Singly linked through each chunk's next field; free_count is its length.
private_socket_queue_buffer* free_list = nullptr;
int free_count = 0;

void warn(const char* text) { vesk_log_message(text, VESK_LOG_MISUSE, VESK_MODULE_PACKETS); }
}  // namespace

private_socket_queue_buffer* private_socket_queue_buffer::get_buffer() {
  pthread_mutex_lock(&free_list_mutex);
  private_socket_queue_buffer* chunk = free_list;
  if (chunk) {
    free_list = chunk->next;
    --free_count;
  }
  pthread_mutex_unlock(&free_list_mutex);
  // The heap is used only when the list was empty, and outside the lock so allocation never holds
  // the mutex.
  if (!chunk) chunk = new (std::nothrow) private_socket_queue_buffer;
  if (!chunk) return nullptr;
  // Recycled chunks still carry their old positions and link, so every chunk is cleared here
  // rather than in release.
  chunk->write_position = 0;
  chunk->read_position = 0;
  chunk->next = nullptr;
  chunk->data[0] = 0;
  return chunk;
}

// Pushes without clearing; the chunk must no longer be linked into any queue.
void private_socket_queue_buffer::release(private_socket_queue_buffer* chunk) {
  pthread_mutex_lock(&free_list_mutex);
  chunk->next = free_list;
  free_list = chunk;
  ++free_count;
  pthread_mutex_unlock(&free_list_mutex);
}

int private_socket_queue_buffer::free_list_length() {
  pthread_mutex_lock(&free_list_mutex);
  int n = free_count;
  pthread_mutex_unlock(&free_list_mutex);
  return n;
}

vesk_socket_data_queue::~vesk_socket_data_queue() { release_chunks(); }

bool vesk_socket_data_queue::try_create_new_buffer() {
  // Example: with max_chunks 2 and two chunks held, this sets overflow and refuses; max_chunks 0
  // or -1 never refuses.
  if (max_chunks >= 1 && chunk_count >= max_chunks) {
    overflow = 1;
    return false;
  }
  private_socket_queue_buffer* chunk = private_socket_queue_buffer::get_buffer();
  if (!chunk) {
    vesk_log_message("Error in vesk_socket_data_queue::try_create_new_buffer(), memory allocation "
                     "fail in private_socket_queue_buffer::get_buffer().",
                     VESK_LOG_CRITICAL, VESK_MODULE_PACKETS);
    return false;
  }
  // Links after last, not tail, because tail is null once the last chunk is full.
  if (last) last->next = chunk;
  else head = chunk;
  last = tail = chunk;
  overflow = 0;
  ++chunk_count;
  return true;
}

bool vesk_socket_data_queue::put_char(char c) { return put_data(&c, 1) == 1; }

int vesk_socket_data_queue::put_data(const void* bytes, int count) {
  const char* from = static_cast<const char*>(bytes);
  int stored = 0;
  while (stored < count) {
    // Example: 5000 bytes into an empty unlimited queue fill one chunk with 4072, then a second
    // with 928, returning 5000; with max_chunks 1 it returns 4072 and overflow is set.
    if (!tail && !try_create_new_buffer()) break;
    int room = private_socket_queue_buffer::data_size - tail->write_position;
    int n = count - stored < room ? count - stored : room;
    memcpy(tail->data + tail->write_position, from + stored, n);
    tail->write_position += n;
    stored += n;
    // Clearing tail makes the next append start a new chunk.
    if (tail->write_position == private_socket_queue_buffer::data_size) tail = nullptr;
  }
  return stored;
}

int vesk_socket_data_queue::put_string(const char* text) {
  return text ? put_data(text, static_cast<int>(strlen(text))) : 0;
}

bool vesk_socket_data_queue::head_exhausted_before_others(const char* operation) const {
  // True only when the head is read to its write position while more chunks follow; callers then
  // read nothing, though get_size ignores the result.
  if (!head || head->read_position < head->write_position || !head->next) return false;
  vesk_log_messagef(VESK_LOG_MISUSE, VESK_MODULE_PACKETS,
                    "Warning in vesk_socket_data_queue::%s(), top buffer empty in list of other "
                    "buffers.", operation);
  return true;
}

void vesk_socket_data_queue::release_head() {
  private_socket_queue_buffer* chunk = head;
  head = chunk->next;
  // Dropping stale tail and last keeps put_data and try_create_new_buffer from linking to a
  // released chunk.
  if (tail == chunk) tail = nullptr;
  if (last == chunk) last = nullptr;
  private_socket_queue_buffer::release(chunk);
  --chunk_count;
  overflow = 0;
}

int vesk_socket_data_queue::read_block(void* destination, int n) {
  if (head_exhausted_before_others("read_block")) return 0;
  char* to = static_cast<char*>(destination);
  int done = 0;
  while (head && done < n) {
    int available = head->write_position - head->read_position;
    int take = n - done < available ? n - done : available;
    memcpy(to + done, head->data + head->read_position, take);
    head->read_position += take;
    done += take;
    // Unread bytes remain in the head, so n was reached.
    if (head->read_position < head->write_position) break;
    // A head that is not full is the partly written last chunk; it stays to receive more bytes.
    if (head->write_position < private_socket_queue_buffer::data_size) break;
    release_head();
  }
  return done;
}

int vesk_socket_data_queue::get_line(vesk_fixed_string& destination) {
  destination.clear();
  if (head_exhausted_before_others("get_line")) return 0;
  while (head && head->read_position < head->write_position) {
    char c = head->data[head->read_position];
    // The full check comes before consuming, so a newline is still taken when the destination is
    // full and any other byte stays queued.
    if (c != '\n' && destination.length() >= vesk_fixed_string::max_length) {
      warn("Warning in vesk_socket_data_queue::get_line(), dest buffer full.");
      break;
    }
    ++head->read_position;
    // Released before the newline break, so a line ending exactly at a full chunk's end frees that
    // chunk.
    if (head->read_position == head->write_position &&
        head->write_position == private_socket_queue_buffer::data_size)
      release_head();
    if (c == '\n') break;
    destination.append(c);
  }
  return destination.length();
}

bool vesk_socket_data_queue::copy_text_without_remove(vesk_fixed_string& destination) const {
  if (!head) return true;
  destination.clear();
  if (head_exhausted_before_others("copy_text_without_remove")) return false;
  for (const private_socket_queue_buffer* chunk = head; chunk; chunk = chunk->next) {
    for (int i = chunk->read_position; i < chunk->write_position; ++i) {
      if (chunk->data[i] == 0) {
        warn("Warning in vesk_socket_data_queue::copy_text_without_remove(), bailing on data "
             "zero.");
        return false;
      }
      if (destination.length() >= vesk_fixed_string::max_length) {
        warn("Warning in vesk_socket_data_queue::copy_text_without_remove(), dest buffer full.");
        return false;
      }
      destination.append(chunk->data[i]);
    }
  }
  return true;
}

int vesk_socket_data_queue::get_size() const {
  head_exhausted_before_others("get_size");
  int size = 0;
  for (const private_socket_queue_buffer* chunk = head; chunk; chunk = chunk->next)
    size += chunk->write_position - chunk->read_position;
  return size;
}

int vesk_socket_data_queue::get_remaining_space() const {
  if (max_chunks < 1) return -1;
  // Held chunks count by write position, since consumed bytes still occupy their chunk; example:
  // limit 2, chunks written 4072 and 500, gives 8144 - 4572 = 3572. The 64-bit product cannot
  // overflow.
  long long space = static_cast<long long>(max_chunks) * private_socket_queue_buffer::data_size;
  for (const private_socket_queue_buffer* chunk = head; chunk; chunk = chunk->next)
    space -= chunk->write_position;
  if (space < 0) {
    warn("Warning in vesk_socket_data_queue::get_remaining_space(), negative available space?");
    return 0;
  }
  return static_cast<int>(space);
}

bool vesk_socket_data_queue::is_empty() const {
  // With more than one chunk the queue counts as non-empty without checking their positions.
  return !head || (!head->next && head->read_position == head->write_position);
}

void vesk_socket_data_queue::reset() {
  release_chunks();
  chunk_count = 0;
  overflow = 0;
}

void vesk_socket_data_queue::release_chunks() {
  release_chunk_list(&head);
  tail = last = nullptr;
}

void vesk_socket_data_queue::release_chunk_list(private_socket_queue_buffer** list) {
  if (!list || !*list) return;
  // Counting and finding the end happen outside the lock; the whole list is then spliced onto the
  // free list in one locked step.
  private_socket_queue_buffer* end = *list;
  int n = 1;
  while (end->next) {
    end = end->next;
    ++n;
  }
  pthread_mutex_lock(&free_list_mutex);
  end->next = free_list;
  free_list = *list;
  free_count += n;
  pthread_mutex_unlock(&free_list_mutex);
  *list = nullptr;
}
