// String and data hashes, and a chained hash table of pointers whose hash and match
// functions the caller supplies.
// Layer: foundation (libc). No lock; one thread at a time. Diagnostics: module 1.
#pragma once

#include <cstdint>

// Jenkins' one-at-a-time hash with a start value; the length is mixed in at the end, so
// a text and the same text with one more byte differ. Bytes count as unsigned.
uint32_t vesk_string_hash(const char* text);
// The same over a byte range, with the length mixed into the start value.
uint32_t vesk_data_hash(const void* data, int length);

class vesk_void_pointer_hash_table {
public:
  typedef uint32_t (*thing_hash_function)(const void* thing);
  typedef uint32_t (*key_hash_function)(const void* key);
  // Whether a thing has the key. The key hash of a thing's key must equal its thing hash.
  typedef bool (*match_function)(const void* thing, const void* key);

  vesk_void_pointer_hash_table(thing_hash_function thing_hash, key_hash_function key_hash,
                               match_function match);
  ~vesk_void_pointer_hash_table();
  vesk_void_pointer_hash_table(const vesk_void_pointer_hash_table&) = delete;
  vesk_void_pointer_hash_table& operator=(const vesk_void_pointer_hash_table&) = delete;

  // Stores a thing (one node per thing, newest first in its chain). The same pointer twice
  // is refused with a log line; different things with equal keys may be stored. Grows
  // (doubling the buckets) before an add when more than half as many things as buckets
  // are stored. Returns false when nothing was added.
  bool add(void* thing);
  // The first thing in the key's chain that match accepts, or null.
  void* find(const void* key) const;
  // Unlinks this very pointer; true when it was stored.
  bool remove(void* thing);
  // Deletes every node; keeps the buckets.
  void clear();

  int get_count() const { return count; }
  unsigned get_bucket_count() const { return bucket_count; }

private:
  friend class vesk_void_pointer_hash_table_contents;
  struct node {
    void* thing;
    node* next;
    uint32_t hash;  // kept so that growth does not hash again
  };
  void expand_hash_table();

  thing_hash_function thing_hash;
  key_hash_function key_hash;
  match_function match;
  node** buckets = nullptr;  // null when the first allocation failed: the table refuses all
  unsigned bucket_count = 256;
  unsigned mask = 255;
  int count = 0;
};

// A snapshot of a table's things: bucket by bucket in index order, each chain from its head.
class vesk_void_pointer_hash_table_contents {
public:
  vesk_void_pointer_hash_table_contents() = default;
  ~vesk_void_pointer_hash_table_contents();
  vesk_void_pointer_hash_table_contents(const vesk_void_pointer_hash_table_contents&) = delete;
  vesk_void_pointer_hash_table_contents& operator=(
      const vesk_void_pointer_hash_table_contents&) = delete;

  // Fills the snapshot (replacing an earlier one); it holds at most the table's count.
  void add(const vesk_void_pointer_hash_table& table);

  void** things = nullptr;
  int count = 0;
};
