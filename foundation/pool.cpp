#include "foundation/pool.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "foundation/log.h"

namespace {
std::atomic<long long> total_bytes{0};
std::atomic<int> total_blocks{0};

// Every block stays listed here: blocks are never freed, and the list keeps them reachable
// for leak checkers even while every object of a block is out with its users.
struct block_header {
  block_header* next;
  long long pad;  // keeps the objects 16-byte aligned
};
std::atomic<block_header*> blocks{nullptr};

// A block of the given object bytes behind a listed header; null when the heap is exhausted.
char* allocate_block(size_t bytes) {
  block_header* header = static_cast<block_header*>(malloc(sizeof(block_header) + bytes));
  if (!header) return nullptr;
  header->next = blocks.load();
  while (!blocks.compare_exchange_weak(header->next, header)) {
  }
  return reinterpret_cast<char*>(header + 1);
}

void report(const char* format, int count, int size, const char* type_name, int flags) {
  vesk_log_messagef(flags, VESK_MODULE_POOLS, format, count, size, count * size,
                    type_name ? type_name : "(null)");
}
}  // namespace

void* vesk_bulk_allocate(int object_size, const char* type_name, int block_bytes) {
  int size = object_size < 1 ? 8 : (object_size + 7) / 8 * 8;
  int count = block_bytes / size;
  if (count < 1) count = 1;
  report("Allocating %6d objects of size %6d (%9d bytes), type '%s'", count, size, type_name,
         VESK_LOG_VERBOSE);

  char* block = allocate_block(static_cast<size_t>(count) * size);
  if (block) {
    total_bytes += static_cast<long long>(count) * size;
    total_blocks += 1;
    for (int i = 0; i < count; ++i) {
      char* object = block + static_cast<size_t>(i) * size;
      *reinterpret_cast<void**>(object) = i + 1 < count ? object + size : nullptr;
    }
    return block;
  }

  report("Error in vesk_bulk_allocate(), malloc failed for %6d objects of size %6d (%9d bytes), "
         "type '%s'.  Trying single object.",
         count, size, type_name, VESK_LOG_CRITICAL);
  void* single = allocate_block(static_cast<size_t>(size));
  if (!single) {
    report("Error in vesk_bulk_allocate(), malloc failed for %6d objects of size %6d (%9d bytes), "
           "type '%s'.  Failing and exiting.",
           1, size, type_name, VESK_LOG_CRITICAL);
    exit(1);
  }
  total_bytes += size;
  total_blocks += 1;
  *static_cast<void**>(single) = nullptr;
  return single;
}

void vesk_bulk_allocate_totals(long long* bytes, int* blocks) {
  if (bytes) *bytes = total_bytes.load();
  if (blocks) *blocks = total_blocks.load();
}
