/*
 * Tests vesk_socket_buffer. Buffers come from a pool that is refilled a block at a time and hands
 * them out cleared. fill_from_queue moves bytes from a vesk_socket_data_queue into a buffer.
 * try_write sends the unsent part, from written up to length, over a vesk_network_socket. The
 * TryWrite fixture gives a full buffer one end of a local socket pair and reads what arrives at
 * the other end.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "foundation/pool.h"
#include "net/socket_buffer.h"
#include "tests/support/test_support.h"

namespace {

TEST(SocketBuffer, PoolHandsOutClearedBuffersAndReusesThem) {
  // Earlier cases may have left buffers in the pool: hold them and the rest of a fresh
  // block (four buffers), so that the pool starts empty.
  vesk_socket_buffer* held = nullptr;
  // Keeps a buffer out of the pool by linking it onto held through next; all of them go back in
  // one release_chain at the end.
  auto hold = [&held] {
    vesk_socket_buffer* b = vesk_socket_buffer::allocate();
    b->next = held;
    held = b;
  };
  int blocks_at_start, blocks_now;
  vesk_bulk_allocate_totals(nullptr, &blocks_at_start);
  do {
    hold();
    vesk_bulk_allocate_totals(nullptr, &blocks_now);
  } while (blocks_now == blocks_at_start);
  for (int i = 0; i < 3; ++i) hold();

  int blocks_before;
  vesk_bulk_allocate_totals(nullptr, &blocks_before);
  std::set<vesk_socket_buffer*> seen;
  vesk_socket_buffer* chain = nullptr;
  for (int i = 0; i < 4; ++i) {
    vesk_socket_buffer* b = vesk_socket_buffer::allocate();
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(b->length, 0);
    EXPECT_EQ(b->written, 0);
    // The byte at data_area is dirtied below, so checking it again after reuse shows that allocate
    // clears it.
    EXPECT_EQ(b->data[vesk_socket_buffer::data_area], 0);
    b->length = 7;
    b->written = 3;
    b->data[vesk_socket_buffer::data_area] = 'x';
    seen.insert(b);
    b->next = chain;
    chain = b;
  }
  int blocks;
  vesk_bulk_allocate_totals(nullptr, &blocks);
  EXPECT_EQ(blocks - blocks_before, 1);  // four buffers per 65536-byte block
  // Returns every linked buffer and sets the head to null; the following call shows a null head
  // pointer is accepted.
  vesk_socket_buffer::release_chain(&chain);
  EXPECT_EQ(chain, nullptr);
  vesk_socket_buffer::release_chain(nullptr);
  for (int i = 0; i < 4; ++i) {
    vesk_socket_buffer* b = vesk_socket_buffer::allocate();
    // The same four buffers come back cleared, and no new block is fetched.
    EXPECT_EQ(seen.count(b), 1u);
    EXPECT_EQ(b->length, 0);
    EXPECT_EQ(b->written, 0);
    EXPECT_EQ(b->data[vesk_socket_buffer::data_area], 0);
  }
  vesk_bulk_allocate_totals(nullptr, &blocks);
  EXPECT_EQ(blocks - blocks_before, 1);
  vesk_socket_buffer::release_chain(&held);
}

TEST(SocketBuffer, FillFromQueueStopsAt15996Bytes) {
  vesk_socket_data_queue q;
  std::string data(20000, '\0');
  // Position-dependent bytes, so a copy from the wrong offset would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  q.put_data(data.data(), 20000);
  vesk_socket_buffer* b = vesk_socket_buffer::allocate();
  // A buffer takes at most 15996 bytes, leaving 4004 of the 20000 in the queue.
  EXPECT_EQ(b->fill_from_queue(q), 15996);
  EXPECT_EQ(b->fill_from_queue(q), 0);  // full
  EXPECT_EQ(std::string(b->data, 15996), data.substr(0, 15996));
  EXPECT_EQ(q.get_size(), 4004);
  vesk_socket_buffer* c = vesk_socket_buffer::allocate();
  memcpy(c->data, "ab", 2);
  c->length = 2;
  // Appends after the existing length: 2 + 4004 = 4006.
  EXPECT_EQ(c->fill_from_queue(q), 4004);
  EXPECT_EQ(c->length, 4006);
  EXPECT_EQ(std::string(c->data + 2, 4004), data.substr(15996));
  EXPECT_EQ(c->fill_from_queue(q), 0);  // empty queue
}

class TryWrite : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    socket.fd = pair[0];
    buffer = vesk_socket_buffer::allocate();
    // Filled to max_fill, so every write has that many bytes to send unless written says
    // otherwise.
    for (int i = 0; i < vesk_socket_buffer::max_fill; ++i) buffer->data[i] = static_cast<char>(i);
    buffer->length = vesk_socket_buffer::max_fill;
    // With SIGPIPE ignored, a write to a closed peer fails with an error instead of ending the
    // test process.
    signal(SIGPIPE, SIG_IGN);
  }
  void TearDown() override {
    close(pair[0]);
    // BrokenAndBadDescriptors closes pair[1] itself and marks it -1.
    if (pair[1] >= 0) close(pair[1]);
    vesk_socket_buffer::release(buffer);
  }
  std::string drain() {
    std::string out;
    char chunk[65536];
    ssize_t n;
    while ((n = recv(pair[1], chunk, sizeof chunk, MSG_DONTWAIT)) > 0) out.append(chunk, n);
    return out;
  }
  int pair[2];
  vesk_network_socket socket;
  vesk_socket_buffer* buffer;
  test_support::log_capture log;
};

TEST_F(TryWrite, PartialWritesResumeWhereTheyStopped) {
  int small = 4096;
  // Small send and receive buffers make each try_write send only part of the data.
  setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(socket.set_nonblocking());
  std::string received;
  int result, rounds = 0;
  // 1 means bytes remain and written has advanced without reaching length; 0 means everything went
  // out.
  while ((result = buffer->try_write(nullptr, socket)) == 1) {
    ASSERT_LT(buffer->written, buffer->length);
    received += drain();
    ++rounds;
  }
  EXPECT_EQ(result, 0);
  EXPECT_GT(rounds, 0);
  received += drain();
  EXPECT_EQ(received, std::string(buffer->data, buffer->length));
}

TEST_F(TryWrite, WouldBlockKeepsWrittenUnchanged) {
  ASSERT_TRUE(socket.set_nonblocking());
  std::string filler(65536, 'f');
  while (socket.write(filler.data(), 65536) > 0) {
  }
  // A write that would block returns 1 and leaves written where it was, with nothing logged.
  buffer->written = 100;
  EXPECT_EQ(buffer->try_write(nullptr, socket), 1);
  EXPECT_EQ(buffer->written, 100);
  EXPECT_EQ(log.text(), "");
}

// Counts SIGALRM deliveries from the repeating timer.
int alarms = 0;
void on_alarm(int) { ++alarms; }

TEST_F(TryWrite, FiveInterruptionsInARowBreakTheConnection) {
  // A blocking write into a full socket, interrupted by a repeating timer.
  std::string filler(65536, 'f');
  ASSERT_TRUE(socket.set_nonblocking());
  while (socket.write(filler.data(), 65536) > 0) {
  }
  ASSERT_TRUE(socket.set_blocking());
  struct sigaction action = {};
  action.sa_handler = on_alarm;  // no SA_RESTART: the write returns EINTR
  sigaction(SIGALRM, &action, nullptr);
  // Fires after 5 milliseconds and then every 5 milliseconds.
  itimerval timer = {{0, 5000}, {0, 5000}};
  setitimer(ITIMER_REAL, &timer, nullptr);
  // After repeated interrupted writes try_write returns -1, and written stays at 0.
  EXPECT_EQ(buffer->try_write(nullptr, socket), -1);
  timer = {};
  setitimer(ITIMER_REAL, &timer, nullptr);
  EXPECT_GE(alarms, 5);
  EXPECT_EQ(buffer->written, 0);
}

TEST_F(TryWrite, BrokenAndBadDescriptors) {
  close(pair[1]);
  pair[1] = -1;
  EXPECT_EQ(buffer->try_write(nullptr, socket), -1);  // broken pipe: no log line
  EXPECT_EQ(log.text(), "");
  vesk_network_socket closed;
  // A default-constructed socket has no open descriptor; the failure is logged with the socket's
  // error code.
  EXPECT_EQ(buffer->try_write(nullptr, closed), -1);
  // With nothing left to send, try_write returns 0 but logs a zero data size, quoting the length.
  buffer->written = buffer->length;
  EXPECT_EQ(buffer->try_write(nullptr, socket), 0);
  EXPECT_EQ(log.text(),
            "Error in vesk_socket_buffer::try_write(), write failed with vesk_network_socket "
            "error code -11.\n"
            "Error in vesk_socket_buffer::try_write(), data size was zero?  xlen was 15996.\n");
}

}  // namespace
