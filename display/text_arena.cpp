/*
 * Appends copy the bytes block by block. Only the last block is ever short, and it is reallocated
 * larger as bytes arrive. clear and drop_blocks shrink the store from the front, keeping
 * last_capacity in step with the block that is now last.
 */
#include "display/text_arena.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

void vesk_text_arena::append(const char* bytes, size_t count) {
  while (count > 0) {
    uint64_t in_block = used & block_mask;
    // A block is allocated only when used sits exactly on a block boundary with no block there
    // yet. After clear, the kept first block is written again instead.
    if (in_block == 0 && (used >> block_shift) == blocks.size()) {
      last_capacity = first_capacity;
      blocks.emplace_back(new char[last_capacity]);
    }
    // n never passes the end of the current block, so one memcpy never crosses two blocks.
    size_t n = (size_t)(block_size - in_block);
    if (n > count) n = count;
    if (in_block + n > last_capacity) {
      // The last block grows by doubling, up to a whole block.
      size_t capacity = std::max(last_capacity * 2, (size_t)in_block + n);
      capacity = std::min<size_t>(capacity, (size_t)block_size);
      std::unique_ptr<char[]> grown(new char[capacity]);
      memcpy(grown.get(), blocks.back().get(), (size_t)in_block);
      blocks.back() = std::move(grown);
      last_capacity = capacity;
    }
    memcpy(blocks[used >> block_shift].get() + in_block, bytes, n);
    used += n;
    bytes += n;
    count -= n;
  }
}

void vesk_text_arena::clear() {
  if (blocks.size() > 1) {
    // The first block is a whole one.
    blocks.resize(1);
    last_capacity = block_size;
  }
  used = 0;
}

void vesk_text_arena::drop_blocks(size_t count) {
  // Only whole blocks below used may go, so the block being written to always stays.
  count = std::min<size_t>(count, (size_t)(used >> block_shift));
  if (count == 0) return;
  blocks.erase(blocks.begin(), blocks.begin() + (std::ptrdiff_t)count);
  used -= (uint64_t)count << block_shift;
  if (blocks.empty()) last_capacity = 0;
}
