#pragma once
// How the fuzz targets read their input: byte 0 is a selector that picks the variant under
// test and how the stream is cut, the rest is the stream, fed to the parser in pieces. A
// parser that keeps state between calls must give the same result however it is cut, so
// the targets feed the same stream whole and in pieces and compare.
#include <cstddef>
#include <cstdint>

struct fuzz_input {
  uint8_t selector = 0;
  const uint8_t* stream = nullptr;
  size_t size = 0;
};

// Splits off the selector byte; false for an empty input.
inline bool split_fuzz_input(const uint8_t* data, size_t size, fuzz_input& input) {
  if (size < 1) return false;
  input.selector = data[0];
  input.stream = data + 1;
  input.size = size - 1;
  return true;
}

// Piece lengths: either a fixed length (0 means the whole stream as one piece), or lengths
// of 1 to 97 bytes drawn from a generator with a seed, so each input cuts its own way.
class fuzz_cutter {
public:
  static fuzz_cutter fixed(size_t length) { return fuzz_cutter(length, false, 0); }
  static fuzz_cutter seeded(uint32_t seed) { return fuzz_cutter(0, true, seed); }

  // The next piece's length, from 1 to `left` (left > 0).
  size_t next(size_t left) {
    size_t length = fixed_length_;
    if (seeded_) {
      state_ = state_ * 1103515245u + 12345u;
      length = 1 + (state_ >> 16) % 97;
    }
    return length == 0 || length > left ? left : length;
  }

private:
  fuzz_cutter(size_t length, bool seeded, uint32_t state)
      : fixed_length_(length), seeded_(seeded), state_(state) {}
  size_t fixed_length_;
  bool seeded_;
  uint32_t state_;
};

// Calls feed(piece, length) on consecutive pieces that cover the stream; stops early when
// feed returns false.
template <typename Feed>
void feed_in_pieces(const uint8_t* stream, size_t size, fuzz_cutter cutter, Feed feed) {
  for (size_t at = 0; at < size;) {
    size_t length = cutter.next(size - at);
    if (!feed(stream + at, length)) return;
    at += length;
  }
}
