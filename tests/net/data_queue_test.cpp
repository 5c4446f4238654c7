/*
 * Exercises the socket data queue, which stores bytes in fixed-size chunks taken from and returned
 * to a shared free list. The cases check where chunks are split, the chunk limit and overflow
 * flag, line reading across chunks, copying without consuming, and reuse of chunks through the
 * free list, including from several threads. Each case starts from a fresh queue, but the free
 * list is shared by all of them.
 */
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/data_queue.h"
#include "tests/support/test_support.h"

namespace {

// Payload bytes per chunk; the first case pins it to 4072 inside a 4088-byte chunk.
constexpr int chunk = private_socket_queue_buffer::data_size;

// Drains the queue through a 1000-byte buffer until read_block returns zero, so a read that spans
// several chunks is rebuilt in order.
std::string read_all(vesk_socket_data_queue& q) {
  std::string out;
  char buffer[1000];
  int n;
  while ((n = q.read_block(buffer, sizeof buffer)) > 0) out.append(buffer, n);
  return out;
}

TEST(DataQueue, ChunkBoundaries) {
  EXPECT_EQ(chunk, 4072);
  EXPECT_EQ(sizeof(private_socket_queue_buffer), 4088u);
  vesk_socket_data_queue q;
  EXPECT_TRUE(q.is_empty());
  // An empty queue with no limit set reports -1.
  EXPECT_EQ(q.get_remaining_space(), -1);
  std::string data(chunk, 'a');
  EXPECT_EQ(q.put_data(data.data(), chunk), chunk);
  EXPECT_EQ(q.get_chunk_count(), 1);
  // Exactly one chunk's worth of data fills the head without adding a second chunk; only the next
  // byte adds one.
  EXPECT_FALSE(q.has_tail());
  EXPECT_TRUE(q.put_char('b'));
  EXPECT_EQ(q.get_chunk_count(), 2);
  EXPECT_TRUE(q.has_tail());
  EXPECT_EQ(q.get_size(), chunk + 1);
  EXPECT_EQ(read_all(q), data + "b");
  EXPECT_EQ(q.get_chunk_count(), 1);  // the part-filled chunk stays as the head
  EXPECT_TRUE(q.is_empty());
  EXPECT_EQ(q.put_string("more"), 4);
  EXPECT_EQ(q.get_chunk_count(), 1);
  EXPECT_EQ(read_all(q), "more");
}

TEST(DataQueue, LimitRefusesAndRecovers) {
  vesk_socket_data_queue q;
  q.max_chunks = 2;
  std::string data(2 * chunk, 'x');
  // Each byte differs from its neighbours, so a chunk read twice or out of order fails the
  // comparison.
  for (int i = 0; i < 2 * chunk; ++i) data[i] = static_cast<char>(i * 7);
  EXPECT_EQ(q.put_data(data.data(), 2 * chunk), 2 * chunk);
  EXPECT_EQ(q.get_remaining_space(), 0);
  EXPECT_FALSE(q.get_overflow());
  // With both chunks full, the refused byte sets the overflow flag, and later puts store nothing.
  EXPECT_FALSE(q.put_char('!'));
  EXPECT_TRUE(q.get_overflow());
  EXPECT_EQ(q.put_data("abc", 3), 0);
  EXPECT_EQ(q.put_string("abc"), 0);
  std::string first(chunk, '\0');
  EXPECT_EQ(q.read_block(&first[0], chunk), chunk);
  EXPECT_EQ(first, data.substr(0, chunk));
  EXPECT_EQ(q.get_chunk_count(), 1);
  // Reading one whole chunk frees it and clears the flag, so the next put fits again.
  EXPECT_FALSE(q.get_overflow());
  EXPECT_EQ(q.put_data("abc", 3), 3);
  EXPECT_EQ(read_all(q), data.substr(chunk) + "abc");  // nothing lost, nothing doubled
}

TEST(DataQueue, RemainingSpaceCountsConsumedBytesOfTheHead) {
  test_support::log_capture log;
  vesk_socket_data_queue q;
  q.max_chunks = 2;
  std::string data(100, 'r');
  q.put_data(data.data(), 100);
  char sink[60];
  EXPECT_EQ(q.read_block(sink, 60), 60);
  // The 60 bytes already read from the head still count as used: 2 × 4072 − 100 = 8044.
  EXPECT_EQ(q.get_remaining_space(), 8044);
  // A limit lowered below what is held.
  std::string more(2 * chunk, 'm');
  q.max_chunks = 3;
  q.put_data(more.data(), static_cast<int>(more.size()));
  // Lowering the limit after three chunks are held would make the space negative; it is reported
  // as 0, with a warning.
  q.max_chunks = 2;
  EXPECT_EQ(q.get_remaining_space(), 0);
  EXPECT_EQ(log.text(),
            "Warning in vesk_socket_data_queue::get_remaining_space(), negative available space?\n");
}

TEST(DataQueue, ReadBlockLargerThanQueued) {
  vesk_socket_data_queue q;
  char buffer[100];
  EXPECT_EQ(q.read_block(buffer, 100), 0);
  q.put_string("hello");
  EXPECT_EQ(q.read_block(buffer, 100), 5);
  // The emptied head chunk is kept for the next put rather than released.
  EXPECT_EQ(q.get_chunk_count(), 1);
  EXPECT_TRUE(q.is_empty());
  EXPECT_EQ(q.get_size(), 0);
  EXPECT_EQ(q.read_block(buffer, 100), 0);
}

TEST(DataQueue, LinesIncludingOnesCutAcrossChunks) {
  vesk_socket_data_queue q;
  vesk_fixed_string line("stale");
  q.put_data("ab\ncd", 5);
  EXPECT_EQ(q.get_line(line), 2);
  EXPECT_STREQ(line.text(), "ab");
  EXPECT_EQ(q.get_line(line), 2);  // a partial line is consumed too
  EXPECT_STREQ(line.text(), "cd");
  EXPECT_EQ(q.get_line(line), 0);
  EXPECT_STREQ(line.text(), "");

  // The filler and its newline leave two bytes of the first chunk, so "he" of "hello" ends that
  // chunk and "llo" begins the next.
  std::string filler(chunk - 3, 'f');
  std::string text = filler + "\nhello\n\nworld\n";  // "hello" starts in the first chunk
  q.reset();
  EXPECT_EQ(q.put_data(text.data(), static_cast<int>(text.size())),
            static_cast<int>(text.size()));
  EXPECT_EQ(q.get_chunk_count(), 2);
  EXPECT_EQ(q.get_line(line), chunk - 3);
  EXPECT_EQ(q.get_line(line), 5);
  EXPECT_STREQ(line.text(), "hello");
  // Reading past the first chunk gives it back, which leaves one chunk.
  EXPECT_EQ(q.get_chunk_count(), 1);
  EXPECT_EQ(q.get_line(line), 0);  // the empty line
  EXPECT_EQ(q.get_line(line), 5);
  EXPECT_STREQ(line.text(), "world");
  EXPECT_TRUE(q.is_empty());
}

TEST(DataQueue, OverlongLineStopsAtTheDestinationAndKeepsTheRest) {
  test_support::log_capture log;
  vesk_socket_data_queue q;
  vesk_fixed_string line;
  // 5999 is the most the destination string holds, so this line fits exactly and logs nothing.
  std::string exact(5999, 'e');
  q.put_string((exact + "\nnext\n").c_str());
  EXPECT_EQ(q.get_line(line), 5999);
  EXPECT_EQ(q.get_line(line), 4);
  EXPECT_EQ(log.text(), "");

  std::string longer(6005, 'l');
  q.put_string((longer + "\n").c_str());
  // The longer line fills the destination with 5999 bytes and keeps the other 6 for the next call,
  // with a warning.
  EXPECT_EQ(q.get_line(line), 5999);
  EXPECT_FALSE(line.is_cut());
  EXPECT_EQ(q.get_line(line), 6);
  EXPECT_STREQ(line.text(), "llllll");
  EXPECT_EQ(log.text(), "Warning in vesk_socket_data_queue::get_line(), dest buffer full.\n");
}

TEST(DataQueue, CopyWithoutRemove) {
  test_support::log_capture log;
  vesk_socket_data_queue q;
  vesk_fixed_string copy("untouched");
  // An empty queue copies nothing, returns true and leaves the destination as it was.
  EXPECT_TRUE(q.copy_text_without_remove(copy));
  EXPECT_STREQ(copy.text(), "untouched");
  std::string text(chunk + 10, 'c');
  q.put_string(text.c_str());
  char sink[5];
  q.read_block(sink, 5);
  EXPECT_TRUE(q.copy_text_without_remove(copy));
  EXPECT_EQ(std::string(copy.text()), text.substr(5));
  EXPECT_EQ(q.get_size(), chunk + 5);  // nothing consumed

  // An embedded zero byte makes the copy fail and log "bailing on data zero".
  q.put_data("a\0b", 3);
  EXPECT_FALSE(q.copy_text_without_remove(copy));
  q.reset();
  std::string big(7000, 'B');
  q.put_string(big.c_str());
  EXPECT_FALSE(q.copy_text_without_remove(copy));
  // Text longer than the destination is copied up to its 5999-byte capacity, and the copy reports
  // failure.
  EXPECT_EQ(copy.length(), 5999);
  EXPECT_EQ(log.text(),
            "Warning in vesk_socket_data_queue::copy_text_without_remove(), bailing on data zero.\n"
            "Warning in vesk_socket_data_queue::copy_text_without_remove(), dest buffer full.\n");
}

TEST(DataQueue, ChunksAreReusedThroughTheFreeList) {
  // Earlier cases may have left chunks on the free list: hold them so that it starts empty.
  private_socket_queue_buffer* held = nullptr;
  // Takes every spare chunk into a private list so the counts below start from an empty free list.
  while (private_socket_queue_buffer::free_list_length() > 0) {
    private_socket_queue_buffer* spare = private_socket_queue_buffer::get_buffer();
    spare->next = held;
    held = spare;
  }
  int free_before = private_socket_queue_buffer::free_list_length();
  {
    vesk_socket_data_queue q;
    std::string data(3 * chunk, 'z');
    q.put_data(data.data(), static_cast<int>(data.size()));
    q.reset();
    EXPECT_EQ(q.get_chunk_count(), 0);
    EXPECT_TRUE(q.is_empty());
    int freed = private_socket_queue_buffer::free_list_length();
    EXPECT_EQ(freed, free_before + 3);
    q.put_data(data.data(), 2 * chunk);
    EXPECT_EQ(private_socket_queue_buffer::free_list_length(), freed - 2);
    char sink[chunk];
    // A chunk read to its end goes back to the free list before the call returns.
    q.read_block(sink, chunk);  // a full chunk read to its end goes back at once
    EXPECT_EQ(private_socket_queue_buffer::free_list_length(), freed - 1);
    private_socket_queue_buffer* list = private_socket_queue_buffer::get_buffer();
    list->next = private_socket_queue_buffer::get_buffer();
    // Returns both chunks and sets the list pointer to null.
    vesk_socket_data_queue::release_chunk_list(&list);
    EXPECT_EQ(list, nullptr);
  }
  // The destructor gave back the last chunk.
  EXPECT_EQ(private_socket_queue_buffer::free_list_length(), free_before + 3);
  // Gives back the chunks held at the start so that later cases find them again.
  vesk_socket_data_queue::release_chunk_list(&held);
}

// The GUI thread and the soundpack updater take and return chunks at the same time: every
// queue must get back exactly what it put in.
TEST(DataQueue, FreeListIsSafeAcrossThreads) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &failures] {
      std::mt19937 random(t);
      vesk_socket_data_queue q;
      std::string expected, got;
      // Each thread's byte counter starts at its own value and runs on across rounds, so any lost,
      // doubled or reordered byte shows when the strings are compared.
      unsigned char next = static_cast<unsigned char>(t * 40);
      std::vector<char> buffer(3 * chunk);
      for (int round = 0; round < 3000; ++round) {
        int n = static_cast<int>(random() % buffer.size());
        for (int i = 0; i < n; ++i) buffer[i] = static_cast<char>(next++);
        q.put_data(buffer.data(), n);
        expected.append(buffer.data(), n);
        int m = q.read_block(buffer.data(), static_cast<int>(random() % buffer.size()));
        got.append(buffer.data(), m);
        // Every 100 rounds the rest of the queue is drained, the whole round is compared, and a
        // reset returns the chunks to the shared list while the other threads keep using it.
        if (round % 100 == 99) {
          got += read_all(q);
          if (got != expected) ++failures;
          expected.clear();
          got.clear();
          q.reset();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
