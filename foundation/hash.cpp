/*
 * Hashes text and byte ranges to 32 bits and keeps caller-owned pointers in linked chains over a
 * power-of-two bucket array. Each thing is hashed once by the caller's thing hash, and its node
 * keeps that value. hash & mask picks the chain, so growth can move nodes without calling back.
 * Lookups hash a key and let match accept a thing, while removal compares pointers. The contents
 * class reads the private chains through friendship.
 */
#include "foundation/hash.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "foundation/log.h"

namespace {
inline uint32_t mix(uint32_t h, uint32_t byte) {
  h += byte;
  h *= 1025;
  return h ^ (h >> 6);
}
inline uint32_t finish(uint32_t h) {
  h *= 9;
  h ^= h >> 11;
  return h * 32769;
}
void log_error(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_STRINGS); }
}  // namespace

uint32_t vesk_string_hash(const char* text) {
  // Null and empty text both return one fixed value.
  if (!text || !*text) return 447547777u;
  uint32_t h = 1564184925u;
  uint32_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p, ++n)
    h = mix(h, *p);
  // Folds the length in, lowest byte first, always in four steps: for "ab" the bytes 2, 0, 0, 0
  // follow its characters.
  for (int i = 0; i < 4; ++i) h = mix(h, (n >> (8 * i)) & 0xff);
  return finish(h);
}

uint32_t vesk_data_hash(const void* data, int length) {
  // Here the length goes into the start value instead; a length of 0 returns finish of that start
  // value alone.
  uint32_t h = 1564184925u + static_cast<uint32_t>(length);
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (int i = 0; i < length; ++i) h = mix(h, p[i]);
  return finish(h);
}

vesk_void_pointer_hash_table::vesk_void_pointer_hash_table(thing_hash_function thing_hash,
                                                           key_hash_function key_hash,
                                                           match_function match)
    : thing_hash(thing_hash), key_hash(key_hash), match(match) {
  // On failure buckets stays null and every later call refuses: add returns false and find returns
  // null.
  buckets = static_cast<node**>(calloc(bucket_count, sizeof(node*)));
  if (!buckets)
    log_error("Error in vesk_void_pointer_hash_table(), initial table alloc failed.",
              VESK_LOG_CRITICAL);
}

vesk_void_pointer_hash_table::~vesk_void_pointer_hash_table() {
  clear();
  free(buckets);
}

void vesk_void_pointer_hash_table::expand_hash_table() {
  // Doubling keeps the count a power of two, so count minus one masks the low bits: 256 buckets
  // and mask 255 become 512 and 511.
  unsigned grown_count = bucket_count * 2;
  node** grown = static_cast<node**>(calloc(grown_count, sizeof(node*)));
  if (!grown) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_STRINGS,
                      "Error in vesk_void_pointer_hash_table::expand_hash_table(), unable to "
                      "allocate table of size %u.  Using old table.", grown_count);
    return;
  }
  unsigned grown_mask = grown_count - 1;
  for (unsigned b = 0; b < bucket_count; ++b) {
    node* n = buckets[b];
    while (n) {
      node* next = n->next;
      // Nodes are placed by the stored hash, newest first, so chain order reverses: a node with
      // hash 261 leaves bucket 5 for bucket 261.
      node** chain = &grown[n->hash & grown_mask];
      n->next = *chain;
      *chain = n;
      n = next;
    }
  }
  free(buckets);
  buckets = grown;
  bucket_count = grown_count;
  mask = grown_mask;
}

bool vesk_void_pointer_hash_table::add(void* thing) {
  if (!buckets) return false;
  // Checked before the new thing is counted: with 256 buckets, an add that finds 129 stored
  // doubles first. A failed growth is only logged, and the add goes on.
  if (static_cast<unsigned>(count) > bucket_count / 2) expand_hash_table();
  uint32_t hash = thing_hash(thing);
  node** chain = &buckets[hash & mask];
  int length = 0;
  for (node* n = *chain; n; n = n->next, ++length) {
    if (n->thing == thing) {
      log_error("Error in vesk_void_pointer_hash_table::add(), attempt to add duplicate thing.",
                VESK_LOG_MISUSE);
      return false;
    }
  }
  if (length > 50) {
    vesk_log_messagef(VESK_LOG_SLOW, VESK_MODULE_STRINGS,
                      "Error in vesk_void_pointer_hash_table::add(), found %d things in bucket %u.",
                      length, hash & mask);
  }
  // One retry after a failed allocation; after that the process exits rather than return false.
  node* added = new (std::nothrow) node{thing, *chain, hash};
  if (!added) added = new (std::nothrow) node{thing, *chain, hash};
  if (!added) {
    log_error("Error in vesk_void_pointer_hash_table::add(), node allocation failed.  Exiting.",
              VESK_LOG_CRITICAL);
    exit(1);
  }
  *chain = added;
  ++count;
  return true;
}

void* vesk_void_pointer_hash_table::find(const void* key) const {
  if (!buckets) return nullptr;
  // Starts at the chain's newest node, so among equal-key things the latest one added is found.
  for (node* n = buckets[key_hash(key) & mask]; n; n = n->next)
    if (match(n->thing, key)) return n->thing;
  return nullptr;
}

bool vesk_void_pointer_hash_table::remove(void* thing) {
  if (!buckets) return false;
  for (node** link = &buckets[thing_hash(thing) & mask]; *link; link = &(*link)->next) {
    if ((*link)->thing == thing) {
      node* gone = *link;
      *link = gone->next;
      delete gone;
      --count;
      return true;
    }
  }
  return false;
}

void vesk_void_pointer_hash_table::clear() {
  if (!buckets) return;
  for (unsigned b = 0; b < bucket_count; ++b) {
    node* n = buckets[b];
    while (n) {
      node* next = n->next;
      delete n;
      n = next;
    }
    buckets[b] = nullptr;
  }
  count = 0;
}

vesk_void_pointer_hash_table_contents::~vesk_void_pointer_hash_table_contents() {
  count = 0;
  free(things);
}

void vesk_void_pointer_hash_table_contents::add(const vesk_void_pointer_hash_table& table) {
  free(things);
  things = nullptr;
  count = 0;
  if (!table.buckets || table.count < 1) return;
  things = static_cast<void**>(malloc(sizeof(void*) * static_cast<size_t>(table.count)));
  if (!things) {
    log_error("Error in vesk_void_pointer_hash_table_contents::add(), unable to allocate "
              "the snapshot.",
              VESK_LOG_CRITICAL);
    return;
  }
  int found = 0;
  for (unsigned b = 0; b < table.bucket_count; ++b) {
    for (auto* n = table.buckets[b]; n; n = n->next) {
      // Only the first table.count nodes are stored, so chains holding more than the cached count
      // cannot overflow the array.
      if (found < table.count) things[count++] = n->thing;
      ++found;
    }
  }
  if (found != table.count) {
    vesk_log_messagef(VESK_LOG_MISUSE, VESK_MODULE_STRINGS,
                      "Error in vesk_void_pointer_hash_table_contents::add(), found %d things but "
                      "cached table count was %d.", found, table.count);
  }
}
