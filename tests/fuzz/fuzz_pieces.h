#pragma once
// How the fuzz targets read their input: byte 0 is a selector that picks the variant under
// test and how the stream is cut, the rest is the stream, fed to the parser in pieces. A
// parser that keeps state between calls must give the same result however it is cut, so
// the targets feed the same stream whole and in pieces and compare.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/log.h"
#include "foundation/logfile.h"

// For LLVMFuzzerInitialize: the debug log goes to /dev/null, at level 2.
inline void send_fuzz_log_nowhere() {
  vesk_client_set_debug_logfile_name("/dev/null");
  vesk_debug_level = 2;
}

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

// Tag records, for the targets that feed the server's tags: the stream cut at NUL bytes
// (the server's text never holds one: the parser drops it) into fields that alternate a
// tag's name and its data; a last name without data gets empty data. Each record's data
// is handed over as the parser hands it on, NUL-terminated with its length, in an
// exact-size copy so the sanitizer catches a read past its end.
template <typename Record>
void for_each_tag_record(const uint8_t* stream, size_t size, Record record) {
  for (size_t at = 0; at < size;) {
    const uint8_t* name = stream + at;
    const uint8_t* name_end = static_cast<const uint8_t*>(memchr(name, 0, size - at));
    if (!name_end) name_end = stream + size;
    at = size_t(name_end - stream) + 1;
    const uint8_t* data = stream + (at < size ? at : size);
    const uint8_t* data_end =
        at < size ? static_cast<const uint8_t*>(memchr(data, 0, size - at)) : nullptr;
    if (!data_end) data_end = stream + size;
    at = size_t(data_end - stream) + 1;
    const size_t length = size_t(data_end - data);
    char* copy = static_cast<char*>(malloc(length + 1));
    memcpy(copy, data, length);
    copy[length] = '\0';
    record(std::string(reinterpret_cast<const char*>(name), size_t(name_end - name)), copy,
           int(length));
    free(copy);
  }
}
