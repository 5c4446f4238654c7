// Decoded sound files, one copy per file: every effect whose name resolves to the same file
// (many names reach one "custom" file, and hard links join names too) plays the same
// samples, so a run of names costs one decode's memory, not one per name.
// Layer: sound (foundation).
//
// A file is known by its identity, not its path: device, inode, size and modification
// time, so a file replaced under the same name (the updater renames over it) or a new file
// that takes a freed inode is another file with its own copy.
//
// Threads: any (the soundpack's GUI and loader threads). One mutex guards the table and is
// never held together with another lock. A copy is pinned from the find or hold that gives
// it out until its taker has linked its effects to it and unpins it: drop, by which the
// soundpack's GUI thread frees the least recently asked copies to stay within its total,
// never frees a pinned copy, so one on its way to an effect stays valid. forget_all_except,
// which the soundpack's reset calls with no load in flight, forgets every copy.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "sound/ogg_decoder.h"

struct vesk_file_identity {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;  // modification time in nanoseconds
};

// The identity of the file whose status this is.
vesk_file_identity vesk_file_identity_of(const struct stat& status);

namespace vesk_decoded_files {

// Writes the held copy of the file into out (its samples stay the table's) and pins it;
// false when the file has none.
bool find(const vesk_file_identity& file, vesk_pcm_buffer* out);

// Takes over a freshly decoded buffer of the file and writes the held copy into out, pinned:
// the given one, or the copy another thread held first, in which case the given samples are
// freed.
void hold(const vesk_file_identity& file, const vesk_pcm_buffer& decoded, vesk_pcm_buffer* out);

// Undoes one pin of the copy whose samples these are (nothing when none is held).
void unpin(const unsigned char* pcm);

// Frees the copy whose samples these are and forgets it; false, freeing nothing, when it is
// pinned or not held.
bool drop(const unsigned char* pcm);

// The copies held: their samples and sizes.
struct copy {
  const unsigned char* pcm = nullptr;
  int64_t bytes = 0;
};
std::vector<copy> copies();

// The copies held and their bytes.
struct totals {
  int files = 0;
  int64_t bytes = 0;
};
totals held();

// Forgets every copy, as before the first load; copies whose samples are listed (they still
// play) are kept aside, never freed.
void forget_all_except(const std::vector<const unsigned char*>& in_use);

}  // namespace vesk_decoded_files
