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
  OggVorbis_File decoder;
  if (ov_open(file, &decoder, nullptr, 0) != 0) {
    fclose(file);
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG, "Warning in %s - not an Ogg bitstream?",
                      who);
    return vesk_ogg_bad_stream;
  }
  // The decoder owns the file from here on; clearing it closes the file.
  ov_pcm_seek(&decoder, 0);
  const vorbis_info* info = ov_info(&decoder, -1);
  if (!info) {
    ov_clear(&decoder);
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                      "Warning in %s - unable to fetch vfile info.", who);
    return vesk_ogg_bad_stream;
  }
  // A chained file is several streams one after another, each with its own format; the
  // block holds one format, so every link must have the first one's. The file is seekable
  // (a regular file), so the decoder has read every link's information at open.
  const long links = ov_streams(&decoder);
  for (long i = 0; i < links; ++i) {
    const vorbis_info* link = ov_info(&decoder, int(i));
    if (!link || link->rate != info->rate || link->channels != info->channels) {
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                        "Warning in %s - '%s' chains streams of different formats: link %ld "
                        "has %ld Hz and %d channels, the first %ld Hz and %d channels.",
                        who, path, i + 1, link ? link->rate : 0L, link ? link->channels : 0,
                        info->rate, info->channels);
      ov_clear(&decoder);
      return vesk_ogg_bad_stream;
    }
  }
  const int32_t sample_rate = int32_t(info->rate);
  const int32_t channels = info->channels;
  // A stream the decoder cannot measure gives a negative total.
  const int64_t total = ov_pcm_total(&decoder, -1);
  if (total < 0 || channels < 1) {
    ov_clear(&decoder);
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                      "Warning in %s - unusable stream length %lld with %d channels.", who,
                      (long long)total, channels);
    return vesk_ogg_bad_stream;
  }
  const int64_t frame_bytes = int64_t(channels) * 2;
  if (total > INT64_MAX / frame_bytes || total * frame_bytes > max_size) {
    const long long estimate =
        total > INT64_MAX / frame_bytes ? (long long)INT64_MAX : (long long)(total * frame_bytes);
    ov_clear(&decoder);
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                      "Warning in %s - file is too large for constraint, estimated size %lld.",
                      who, estimate);
    return vesk_ogg_too_large;
  }
  const int64_t size = total * frame_bytes;
  unsigned char* block = static_cast<unsigned char*>(malloc(size_t(size > 0 ? size : 1)));
  if (!block) {
    ov_clear(&decoder);
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG,
                      "Warning in %s - unable to allocate %lld bytes.", who, (long long)size);
    return vesk_ogg_too_large;
  }
  int64_t filled = 0;
  char scratch[4096];
  while (filled < size) {
    int link = 0;
    const long got = ov_read(&decoder, scratch, sizeof scratch, &link);
    if (got == 0) break;
    if (got < 0) {
      ov_clear(&decoder);
      free(block);
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_OGG, "Warning in %s - error in ogg bitstream.",
                        who);
      return vesk_ogg_bad_stream;
    }
    int64_t take = got;
    if (filled + take > size) {
      vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_OGG,
                        "Warning in %s - read data past end of buffer?  Got %lld, expected %lld.",
                        who, (long long)(filled + take), (long long)size);
      take = size - filled;
    }
    memcpy(block + filled, scratch, size_t(take));
    filled += take;
  }
  if (filled != size) {
    vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_OGG,
                      "Warning in %s - done reading, total size %lld, expected %lld.", who,
                      (long long)filled, (long long)size);
  }
  ov_clear(&decoder);
  out->pcm = block;
  out->byte_count = filled;
  out->sample_rate = sample_rate;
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
