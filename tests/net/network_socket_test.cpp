/*
 * Checks the socket wrapper's errno translation, error texts and lifecycle. Every errno from -1 to
 * 300 must map to its table code or -1. Every code from -60 to 5 must give its text or "unknown
 * error" and a transient flag. Opening and closing must keep the global open-socket count
 * balanced, from one thread or from four. A loopback test takes a listener, a client and an
 * accepted socket through bind, listen, accept, connect, read, write and shutdown, and a last test
 * checks select and the descriptor range check.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/network_socket.h"
#include "tests/support/test_support.h"

namespace {

TEST(NetworkErrors, EveryErrnoMapsToItsCode) {
  // Any errno missing from this table, such as every other value up to 300, must come back as -1;
  // 0 maps to -2, which the text test calls "no error".
  const std::map<int, int> mapped = {
      {0, -2},          {EBADF, -11},      {EINVAL, -11},       {EBADFD, -11},
      {ENOTSOCK, -11},  {EFAULT, -12},     {ENFILE, -13},       {EMFILE, -13},
      {ENOMEM, -14},    {ENOBUFS, -14},    {EMSGSIZE, -15},     {EADDRINUSE, -16},
      {EPIPE, -20},     {ESHUTDOWN, -20},  {ECONNABORTED, -21}, {ECONNRESET, -21},
      {EHOSTDOWN, -22}, {EHOSTUNREACH, -23}, {ENETDOWN, -24},   {ENETUNREACH, -25},
      {ENETRESET, -26}, {EAGAIN, -30},     {ERESTART, -30},     {EINPROGRESS, -31},
      {EINTR, -32},     {ECONNREFUSED, -40}, {ETIMEDOUT, -41},  {EALREADY, -42},
      {EISCONN, -43},   {ENOTCONN, -44},
  };
  // Because EWOULDBLOCK equals EAGAIN, one entry covers both and the map has no duplicate key.
  static_assert(EWOULDBLOCK == EAGAIN, "one code for both");
  // Each value goes through both the value-taking form and the errno-reading form, so the two must
  // agree for every errno in range.
  for (int e = -1; e <= 300; ++e) {
    auto found = mapped.find(e);
    int expected = found == mapped.end() ? -1 : found->second;
    EXPECT_EQ(vesk_network_error_from_errno_value(e), expected) << "errno " << e;
    errno = e;
    EXPECT_EQ(vesk_network_error_from_errno(), expected) << "errno " << e;
  }
  // ESTALE has no entry, so it must fall back to -1 when named directly.
  EXPECT_EQ(vesk_network_error_from_errno_value(ESTALE), -1);
}

TEST(NetworkErrors, TextsAndTransience) {
  const std::map<int, std::string> texts = {
      {-2, "no error"},
      {-10, "network socket subsystem uninitialized"},
      {-11, "bad function argument"},
      {-12, "address/segmentation fault"},
      {-13, "out of file descriptors"},
      {-14, "oom or buffer space"},
      {-15, "data too big for operation"},
      {-16, "address in use"},
      {-20, "broken network pipe"},
      {-21, "connection aborted/reset"},
      {-22, "remote host down"},
      {-23, "remote host unreachable"},
      {-24, "network down"},
      {-25, "network unreachable"},
      {-26, "network was reset"},
      {-30, "would block"},
      {-31, "in progress"},
      {-32, "interrupted"},
      {-40, "connection refused"},
      {-41, "timeout"},
      {-42, "already done"},
      {-43, "already is connected"},
      {-44, "is not connected"},
  };
  // The range covers every listed code plus unlisted negatives and positives, which must all give
  // "unknown error".
  for (int code = -60; code <= 5; ++code) {
    auto found = texts.find(code);
    EXPECT_STREQ(vesk_network_error_text(code),
                 found == texts.end() ? "unknown error" : found->second.c_str())
        << code;
    // Only no error, would block, in progress and interrupted are transient; every other code,
    // known or not, must report false.
    bool transient = code == -2 || code == -30 || code == -31 || code == -32;
    EXPECT_EQ(vesk_network_error_is_transient(code), transient) << code;
  }
}

TEST(NetworkSocket, OpenCloseKeepTheCount) {
  int start = vesk_network_open_socket_count;
  vesk_network_socket s;
  EXPECT_EQ(s.fd, -1);
  // An invalid family makes open fail, leaving fd at -1 and the count unchanged.
  EXPECT_FALSE(s.open(-1, SOCK_STREAM, 0));
  EXPECT_EQ(s.fd, -1);
  EXPECT_EQ(vesk_network_open_socket_count, start);
  ASSERT_TRUE(s.open(AF_INET, SOCK_STREAM, 0));
  EXPECT_EQ(vesk_network_open_socket_count, start + 1);
  EXPECT_TRUE(s.set_nodelay());
  EXPECT_TRUE(s.set_reuseaddr());
  s.close();
  // The second close must not decrement the count again.
  s.close();
  EXPECT_EQ(s.fd, -1);
  EXPECT_EQ(vesk_network_open_socket_count, start);
  // Calls on a closed wrapper reach the system and come back as "bad function argument".
  char byte = 0;
  EXPECT_EQ(s.read(&byte, 1), -11);
  EXPECT_EQ(s.write(&byte, 1), -11);
  EXPECT_FALSE(s.set_nodelay());
  // Shutdown on a closed wrapper is only called; nothing about its outcome is checked.
  s.shutdown();
}

TEST(NetworkSocket, BlockingModeFailureIsLogged) {
  test_support::log_capture log;
  vesk_network_socket closed;
  // With fd still -1, both mode changes fail, and each logs exactly one line.
  EXPECT_FALSE(closed.set_nonblocking());
  EXPECT_FALSE(closed.set_blocking());
  EXPECT_EQ(log.text(),
            "Error in vesk_network_socket::set_nonblocking(), setting nonblocking mode failed.\n"
            "Error in vesk_network_socket::set_blocking(), setting blocking mode failed.\n");
}

// Port 0 lets bind pick a free port; every field is in network byte order.
sockaddr_in loopback(int port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

TEST(NetworkSocket, LoopbackConnectAcceptReadWrite) {
  int start = vesk_network_open_socket_count;
  vesk_network_socket listener, client, served;
  ASSERT_TRUE(listener.open(AF_INET, SOCK_STREAM, 0));
  ASSERT_TRUE(listener.set_reuseaddr());
  sockaddr_in address = loopback(0);
  ASSERT_TRUE(listener.bind(reinterpret_cast<sockaddr*>(&address), sizeof address));
  ASSERT_TRUE(listener.listen());
  socklen_t length = sizeof address;
  // getsockname reads back the port that was chosen, so address now names the live listener.
  getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length);

  // Nothing pending on a non-blocking listener.
  ASSERT_TRUE(listener.set_nonblocking());
  sockaddr_in peer;
  length = sizeof peer;
  // With no client yet, a non-blocking accept gives -30, would block.
  EXPECT_EQ(vesk_network_socket::accept(listener, served, reinterpret_cast<sockaddr*>(&peer),
                                        &length),
            -30);

  ASSERT_TRUE(client.open(AF_INET, SOCK_STREAM, 0));
  ASSERT_TRUE(client.set_nonblocking());
  EXPECT_TRUE(fcntl(client.fd, F_GETFL) & O_NONBLOCK);
  // A non-blocking loopback connect may finish at once (0) or report in progress (-31).
  int connected = client.connect(reinterpret_cast<sockaddr*>(&address), sizeof address);
  EXPECT_TRUE(connected == 0 || connected == -31) << connected;
  // Back in blocking mode, accept waits for the client instead of racing it.
  ASSERT_TRUE(listener.set_blocking());
  EXPECT_FALSE(fcntl(listener.fd, F_GETFL) & O_NONBLOCK);
  length = sizeof peer;
  // A successful accept returns 1 and fills served, so three sockets are now counted.
  ASSERT_EQ(vesk_network_socket::accept(listener, served, reinterpret_cast<sockaddr*>(&peer),
                                        &length),
            1);
  EXPECT_EQ(vesk_network_open_socket_count, start + 3);
  EXPECT_EQ(ntohl(peer.sin_addr.s_addr), INADDR_LOOPBACK);
  // Once the connect has completed, another attempt says so.
  int again;
  // Repeated connects poll until the handshake is done; -42 and -31 both mean it is still pending.
  do again = client.connect(reinterpret_cast<sockaddr*>(&address), sizeof address);
  while (again == -42 || again == -31);
  // The first call after completion may report the success itself.
  if (again == 0) again = client.connect(reinterpret_cast<sockaddr*>(&address), sizeof address);
  EXPECT_EQ(again, -43);

  char buffer[16];
  // Nothing has been sent yet, so the non-blocking client read must say would block.
  EXPECT_EQ(client.read(buffer, sizeof buffer), -30);
  EXPECT_EQ(served.write("hello", 5), 5);
  int got;
  do got = client.read(buffer, sizeof buffer);
  while (got == -30);
  EXPECT_EQ(std::string(buffer, got), "hello");
  // After the served side shuts down, the client read returns 0, end of stream.
  served.shutdown();
  do got = client.read(buffer, sizeof buffer);
  while (got == -30);
  EXPECT_EQ(got, 0);

  // A closed port refuses.
  int port = ntohs(address.sin_port);
  listener.close();
  vesk_network_socket refused;
  ASSERT_TRUE(refused.open(AF_INET, SOCK_STREAM, 0));
  sockaddr_in gone = loopback(port);
  EXPECT_EQ(refused.connect(reinterpret_cast<sockaddr*>(&gone), sizeof gone), -40);
  refused.close();
  client.close();
  served.close();
  EXPECT_EQ(vesk_network_open_socket_count, start);
}

TEST(NetworkSocket, CountIsSafeAcrossThreads) {
  int start = vesk_network_open_socket_count;
  std::vector<std::thread> threads;
  // Four threads run 2000 open/close pairs each; the count must end where it started, and a failed
  // open skips close so it stays balanced too.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        vesk_network_socket s;
        if (s.open(AF_INET, SOCK_STREAM, 0)) s.close();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(vesk_network_open_socket_count, start);
}

TEST(NetworkSelect, ReturnsCountOrCode) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // One byte written to pair[1] makes pair[0] readable, so a zero-timeout select reports 1 ready
  // descriptor.
  ASSERT_EQ(write(pair[1], "x", 1), 1);
  fd_set reads;
  FD_ZERO(&reads);
  FD_SET(pair[0], &reads);
  timeval zero = {0, 0};
  EXPECT_EQ(vesk_network_select(pair[0] + 1, &reads, nullptr, nullptr, &zero), 1);
  close(pair[0]);
  close(pair[1]);
  FD_ZERO(&reads);
  FD_SET(pair[0], &reads);
  zero = {0, 0};
  // Both ends are closed, so selecting on the stale descriptor fails with EBADF, which maps to
  // -11.
  EXPECT_EQ(vesk_network_select(pair[0] + 1, &reads, nullptr, nullptr, &zero), -11);
  // Only 0 through FD_SETSIZE - 1 fit an fd_set, so FD_SETSIZE and negatives are rejected.
  EXPECT_TRUE(vesk_network_fd_selectable(0));
  EXPECT_TRUE(vesk_network_fd_selectable(FD_SETSIZE - 1));
  EXPECT_FALSE(vesk_network_fd_selectable(FD_SETSIZE));
  EXPECT_FALSE(vesk_network_fd_selectable(-1));
}

}  // namespace
