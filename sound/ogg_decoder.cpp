#include "sound/ogg_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tremor/ivorbisfile.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// The decoder reads the file forward only: given no way to seek, it never searches the
// file for its last page, which with a long tail after the stream it did over and over.
size_t read_file(void* into, size_t size, size_t count, void* file) {
  return fread(into, size, count, static_cast<FILE*>(file));
}
int close_file(void* file) { return fclose(static_cast<FILE*>(file)); }
const ov_callbacks forward_only = {read_file, nullptr, close_file, nullptr};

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

int vesk_ogg_decode_from_descriptor(int fd, const char* path, int max_size,
                                    vesk_pcm_buffer* out) {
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
  FILE* file = fdopen(fd, "rb");
  if (!file) {
    close(fd);
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                      "Warning in %s - unable to open file '%s'.", who, path);
    return vesk_ogg_cannot_open;
  }
  // Large reads: a long tail after the stream is read through in few calls.
  setvbuf(file, nullptr, _IOFBF, 64 * 1024);
  OggVorbis_File decoder;
  if (ov_open_callbacks(file, &decoder, nullptr, 0, forward_only) != 0) {
    fclose(file);
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG, "Warning in %s - not an Ogg bitstream?",
                      who);
    return vesk_ogg_bad_stream;
  }
  // The decoder owns the file from here on; clearing it closes the file.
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
