#include "display/text_arena.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

void vesk_text_arena::append(const char* bytes, size_t count) {
  while (count > 0) {
    uint64_t in_block = used & block_mask;
    if (in_block == 0 && (used >> block_shift) == blocks.size())
      blocks.emplace_back(new char[block_size]);
    size_t n = (size_t)(block_size - in_block);
    if (n > count) n = count;
    memcpy(blocks[used >> block_shift].get() + in_block, bytes, n);
    used += n;
    bytes += n;
    count -= n;
  }
}

void vesk_text_arena::clear() {
  if (blocks.size() > 1) blocks.resize(1);
  used = 0;
}

void vesk_text_arena::drop_blocks(size_t count) {
  count = std::min<size_t>(count, (size_t)(used >> block_shift));
  if (count == 0) return;
  blocks.erase(blocks.begin(), blocks.begin() + (std::ptrdiff_t)count);
  used -= (uint64_t)count << block_shift;
}
