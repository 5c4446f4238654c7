#include "sound/ogg_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tremor/ivorbisfile.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/log.h"

namespace {

const char* const who = "vesk_ogg_decode_from_file_to_memory()";

int16_t sample_at(const unsigned char* pcm, int64_t index) {
  return int16_t(pcm[2 * index] | pcm[2 * index + 1] << 8);
}

void set_sample(unsigned char* pcm, int64_t index, int64_t value) {
  pcm[2 * index] = uint8_t(value & 0xFF);
  pcm[2 * index + 1] = uint8_t((value >> 8) & 0xFF);
}

// The number of interleaved samples a fade of milliseconds covers, or 0 when the buffer
// is left alone; *total is the count of samples in whole frames.
int64_t fade_length(const vesk_pcm_buffer* buffer, int milliseconds, int64_t* total) {
  if (!buffer || !buffer->pcm || buffer->channels < 1) return 0;
  const int64_t n = int64_t(milliseconds) * buffer->sample_rate * buffer->channels / 1000;
  const int64_t frames = buffer->byte_count / buffer->channels / 2;
  if (n < 1 || n > frames) return 0;
  *total = frames * buffer->channels;
  return n;
}

// The Ogg checksum: CRC-32 with the polynomial below, most significant bit first, starting
// from 0. In its arithmetic (polynomials over two elements, modulo this one) the checksum of
// a stretch of bytes b after a stretch a is that of a times x^(8 * length of b), plus that
// of b; and the checksum of a stretch is the stretch times x^32.
constexpr uint32_t ogg_polynomial = 0x04c11db7;
constexpr size_t longest_ogg_page = 27 + 255 + 255 * 255;
// Where a page's own checksum field ends.
constexpr size_t checksum_field_end = 26;

uint32_t times_x(uint32_t value) { return value << 1 ^ (value >> 31 ? ogg_polynomial : 0); }

// a times b without the modulo (a polynomial of degree below 64): with the processor's
// carry-less multiply where it has one, else four bits of b at a time. The multiply halves
// the time a long run of "OggS" costs (bench/ogg_decode_bench.cpp).
#if defined(__x86_64__)
__attribute__((target("pclmul"))) uint64_t carry_less_product(uint32_t a, uint32_t b) {
  return uint64_t(_mm_cvtsi128_si64(
      _mm_clmulepi64_si128(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b)), 0)));
}
#endif

uint64_t unreduced_product(uint32_t a, uint32_t b, bool carry_less) {
#if defined(__x86_64__)
  if (carry_less) return carry_less_product(a, b);
#else
  (void)carry_less;
#endif
  uint64_t multiples[16];
  multiples[0] = 0;
  for (int i = 1; i < 16; ++i) multiples[i] = multiples[i >> 1] << 1 ^ (i & 1 ? a : 0);
  uint64_t product = 0;
  for (int shift = 28; shift >= 0; shift -= 4) product = product << 4 ^ multiples[b >> shift & 15];
  return product;
}

struct crc_tables {
  crc_tables() : power(longest_ogg_page + 1) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    carry_less = __builtin_cpu_supports("pclmul");
#endif
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t entry = i << 24;
      for (int bit = 0; bit < 8; ++bit) entry = times_x(entry);
      byte[i] = entry;
    }
    power[0] = 1;
    for (size_t n = 1; n < power.size(); ++n) {
      uint32_t value = power[n - 1];
      for (int bit = 0; bit < 8; ++bit) value = times_x(value);
      power[n] = value;
    }
    for (int k = 0; k < 4; ++k)
      for (uint32_t b = 0; b < 256; ++b)
        to_field_end[k][b] = product(b << 8 * k, power[checksum_field_end]);
  }
  // a times b.
  uint32_t product(uint32_t a, uint32_t b) const {
    const uint64_t whole = unreduced_product(a, b, carry_less);
    // The upper half times x^32 is the checksum of its four bytes.
    uint32_t upper = 0;
    for (int shift = 56; shift >= 32; shift -= 8) upper = step(upper, uint8_t(whole >> shift));
    return upper ^ uint32_t(whole);
  }
  uint32_t step(uint32_t value, unsigned char next) const {
    return value << 8 ^ byte[(value >> 24) ^ next];
  }
  // value times x^(8 * 26), a byte of it at a time.
  uint32_t times_field_end(uint32_t value) const {
    return to_field_end[0][value & 255] ^ to_field_end[1][value >> 8 & 255] ^
           to_field_end[2][value >> 16 & 255] ^ to_field_end[3][value >> 24];
  }

  bool carry_less = false;  // the processor multiplies without carries
  uint32_t byte[256];
  std::vector<uint32_t> power;  // x^(8n), for n up to a page's length
  uint32_t to_field_end[4][256];
};

