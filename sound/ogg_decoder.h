// Ogg Vorbis loading and fades: a whole Ogg Vorbis file decoded with the integer decoder
// (Tremor) into one block of interleaved signed 16-bit little-endian samples, refused when
// the decoded size would pass the caller's limit, and short linear fades that soften the
// two ends of such a block so a sound starts and stops without a click.
// Layer: sound (foundation, Tremor, libogg). Diagnostics: module 8 (vesk_log_message).
// Threads: no state of its own but the checksum tables, built once on first use and only
// read after; a decode runs wholly in the calling thread (the soundpack's loader thread in
// the client).
//
// Files are opened without waiting and only regular files are read: a FIFO or a device
// named like a sound would otherwise block the reader. Sizes are computed in 64 bits, and a
// failed decode leaves the out record untouched. A chained file (streams one after another)
// decodes whole when every link has the first one's sample rate and channels, and is
// refused as a bad stream otherwise: the block has one format.
//
// A file is read forward once, never searched, so a decode costs work in proportion to the
// file's length at most: what lies after the last stream is read through once (the
// decoder searching backwards for the last page went over a long tail again and again), and
// the Ogg layer is given only the file's pages, so bytes between or after them that look
// like the start of a page (a run of "OggS") are not checked over and over.
// The decoded size is known only as it comes, so the decode stops as soon as it passes
// the limit, and the block grows as the samples arrive and is cut to their size.
#pragma once

#include <cstdint>

// The decoded samples; the caller owns pcm (malloc) and frees it.
struct vesk_pcm_buffer {
  unsigned char* pcm = nullptr;
  int64_t byte_count = 0;  // valid bytes in pcm
  int32_t sample_rate = 0;  // Hz, as the stream declares it
  int32_t channels = 0;
};

enum : int {
  vesk_ogg_decoded = 0,
  vesk_ogg_cannot_open = 1,  // missing, unreadable or not a regular file
  vesk_ogg_bad_stream = 2,   // not Ogg Vorbis, no usable stream information, links of
                             // different formats, or damaged
  vesk_ogg_too_large = 3,    // a limit below 1024 bytes, or more decoded bytes than it
};

// Decodes the file at path into out; one of the results above.
int vesk_ogg_decode_from_file_to_memory(const char* path, int max_size, vesk_pcm_buffer* out);
// What a decode cost: the bytes read from the file, those of them given to the Ogg layer
// (its pages, each whole and with its checksum holding), and the bytes the search for those
// pages went over: once each as its running checksums take them in, and once more each time
// the start of a page is moved to the front of the reading window. A page is checked in a
// few steps from those checksums, whatever its length, so the last are fewer than twice the
// bytes read (of a file that keeps its length while it is read).
struct vesk_ogg_decode_costs {
  int64_t bytes_read = 0;
  int64_t bytes_to_ogg_layer = 0;
  int64_t bytes_examined = 0;
};

// The same for a file already open as fd, which the call takes over and closes; path only
// names it in the messages. costs, when given, is filled in whatever the result.
int vesk_ogg_decode_from_descriptor(int fd, const char* path, int max_size, vesk_pcm_buffer* out,
                                    vesk_ogg_decode_costs* costs = nullptr);

// Linear ramp from silence over the first milliseconds of the buffer (all channels' samples
// counted alike), and down to silence over the last. Nothing happens without pcm, or when
// the ramp would be empty or longer than the buffer's frames.
void vesk_pcm_fade_in(vesk_pcm_buffer* buffer, int milliseconds);
void vesk_pcm_fade_out(vesk_pcm_buffer* buffer, int milliseconds);
