// vesk_text_arena: a store of bytes addressed by 64-bit offsets, appended at the end and
// let go of from the front a whole block at a time, kept in blocks of 1 MiB so growing it
// never copies more than one block. The last block starts small and doubles until it is
// whole, so a pane that holds a few lines costs a few kilobytes. The scrollback keeps its
// text here once; lines and colours refer to it by offset.
// Layer: display model (no toolkit). Not thread-safe: its owner serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class vesk_text_arena {
public:
  static constexpr int block_shift = 20;  // 1 MiB blocks
  static constexpr uint64_t block_size = uint64_t(1) << block_shift;
  static constexpr uint64_t block_mask = block_size - 1;
  static constexpr size_t first_capacity = 4096;  // of a new last block

  uint64_t size() const { return used; }
  void append(const char* bytes, size_t count);
  char at(uint64_t offset) const {
    return blocks[offset >> block_shift][offset & block_mask];
  }
  // Calls piece(pointer, length) for each block-sized part of [start, end), in order.
  template <class F>
  void for_each_piece(uint64_t start, uint64_t end, F&& piece) const {
    while (start < end) {
      uint64_t in_block = start & block_mask;
      uint64_t n = block_size - in_block;
      if (n > end - start) n = end - start;
      piece(blocks[start >> block_shift].get() + in_block, (int)n);
      start += n;
    }
  }
  // Empties the store; the first block is kept for reuse.
  void clear();
  // Frees the first count blocks (at most the whole blocks before size()): every offset
  // after them moves down by count * block_size.
  void drop_blocks(size_t count);
  size_t memory_bytes() const {
    return (blocks.empty() ? 0 : (blocks.size() - 1) * block_size + last_capacity) +
           blocks.capacity() * sizeof(blocks[0]);
  }

private:
  std::vector<std::unique_ptr<char[]>> blocks;
  size_t last_capacity = 0;  // bytes allocated for the last block; the others are whole
  uint64_t used = 0;
};