const crc_tables& crc() {
  static const crc_tables tables;
  return tables;
}

// The decoder is given the file's Ogg pages and nothing else. The Ogg layer, meeting a
// capture pattern "OggS" that begins no page, checks the page it would begin (up to 64 KiB)
// and then looks again one byte on: a run of such patterns cost it up to 64 KiB of checking
// for every four bytes. Here a page's checksum follows from running checksums of the file
// (the checksum is linear: a stretch's follows from those at its two ends), so a candidate
// costs a few steps whatever its length, and the Ogg layer gets whole pages whose checksums
// hold, each checked once more there. The pages are the ones the Ogg layer would find, in
// the same order, so chained files decode as before.
class page_reader {
public:
  // The window holds no more than the file (as long as it is when opened), which a small
  // one fills at once; the running sums start at 0 at the start of the file.
  page_reader(int fd, int64_t file_size)
      : fd_(fd),
        window_(file_size < int64_t(capacity) ? size_t(file_size > 0 ? file_size : 1)
                                              : capacity),
        bytes_(new unsigned char[window_]),
        checksums_(new uint32_t[window_ + 1]),
        sums_(new uint16_t[window_ + 1]) {
    checksums_[0] = 0;
    sums_[0] = 0;
  }
  page_reader(const page_reader&) = delete;
  page_reader& operator=(const page_reader&) = delete;
  ~page_reader() { close_file(); }

  // Up to count bytes of whole pages; 0 at the end (errno set when reading failed).
  size_t read(void* into, size_t count) {
    if (given_at_ == given_end_ && !next_page()) {
      if (error_) errno = error_;
      return 0;
    }
    const size_t n = count < given_end_ - given_at_ ? count : given_end_ - given_at_;
    memcpy(into, bytes_.get() + given_at_, n);
    given_at_ += n;
    bytes_given += int64_t(n);
    return n;
  }
  int close_file() {
    const int result = fd_ >= 0 ? close(fd_) : 0;
    fd_ = -1;
    return result;
  }

  int64_t bytes_read = 0;
  int64_t bytes_given = 0;
  int64_t bytes_examined = 0;

private:
  static constexpr size_t header_size = 27;
  static constexpr size_t chunk = 64 * 1024;
  static constexpr size_t capacity = longest_ogg_page + chunk;

  // Finds the next page at or after scan_; false at the end of the file.
  bool next_page() {
    for (;;) {
      const void* o =
          scan_ < filled_ ? memchr(bytes_.get() + scan_, 'O', filled_ - scan_) : nullptr;
      if (!o) {
        scan_ = filled_;
        if (!fill()) return false;
        continue;
      }
      scan_ = size_t(static_cast<const unsigned char*>(o) - bytes_.get());
      // A candidate cut short by the end of the file ends the pages, as in the Ogg layer.
      if (filled_ - scan_ < header_size) {
        if (!fill()) return false;
        continue;
      }
      const unsigned char* page = bytes_.get() + scan_;
      if (memcmp(page, "OggS", 4) != 0) {
        ++scan_;
        continue;
      }
      const size_t header = header_size + page[26];
      if (filled_ - scan_ < header) {
        if (!fill()) return false;
        continue;
      }
      // The lacing values add up to at most 255 * 255, so 16 bits hold their sum.
      const size_t length =
          header + uint16_t(sums_[scan_ + header] - sums_[scan_ + header_size]);
      if (filled_ - scan_ < length) {
        if (!fill()) return false;
        continue;
      }
      if (checksum_holds(scan_, length)) {
        given_at_ = scan_;
        given_end_ = scan_ + length;
        scan_ += length;
        return true;
      }
      ++scan_;
    }
  }

  // The page's checksum is taken with its own checksum field (4 bytes at 22) as zeros: the
  // running checksum at the page's end, less that at its start carried over the page's
  // length and the field's carried to the end.
  bool checksum_holds(size_t at, size_t length) const {
    const unsigned char* field = bytes_.get() + at + 22;
    const uint32_t stored =
        field[0] | field[1] << 8 | field[2] << 16 | uint32_t(field[3]) << 24;
    uint32_t of_field = 0;
    for (int i = 0; i < 4; ++i) of_field = tables_.step(of_field, field[i]);
    const uint32_t to_field_end = tables_.times_field_end(checksums_[at]) ^ of_field;
    const uint32_t computed =
        checksums_[at + length] ^
        tables_.product(to_field_end, tables_.power[length - checksum_field_end]);
    return computed == stored;
  }

