// Per-type pools of fixed-size objects, allocated in blocks and never returned to the heap.
// Layer: foundation (libc). A pool takes no lock: a pool shared by several threads must be
// guarded by its user. The allocation totals are atomic, so any thread may refill a pool.
// Diagnostics: module 9.
#pragma once

// Allocates one block of objects chained through their first word (address order, the
// last one's link null) and returns the first. The size is rounded up to a multiple of 8
// (a size below 1 becomes 8); a block holds block_bytes / size objects, at least one.
// When the block cannot be allocated a single object is tried; when that fails too the
// process ends with status 1.
void* vesk_bulk_allocate(int object_size, const char* type_name, int block_bytes);

// Bytes and blocks allocated by every pool so far; either pointer may be null.
void vesk_bulk_allocate_totals(long long* bytes, int* blocks);

// One static instance per pooled type. Objects come back uncleared: the user sets their
// fields after take().
class vesk_bulk_pool {
public:
  constexpr vesk_bulk_pool(const char* type_name, int object_size, int block_bytes)
      : type_name(type_name), block_bytes(block_bytes), object_size(object_size) {}

  void* take() {
    if (!free_list) refill();
    void* object = free_list;
    free_list = *static_cast<void**>(object);
    return object;
  }

  void give_back(void* object) {
    *static_cast<void**>(object) = free_list;
    free_list = object;
  }

  // Called only when the free list is empty.
  void refill() { free_list = vesk_bulk_allocate(object_size, type_name, block_bytes); }

private:
  void* free_list = nullptr;
  const char* type_name;
  int block_bytes;
  int object_size;
};
