/*
 * These tests cover bulk allocation and its pool, the pointer array, the string and data hashes,
 * the void-pointer hash table and the direction angle. Bulk allocation returns objects chained
 * through their first word; the tests walk that chain and compare the allocator's running totals
 * before and after. The hash table is built from three callbacks: the hash of a stored thing, the
 * hash of a key, and a match between thing and key. The tests check duplicates, growth by load,
 * long-chain reports and snapshots taken with vesk_void_pointer_hash_table_contents.
 */
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/direction_angle.h"
#include "foundation/hash.h"
#include "foundation/pointer_array.h"
#include "foundation/pool.h"
#include "tests/support/test_support.h"

namespace {

int chain_length(void* first) {
  int n = 0;
  // Each chained object begins with a pointer to the next one, and the chain ends at null.
  for (void* p = first; p; p = *static_cast<void**>(p)) ++n;
  return n;
}

TEST(BulkAllocate, BlockSizesAndChaining) {
  struct row {
    int object_size, block_bytes, count, stride;
  };
  // The stride is the object size rounded up to a multiple of 8, with at least one pointer's room.
  // For example, 48 in 65536 gives 65536/48 = 1365 objects, 0 becomes 8 with 64/8 = 8, and 13
  // becomes 16 with 160/16 = 10. 100 becomes 104, and a 50-byte block still yields one object.
  for (row r : {row{48, 65536, 1365, 48}, row{0, 64, 8, 8}, row{13, 160, 10, 16},
                row{16016, 65536, 4, 16016}, row{100, 50, 1, 104}}) {
    SCOPED_TRACE(r.object_size);
    long long bytes_before;
    int blocks_before;
    vesk_bulk_allocate_totals(&bytes_before, &blocks_before);
    char* first = static_cast<char*>(vesk_bulk_allocate(r.object_size, "test", r.block_bytes));
    EXPECT_EQ(chain_length(first), r.count);
    // Chained in address order, one rounded size apart; the objects are writable to the end.
    char* p = first;
    for (int i = 0; i + 1 < r.count; ++i) {
      char* next = *reinterpret_cast<char**>(p);
      EXPECT_EQ(next - p, r.stride);
      p = next;
    }
    // The last object is written past its link up to the full stride, so the block holds count
    // whole objects.
    memset(p + sizeof(void*), 0xab, r.stride - sizeof(void*));
    long long bytes_after;
    int blocks_after;
    vesk_bulk_allocate_totals(&bytes_after, nullptr);
    // Either output of the totals may be null, so each one is fetched alone.
    vesk_bulk_allocate_totals(nullptr, &blocks_after);
    // The byte total grows by count times stride, not by the block size: 1365 * 48 = 65520 for the
    // 65536-byte block.
    EXPECT_EQ(bytes_after - bytes_before, static_cast<long long>(r.count) * r.stride);
    EXPECT_EQ(blocks_after - blocks_before, 1);
  }
}

TEST(BulkPool, ReusesGivenBackObjectsAndRefillsWhenEmpty) {
  // 96 / 24 gives 4 objects per block, so the fifth take needs a second block.
  vesk_bulk_pool pool("struct test_record", 24, 96);  // 4 objects per block
  int blocks_before;
  vesk_bulk_allocate_totals(nullptr, &blocks_before);
  std::set<void*> taken;
  for (int i = 0; i < 4; ++i) taken.insert(pool.take());
  int blocks;
  vesk_bulk_allocate_totals(nullptr, &blocks);
  EXPECT_EQ(blocks - blocks_before, 1);
  void* last = *taken.begin();
  pool.give_back(last);
  // Given-back objects are reused last in, first out.
  EXPECT_EQ(pool.take(), last);  // the most recently given back comes out first
  void* fifth = pool.take();     // exhausted: a new block
  EXPECT_EQ(taken.count(fifth), 0u);
  vesk_bulk_allocate_totals(nullptr, &blocks);
  EXPECT_EQ(blocks - blocks_before, 2);
}

TEST(PointerArray, GrowsOnTheSixtyFifthAddAndKeepsOrder) {
  vesk_pointer_array array;
  std::vector<int> values(200);
  // The first 64 pointers fit inline. The 65th moves the array out of line at double the capacity,
  // 128, and 200 pointers end at 256.
  for (int i = 0; i < 64; ++i) array.add(&values[i]);
  EXPECT_TRUE(array.is_inline());
  EXPECT_EQ(array.get_capacity(), 64);
  array.add(&values[64]);
  EXPECT_FALSE(array.is_inline());
  EXPECT_EQ(array.get_capacity(), 128);
  for (int i = 65; i < 200; ++i) array.add(&values[i]);
  EXPECT_EQ(array.get_capacity(), 256);
  ASSERT_EQ(array.get_count(), 200);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(array[i], &values[i]);
}

TEST(PointerArray, RemoveAtShiftsAndIgnoresBadIndexes) {
  int a, b, c;
  vesk_pointer_array array;
  array.add(&a);
  array.add(&b);
  array.add(&c);
  // With count 3, both -1 and 3 are out of range and change nothing.
  array.remove_at(-1);
  array.remove_at(3);
  EXPECT_EQ(array.get_count(), 3);
  array.remove_at(0);
  ASSERT_EQ(array.get_count(), 2);
  EXPECT_EQ(array[0], &b);
  EXPECT_EQ(array[1], &c);
  array.remove_at(1);
  ASSERT_EQ(array.get_count(), 1);
  EXPECT_EQ(array[0], &b);
}

TEST(Hashes, KnownValues) {
  // Reference values computed apart from this code; the third text has bytes above 127,
  // which must count as unsigned.
  EXPECT_EQ(vesk_string_hash(""), 447547777u);
  // A null string hashes the same as an empty one.
  EXPECT_EQ(vesk_string_hash(nullptr), 447547777u);
  EXPECT_EQ(vesk_string_hash("a"), 1519329944u);
  EXPECT_EQ(vesk_string_hash("hello"), 754283378u);
  EXPECT_EQ(vesk_string_hash("\xe9t\xe9"), 74475530u);
  EXPECT_EQ(vesk_string_hash("sound/rain.ogg"), 3581864028u);
  EXPECT_EQ(vesk_data_hash("", 0), 3333685062u);
  EXPECT_EQ(vesk_data_hash("a", 1), 15286729u);
  EXPECT_EQ(vesk_data_hash("\xe9t\xe9", 3), 4169662707u);
  EXPECT_NE(vesk_string_hash("abc"), vesk_string_hash("abcd"));
}

struct item {
  std::string name;
};
// item_hash and key_hash must give equal values for equal names, or find would search the wrong
// bucket.
uint32_t item_hash(const void* thing) {
  return vesk_string_hash(static_cast<const item*>(thing)->name.c_str());
}
uint32_t key_hash(const void* key) { return vesk_string_hash(static_cast<const char*>(key)); }
bool item_match(const void* thing, const void* key) {
  return static_cast<const item*>(thing)->name == static_cast<const char*>(key);
}
// Every thing lands in one chain.
uint32_t constant_hash(const void*) { return 7; }

class HashTable : public ::testing::Test {
protected:
  vesk_void_pointer_hash_table table{item_hash, key_hash, item_match};
  test_support::log_capture log;
};

TEST_F(HashTable, AddFindRemoveAndDuplicates) {
  item a{"alpha"}, b{"beta"}, a2{"alpha"};
  EXPECT_TRUE(table.add(&a));
  EXPECT_TRUE(table.add(&b));
  // The same pointer again is refused and logged. A different object with an equal key is accepted
  // further down.
  EXPECT_FALSE(table.add(&a));
  EXPECT_EQ(table.get_count(), 2);
  EXPECT_NE(log.text().find("Error in vesk_void_pointer_hash_table::add(), attempt to add "
                            "duplicate thing.\n"),
            std::string::npos);
  EXPECT_EQ(table.find("alpha"), &a);
  EXPECT_EQ(table.find("gamma"), nullptr);
  EXPECT_TRUE(table.add(&a2));  // equal key, other thing: stored, and found first (newest)
  EXPECT_EQ(table.find("alpha"), &a2);
  EXPECT_TRUE(table.remove(&a2));
  EXPECT_FALSE(table.remove(&a2));
  EXPECT_EQ(table.find("alpha"), &a);
  EXPECT_EQ(table.get_count(), 2);
  table.clear();
  EXPECT_EQ(table.get_count(), 0);
  EXPECT_EQ(table.find("beta"), nullptr);
  // clear keeps the initial 256 buckets.
  EXPECT_EQ(table.get_bucket_count(), 256u);
  EXPECT_TRUE(table.add(&b));
  EXPECT_EQ(table.find("beta"), &b);
}

TEST_F(HashTable, GrowsPastHalfLoadAndKeepsEverythingFindable) {
  std::vector<item> items(1000);
  for (int i = 0; i < 1000; ++i) items[i].name = "item" + std::to_string(i);
  // At 256 buckets, 129 things stay below half load. The 130th doubles the table to 512, later
  // growth reaches 1024 at 257, and 2048 at 513; 1000 things stay under half of 2048.
  for (int i = 0; i < 129; ++i) ASSERT_TRUE(table.add(&items[i]));
  EXPECT_EQ(table.get_bucket_count(), 256u);
  ASSERT_TRUE(table.add(&items[129]));
  EXPECT_EQ(table.get_bucket_count(), 512u);
  for (int i = 130; i < 1000; ++i) ASSERT_TRUE(table.add(&items[i]));
  EXPECT_EQ(table.get_bucket_count(), 2048u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(table.find(items[i].name.c_str()), &items[i]);

  vesk_void_pointer_hash_table_contents snapshot;
  snapshot.add(table);
  ASSERT_EQ(snapshot.count, 1000);
  std::set<void*> seen(snapshot.things, snapshot.things + snapshot.count);
  EXPECT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; i += 2) ASSERT_TRUE(table.remove(&items[i]));
  // A second add refills the snapshot rather than appending to it, so the count is 500, not 1500.
  snapshot.add(table);
  EXPECT_EQ(snapshot.count, 500);
  EXPECT_EQ(log.text(), "");
}

TEST_F(HashTable, LongChainIsReportedButAccepted) {
  // The constant hash puts every thing in bucket 7, and the match compares pointers.
  vesk_void_pointer_hash_table crowded(constant_hash, constant_hash,
                                       [](const void* t, const void* k) { return t == k; });
  std::vector<int> things(52);
  for (int& t : things) ASSERT_TRUE(crowded.add(&t));
  // Exactly one report, naming 51 things, is logged, yet all 52 adds succeed.
  EXPECT_EQ(log.text(),
            "Error in vesk_void_pointer_hash_table::add(), found 51 things in bucket 7.\n");
  EXPECT_EQ(crowded.get_count(), 52);
  // Snapshot walks one chain from its head: newest first.
  vesk_void_pointer_hash_table_contents snapshot;
  snapshot.add(crowded);
  ASSERT_EQ(snapshot.count, 52);
  EXPECT_EQ(snapshot.things[0], &things[51]);
  EXPECT_EQ(snapshot.things[51], &things[0]);
}

TEST(DirectionAngle, CompassPoints) {
  struct row {
    int x, y, degrees;
  };
  // Angles are counterclockwise from +x in whole degrees: (3,4) is 53.13 and gives 53, and (0,0)
  // gives 90.
  for (row r : {row{1, 0, 0}, row{0, 1, 90}, row{-1, 0, 180}, row{0, -1, 270}, row{1, -1, 315},
                row{-1, -1, 225}, row{-1, 1, 135}, row{3, 4, 53}, row{0, 0, 90}}) {
    EXPECT_EQ(vesk_direction_angle(r.x, r.y), r.degrees) << r.x << "," << r.y;
  }
  EXPECT_DOUBLE_EQ(vesk_direction_angle_double(0, 0), 90);
  EXPECT_DOUBLE_EQ(vesk_direction_angle_double(0, -2), 270);
  EXPECT_NEAR(vesk_direction_angle_double(1, 1), 45, 1e-6);
  EXPECT_NEAR(vesk_direction_angle_double(-1, -1), 225, 1e-6);
  // atan2 of -4 and 3 is -53.13 degrees, which becomes 306.87 after adding 360.
  EXPECT_NEAR(vesk_direction_angle_double(3, -4), 306.8698976, 1e-6);
}

}  // namespace