  // Reads on, first dropping what lies before the scan; false at the end of the file.
  bool fill() {
    if (at_end_) return false;
    if (scan_ > 0) {
      const size_t kept = filled_ - scan_;
      memmove(bytes_.get(), bytes_.get() + scan_, kept);
      memmove(checksums_.get(), checksums_.get() + scan_, (kept + 1) * sizeof(uint32_t));
      memmove(sums_.get(), sums_.get() + scan_, (kept + 1) * sizeof(uint16_t));
      bytes_examined += int64_t(kept);
      filled_ = kept;
      scan_ = 0;
      given_at_ = given_end_ = 0;
    }
    // A full window holds the start of a page that would run past the length the file had.
    if (filled_ == window_) {
      at_end_ = true;
      return false;
    }
    ssize_t got;
    do {
      got = ::read(fd_, bytes_.get() + filled_, window_ - filled_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      if (got < 0) error_ = errno;
      at_end_ = true;
      return false;
    }
    for (size_t i = filled_; i < filled_ + size_t(got); ++i) {
      checksums_[i + 1] = tables_.step(checksums_[i], bytes_[i]);
      sums_[i + 1] = uint16_t(sums_[i] + bytes_[i]);
    }
    filled_ += size_t(got);
    bytes_read += got;
    bytes_examined += got;
    return true;
  }

  const crc_tables& tables_ = crc();
  int fd_;
  size_t window_;  // what the window holds
  std::unique_ptr<unsigned char[]> bytes_;  // the window of the file being scanned
  // Running checksum and byte sum of the file up to each place of the window.
  std::unique_ptr<uint32_t[]> checksums_;
  std::unique_ptr<uint16_t[]> sums_;
  size_t filled_ = 0;
  size_t scan_ = 0;  // where the next page is looked for
  size_t given_at_ = 0;  // the found page's bytes not yet given
  size_t given_end_ = 0;
  bool at_end_ = false;
  int error_ = 0;
};

size_t read_pages(void* into, size_t size, size_t count, void* reader) {
  // The decoder asks for bytes (size 1).
  return static_cast<page_reader*>(reader)->read(into, size * count);
}
int close_pages(void* reader) { return static_cast<page_reader*>(reader)->close_file(); }
// Given no way to seek, the decoder reads forward only and never searches the file for its
// last page, which with a long tail after the stream it did over and over.
const ov_callbacks forward_only = {read_pages, nullptr, close_pages, nullptr};

// The decoded bytes, in a block that doubles as they come (never past the limit) and is cut
// to their size when released; freed unless released.
struct decoded_block {
  decoded_block() = default;
  decoded_block(const decoded_block&) = delete;
  decoded_block& operator=(const decoded_block&) = delete;
  ~decoded_block() { free(bytes); }

  // False when memory ran short; the bytes held stay.
  bool append(const char* from, int64_t count, int64_t limit) {
    if (filled + count > capacity) {
      int64_t grown = capacity ? capacity * 2 : 64 * 1024;
      if (grown < filled + count) grown = filled + count;
      if (grown > limit) grown = limit;
      void* larger = realloc(bytes, size_t(grown));
      if (!larger) return false;
      bytes = static_cast<unsigned char*>(larger);
      capacity = grown;
    }
    memcpy(bytes + filled, from, size_t(count));
    filled += count;
    return true;
  }
  // The block, cut to the bytes filled (one byte long when none were), now the caller's;
  // null only when none were filled and memory ran short.
  unsigned char* release() {
    void* cut = realloc(bytes, size_t(filled > 0 ? filled : 1));
    unsigned char* given = cut ? static_cast<unsigned char*>(cut) : bytes;
    bytes = nullptr;
    return given;
  }

  unsigned char* bytes = nullptr;
  int64_t capacity = 0;
  int64_t filled = 0;
};

}  // namespace

int vesk_ogg_decode_from_file_to_memory(const char* path, int max_size, vesk_pcm_buffer* out) {
  if (max_size < 1024) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_OGG, "%s - max size smaller than 1024 bytes.",
                      who);
    return vesk_ogg_too_large;
  }
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                      "Warning in %s - unable to open file '%s'.", who, path);
    return vesk_ogg_cannot_open;
  }
  return vesk_ogg_decode_from_descriptor(fd, path, max_size, out);
}

