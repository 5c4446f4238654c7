/*
 * Filters are linked through next_filter and can report a status and error flags for the whole
 * chain behind them. The accumulator keeps bytes in a pooled data queue and sets error_flag
 * whenever the queue takes fewer bytes than it was given.
 */
#include "net/socket_filter.h"

#include <cstdio>
#include <cstring>

#include "foundation/log.h"
#include "foundation/pool.h"

namespace {
vesk_bulk_pool accumulator_pool("vesk_server_socket_filter_accumulator",
                                sizeof(vesk_server_socket_filter_accumulator), 1024);
}  // namespace

int vesk_server_socket_filter::get_chain_status() {
  // The query passes down the chain; its last filter answers 0 unless a subclass overrides it.
  return next_filter ? next_filter->get_chain_status() : 0;
}

int vesk_server_socket_filter::get_error_flags() {
  // Flags from the filters further down are ORed into this filter's own flag, so once set they
  // stay set here.
  if (next_filter) error_flag |= next_filter->get_error_flags();
  return error_flag;
}

// This operator only logs the size; the storage is not given back.
void vesk_server_socket_filter::operator delete(void*, size_t size) {
  vesk_log_messagef(VESK_LOG_CRITICAL, VESK_MODULE_SOCKETS,
                    "SEVERE Error in vesk_server_socket_filter memory allocation - delete called "
                    "with size %d!  Orphaning memory.", static_cast<int>(size));
}

vesk_server_socket_filter_accumulator::~vesk_server_socket_filter_accumulator() {
  queue.release_chunks();
}

void* vesk_server_socket_filter_accumulator::operator new(size_t) { return accumulator_pool.take(); }

void vesk_server_socket_filter_accumulator::operator delete(void* pointer, size_t) {
  accumulator_pool.give_back(pointer);
}

void vesk_server_socket_filter_accumulator::reset() { queue.reset(); }

bool vesk_server_socket_filter_accumulator::put_char(char c) {
  if (queue.put_char(c)) return true;
  error_flag = 1;
  return false;
}

void vesk_server_socket_filter_accumulator::put_string(const char* text) {
  if (!text || !*text) return;
  put_data(text, static_cast<int>(strlen(text)));
}

void vesk_server_socket_filter_accumulator::put_data(const void* bytes, int count) {
  if (!bytes || count < 1) return;
  // When only part of the bytes fits, that part stays queued and the flag is set.
  if (queue.put_data(bytes, count) != count) error_flag = 1;
}

void vesk_server_socket_filter_accumulator::set_max_bytes(int bytes) {
  // 8144 bytes gives 12215 / 4072 = 2, plus 1, which is 3 chunks; any value below 1 stores -1.
  queue.max_chunks = bytes < 1 ? -1 : (bytes + 4071) / 4072 + 1;
}
