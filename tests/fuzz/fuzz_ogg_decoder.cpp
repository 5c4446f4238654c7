// Reads arbitrary bytes as a soundpack file through the Ogg loader, as the soundpack opens
// it (a descriptor of a regular file), then fades what it decoded: no read or write outside
// the block, a result from the four, the input read once and searched for pages in less
// than twice its length, a block no larger than the limit on success, and an untouched
// record on failure.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "foundation/logfile.h"
#include "sound/ogg_decoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vesk_client_set_debug_logfile_name("/dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("ogg", MFD_CLOEXEC);
  if (fd < 0) abort();
  if (size && write(fd, data, size) != ssize_t(size)) abort();
  if (lseek(fd, 0, SEEK_SET) != 0) abort();
  // A small limit on some inputs reaches the size refusal without megabytes of output.
  const int limit = size % 2 ? 1764000 : 4096;
  vesk_pcm_buffer out;
  vesk_ogg_decode_costs costs;
  const int result = vesk_ogg_decode_from_descriptor(fd, "fuzz input", limit, &out, &costs);
  if (result < 0 || result > 3) abort();
  // The input is read once, and the search for its pages goes over it less than twice.
  if (costs.bytes_read > int64_t(size) || costs.bytes_to_ogg_layer > costs.bytes_read ||
      costs.bytes_examined > 2 * costs.bytes_read)
    abort();
  if (result != 0) {
    if (out.pcm || out.byte_count || out.sample_rate || out.channels) abort();
    return 0;
  }
  if (out.byte_count < 0 || out.byte_count > limit || !out.pcm || out.channels < 1) abort();
  vesk_pcm_fade_in(&out, 5);
  vesk_pcm_fade_out(&out, 5);
  vesk_pcm_fade_in(&out, 1000000);
  free(out.pcm);
  return 0;
}