int vesk_ogg_decode_from_descriptor(int fd, const char* path, int max_size, vesk_pcm_buffer* out,
                                    vesk_ogg_decode_costs* costs) {
  if (max_size < 1024) {
    close(fd);
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_OGG, "%s - max size smaller than 1024 bytes.",
                      who);
    return vesk_ogg_too_large;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                      "Warning in %s - '%s' is not a regular file.", who, path);
    return vesk_ogg_cannot_open;
  }
  page_reader pages(fd, int64_t(status.st_size));
  struct count_costs {
    ~count_costs() {
      if (costs) {
        costs->bytes_read = pages.bytes_read;
        costs->bytes_to_ogg_layer = pages.bytes_given;
        costs->bytes_examined = pages.bytes_examined;
      }
    }
    const page_reader& pages;
    vesk_ogg_decode_costs* costs;
  } counted{pages, costs};
  OggVorbis_File decoder;
  if (ov_open_callbacks(&pages, &decoder, nullptr, 0, forward_only) != 0) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG, "Warning in %s - not an Ogg bitstream?",
                      who);
    return vesk_ogg_bad_stream;
  }
  // Clearing the decoder closes the file; the reader closes it otherwise.
  const vorbis_info* info = ov_info(&decoder, -1);
  if (!info || info->channels < 1) {
    ov_clear(&decoder);
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                      "Warning in %s - unable to fetch vfile info.", who);
    return vesk_ogg_bad_stream;
  }
  const long rate = info->rate;
  const int channels = info->channels;
  decoded_block block;
  int link = 0;
  // Reading forward, the decoder reports a hole where one link ends and the next begins;
  // only a hole that the next link's samples do not follow is a damaged stream.
  bool hole = false;
  char scratch[4096];
  for (;;) {
    int read_link = link;
    const long got = ov_read(&decoder, scratch, sizeof scratch, &read_link);
    const bool damaged = hole && (got <= 0 || read_link == link);
    hole = got == OV_HOLE;
    if (got == 0 && !damaged) break;
    if ((got < 0 && !hole) || damaged) {
      ov_clear(&decoder);
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG, "Warning in %s - error in ogg bitstream.",
                        who);
      return vesk_ogg_bad_stream;
    }
    if (hole) continue;
    // A chained file is several streams one after another, each with its own format; the
    // block holds one format, so every link must have the first one's. The decoder reads
    // a link's information as it comes to it.
    if (read_link != link) {
      link = read_link;
      info = ov_info(&decoder, -1);
      if (!info || info->rate != rate || info->channels != channels) {
        vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                          "Warning in %s - '%s' chains streams of different formats: link %d "
                          "has %ld Hz and %d channels, the first %ld Hz and %d channels.",
                          who, path, link + 1, info ? info->rate : 0L, info ? info->channels : 0,
                          rate, channels);
        ov_clear(&decoder);
        return vesk_ogg_bad_stream;
      }
    }
    if (block.filled + got > max_size) {
      ov_clear(&decoder);
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                        "Warning in %s - file is too large for constraint, decoded size "
                        "reached %lld.",
                        who, (long long)(block.filled + got));
      return vesk_ogg_too_large;
    }
    if (!block.append(scratch, got, max_size)) {
      ov_clear(&decoder);
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                        "Warning in %s - unable to allocate %lld bytes.", who,
                        (long long)(block.filled + got));
      return vesk_ogg_too_large;
    }
  }
  ov_clear(&decoder);
  const int64_t filled = block.filled;
  unsigned char* pcm = block.release();
  if (!pcm) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                      "Warning in %s - unable to allocate %lld bytes.", who, (long long)filled);
    return vesk_ogg_too_large;
  }
  out->pcm = pcm;
  out->byte_count = filled;
  out->sample_rate = int32_t(rate);
  out->channels = channels;
  return vesk_ogg_decoded;
}

void vesk_pcm_fade_in(vesk_pcm_buffer* buffer, int milliseconds) {
  int64_t total = 0;
  const int64_t n = fade_length(buffer, milliseconds, &total);
  for (int64_t i = 0; i < n; ++i)
    set_sample(buffer->pcm, i, sample_at(buffer->pcm, i) * i / n);
}

void vesk_pcm_fade_out(vesk_pcm_buffer* buffer, int milliseconds) {
  int64_t total = 0;
  const int64_t n = fade_length(buffer, milliseconds, &total);
  for (int64_t j = 0; j < n; ++j) {
    const int64_t index = total - 1 - j;
    set_sample(buffer->pcm, index, sample_at(buffer->pcm, index) * j / n);
  }
}
