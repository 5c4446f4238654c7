/*
 * Keeps one decoded PCM copy per file identity in a singly linked list guarded by one mutex. find
 * and hold give a copy out with its pin count raised, unpin lowers it, and drop frees only a copy
 * at zero pins. copies and held walk the list to report sizes. forget_all_except empties the list
 * and moves still-playing copies to a separate kept list. Samples and nodes are freed with free
 * and delete after the mutex is released.
 */
#include "sound/decoded_files.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// One list node; its samples.pcm belongs to the table and is released with free when the node is
// dropped or forgotten.
struct held_file {
  vesk_file_identity file;
  vesk_pcm_buffer samples;
  int pins = 0;  // takers that have not yet linked their effects to it
  held_file* next = nullptr;
};

// Created on first use and never destroyed: the loader thread may still use it while the
// process exits.
struct table_state {
  std::mutex mutex;  // guards head and kept
  held_file* head = nullptr;
  // lookup, unpin, drop, copies and held walk head only, so a copy moved here is no longer found
  // or counted.
  held_file* kept = nullptr;  // copies still playing at a forget
};

table_state& table() {
  static table_state* state = new table_state;
  return *state;
}

// All four fields must match: the same inode with a different modified_ns is another file.
bool same_file(const vesk_file_identity& a, const vesk_file_identity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_ns == b.modified_ns;
}

// The held copy of the file, or null. The table's mutex is held.
held_file* lookup(const table_state& t, const vesk_file_identity& file) {
  for (held_file* h = t.head; h; h = h->next)
    if (same_file(h->file, file)) return h;
  return nullptr;
}

}  // namespace

vesk_file_identity vesk_file_identity_of(const struct stat& status) {
  vesk_file_identity file;
  file.device = status.st_dev;
  file.inode = status.st_ino;
  file.size = int64_t(status.st_size);
  // For example, tv_sec 2 and tv_nsec 5 give 2000000005; the seconds are widened before
  // multiplying so the product cannot overflow.
  file.modified_ns = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return file;
}

namespace vesk_decoded_files {

bool find(const vesk_file_identity& file, vesk_pcm_buffer* out) {
  table_state& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  held_file* h = lookup(t, file);
  if (!h) return false;
  // The caller must unpin after linking its effects; until then drop refuses this copy.
  ++h->pins;
  *out = h->samples;
  return true;
}

void hold(const vesk_file_identity& file, const vesk_pcm_buffer& decoded, vesk_pcm_buffer* out) {
  table_state& t = table();
  unsigned char* spare = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    if (held_file* first = lookup(t, file)) {
      // Another thread held this file first, so the caller's own decode is surplus and is freed
      // below, after the lock is released.
      spare = decoded.pcm;
      ++first->pins;
      *out = first->samples;
    } else {
      held_file* h = new held_file;
      h->file = file;
      h->samples = decoded;
      h->pins = 1;
      h->next = t.head;
      t.head = h;
      *out = decoded;
    }
  }
  // spare stays null when the new buffer was kept, and free does nothing with null.
  free(spare);
}

void unpin(const unsigned char* pcm) {
  table_state& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (held_file* h = t.head; h; h = h->next)
    if (h->samples.pcm == pcm) {
      // An unpin beyond the pins given out leaves the count at zero instead of going negative.
      if (h->pins > 0) --h->pins;
      return;
    }
}

bool drop(const unsigned char* pcm) {
  table_state& t = table();
  held_file* dropped = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    for (held_file** at = &t.head; *at; at = &(*at)->next)
      if ((*at)->samples.pcm == pcm) {
        // The node stays linked and nothing is freed.
        if ((*at)->pins > 0) return false;
        dropped = *at;
        *at = dropped->next;
        break;
      }
  }
  if (!dropped) return false;
  free(dropped->samples.pcm);
  delete dropped;
  return true;
}

std::vector<copy> copies() {
  table_state& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  std::vector<copy> list;
  for (const held_file* h = t.head; h; h = h->next)
    list.push_back({h->samples.pcm, h->samples.byte_count});
  return list;
}

totals held() {
  table_state& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  totals sum;
  for (const held_file* h = t.head; h; h = h->next) {
    ++sum.files;
    sum.bytes += h->samples.byte_count;
  }
  return sum;
}

void forget_all_except(const std::vector<const unsigned char*>& in_use) {
  table_state& t = table();
  held_file* forgotten = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    // The whole list is detached under the lock so that matching and freeing run without holding
    // it.
    forgotten = t.head;
    t.head = nullptr;
  }
  held_file* still_playing = nullptr;
  while (held_file* h = forgotten) {
    forgotten = h->next;
    if (std::find(in_use.begin(), in_use.end(), h->samples.pcm) != in_use.end()) {
      h->next = still_playing;
      still_playing = h;
    } else {
      free(h->samples.pcm);
      delete h;
    }
  }
  std::lock_guard<std::mutex> lock(t.mutex);
  while (held_file* h = still_playing) {
    still_playing = h->next;
    h->next = t.kept;
    t.kept = h;
  }
}

}  // namespace vesk_decoded_files
