/*
 * Tests the global socket list kept by vesk_server_socket. test_socket subclasses it and records
 * each read_fd call and each destruction in events. The fixture gives a socket one end of a local
 * socket pair and keeps the other end, so a case can write into it or close it. Each case drives
 * the list through its static entry points, such as read_sockets, select_for_writing,
 * destroy_socket, close_all_sockets, the destruct chain and accept_connection. It then checks the
 * resulting event order, the counters and the captured log text. Every case starts with the main
 * loop time at 1000, and close_time values are compared against it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logfile.h"
#include "net/server_socket.h"
#include "net/socket_buffer.h"
#include "tests/net/tls_pair.h"
#include "tests/support/test_support.h"

namespace {

// Shared by every test_socket and cleared in SetUp. Cases compare it whole, so the order in which
// the library reads and destroys sockets is part of what is checked.
std::vector<std::string> events;  // reads and destructions, in order

// Formats a pointer with %p, the same form the expected SOCKET_DEBUG and SOCKET_ERROR lines use
// for a socket's address.
std::string address_of(const void* pointer) {
  char text[40];
  snprintf(text, sizeof text, "%p", pointer);
  return text;
}

// The base constructor pushes each new socket onto the head of vesk_server_socket_world, so
// creating one is enough to put it under the list's control.
class test_socket : public vesk_server_socket {
public:
  // flags defaults to flag_connection. Passing flag_listening makes the socket one that
  // first_listening returns, as the first case shows.
  test_socket(const char* name, int flags = flag_connection) : vesk_server_socket(flags), name(name) {}
  ~test_socket() override { events.push_back(std::string("destroyed ") + name); }
  // The name and the type name appear as 'name/type' in every debug and error line, e.g. 'b/test'.
  const char* get_name() override { return name; }
  const char* get_type_name() override { return "test"; }
  void read_fd() override {
    events.push_back(std::string("read ") + name);
    // Only a socket given a TLS object consumes anything. On a plain descriptor the byte a test
    // wrote stays unread, so that socket is readable again on the next pass.
    if (tls) {
      char buffer[256];
      SSL_read(tls, buffer, 10);  // leaves the rest of a record pending
    }
  }
  const char* name;
};

class SocketList : public ::testing::Test {
protected:
  void SetUp() override {
    events.clear();
    // A socket whose close_time is at or below this is due: a close_time of 1000 is destroyed in
    // the first pass and 1001 is not.
    vesk_server_main_loop_time = 1000;
  }
  // A socket whose descriptor is one end of a local pair; the other end is returned.
  int connect_pair(vesk_server_socket* socket) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // The socket owns pair[0] from here on and the library closes it; only pair[1] goes into peers
    // for TearDown to close.
    socket->descriptor.fd = pair[0];
    // Raised by hand because the descriptor did not come through accept_connection. When the
    // library closes it, the count drops again, as the read-pass case checks.
    ++vesk_network_open_socket_count;
    peers.push_back(pair[1]);
    return pair[1];
  }
  void TearDown() override {
    for (int fd : peers) close(fd);
  }
  std::vector<int> peers;
  test_support::log_capture log;
};

TEST_F(SocketList, NewestFirstAndDebugLines) {
  auto* a = new test_socket("a");
  // Switch 1 is on before b is made, so b's addition to the list is logged and a's is not.
  vesk_server_socket_debug_switches[1] = 1;
  auto* b = new test_socket("b", vesk_server_socket::flag_listening);
  // The text is longer than ip_text holds; the expectation below shows it cut to its first 19
  // characters, "10.20.30.40.50.60.7".
  b->set_ip_text("10.20.30.40.50.60.70.80");
  b->port = 3020;
  EXPECT_STREQ(b->ip_text, "10.20.30.40.50.60.7");
  EXPECT_EQ(vesk_server_socket_world, b);
  EXPECT_EQ(b->next, a);
  // A null message prints as "(null)" after the bracketed address and port.
  vesk_server_socket::socket_debug(b, nullptr);
  vesk_server_socket::socket_debug(nullptr, "plain");
  vesk_server_socket_debug_switches[1] = 0;
  // With switch 1 off again this line is dropped, while socket_error below is logged regardless. a
  // has no address and port 0, hence "[:0]".
  vesk_server_socket::socket_debug(b, "not shown");
  vesk_server_socket::socket_error(a, "shown");
  b->set_ip_text(nullptr);
  EXPECT_STREQ(b->ip_text, "");

  // address first holds b's pointer and is then overwritten with a's. Only a's is in it when the
  // SOCKET_ERROR line is appended.
  char address[40];
  snprintf(address, sizeof address, "(%p)", static_cast<void*>(b));
  std::string b_line = std::string("SOCKET_DEBUG - ") + address + " 'b/test' [";
  snprintf(address, sizeof address, "(%p)", static_cast<void*>(a));
  std::string added = std::string("SOCKET_DEBUG - (") + address_of(b) + ") ";
  EXPECT_EQ(log.text(), added + "vesk_server_socket::add_to_world()\n" + b_line +
                            "10.20.30.40.50.60.7:3020] (null)\n"
                            "SOCKET_DEBUG - plain\n"
                            "SOCKET_ERROR - " + address + " 'a/test' [:0] shown\n");
  // a has flag_connection, so b is the only listening socket and the walk ends after it.
  EXPECT_EQ(vesk_server_socket::first_listening(), b);
  EXPECT_EQ(vesk_server_socket::next_listening(b), nullptr);
  // Only sockets of the connection class count as writeable, whatever their flags say.
  EXPECT_EQ(vesk_server_socket::first_writeable(), nullptr);
  EXPECT_EQ(vesk_server_socket::as_writeable(a), nullptr);
  EXPECT_EQ(vesk_server_socket::as_writeable(b), nullptr);
  EXPECT_EQ(vesk_server_socket::as_listening(b), b);
  // A matching descriptor is still not found because a is not of the connection class. Resetting
  // it to -1 keeps the list from polling or closing a number the test never opened.
  a->descriptor.fd = 77;
  EXPECT_EQ(vesk_server_socket::find_writeable_by_descriptor(77), nullptr);
  a->descriptor.fd = -1;
}

TEST_F(SocketList, ReadPassReadsReadableAndDestroysDueCloses) {
  auto* quiet = new test_socket("quiet");
  auto* talking = new test_socket("talking");
  auto* closing_now = new test_socket("closing now");
  auto* closing_later = new test_socket("closing later");
  // Has no descriptor, so it is never polled and stays on the list through both passes.
  new test_socket("no descriptor");
  connect_pair(quiet);
  ASSERT_EQ(write(connect_pair(talking), "x", 1), 1);
  ASSERT_EQ(write(connect_pair(closing_now), "x", 1), 1);
  ASSERT_EQ(write(connect_pair(closing_later), "x", 1), 1);
  // closing_now is due at loop time 1000 and closing_later only at 1001. The events show neither
  // waiting byte is read: a socket with a close time set is skipped for reading, apart from
  // pending TLS data.
  closing_now->close_time = 1000;
  closing_later->close_time = 1001;
  int open_before = vesk_network_open_socket_count;

  // quiet has nothing to read and is left alone. The expected events put the destruction of the
  // due socket before the read.
  vesk_server_socket::read_sockets();
  EXPECT_EQ(events, (std::vector<std::string>{"destroyed closing now", "read talking"}));
  EXPECT_EQ(vesk_network_open_socket_count, open_before - 1);  // its descriptor was closed
  EXPECT_EQ(log.text(), "");  // deleted by the library: no complaint

  events.clear();
  vesk_server_main_loop_time = 1001;
  vesk_server_socket::read_sockets();
  EXPECT_EQ(events, (std::vector<std::string>{"destroyed closing later", "read talking"}));
  // Left on the list are quiet, talking and the socket without a descriptor.
  int count = 0;
  for (auto* s = vesk_server_socket_world; s; s = s->next) ++count;
  EXPECT_EQ(count, 3);
}

TEST_F(SocketList, ReferencedSocketWaitsOnTheDestructChain) {
  // Switch 0 turns on the lifecycle lines checked at the end.
  vesk_server_socket_debug_switches[0] = 1;
  auto* held = new test_socket("held");
  // With a reference held, read_sockets unlinks the due socket from the world and queues it on the
  // destruct chain instead of deleting it.
  held->reference_count = 1;
  held->close_time = 5;
  vesk_server_socket::read_sockets();
  EXPECT_EQ(vesk_server_socket_world, nullptr);
  EXPECT_TRUE(vesk_server_socket::is_on_destruct_chain(held));
  vesk_server_socket::run_destruct_chain();
  EXPECT_TRUE(events.empty());
  // The count goes 1, 0, -1, and the second call logs the negative count. run_destruct_chain then
  // deletes the socket and logs the -1 again.
  vesk_server_socket::decrement_reference_count(held);
  vesk_server_socket::decrement_reference_count(held);
  vesk_server_socket::run_destruct_chain();
  EXPECT_EQ(events, std::vector<std::string>{"destroyed held"});
  EXPECT_EQ(vesk_server_socket_destruct_chain, nullptr);
  std::string text = log.text();
  for (const char* line :
       {"vesk_server_socket::read_sockets() - closing timer 0.\n",
        "vesk_server_socket::destroy_socket_already_removed() - queueing destruct.\n",
        "vesk_server_socket::run_destruct_chain(), doing nothing.\n",
        "Error in vesk_server_socket::decrement_reference_count(), got ref count of -1.\n",
        "vesk_server_socket::run_destruct_chain(), final destruct.\n",
        "Error in vesk_server_socket::run_destruct_chain(), got ref count of -1.\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

TEST_F(SocketList, DestroyAndCloseAll) {
  auto* a = new test_socket("a");
  auto* b = new test_socket("b");
  connect_pair(a);
  vesk_server_socket::destroy_socket(a);
  EXPECT_EQ(events, std::vector<std::string>{"destroyed a"});
  EXPECT_EQ(vesk_server_socket_world, b);
  // Lives on the stack. Resetting the head to b takes it back off the list, so destroy_socket
  // cannot find it, logs the temp==NULL error and does not delete it.
  test_socket outside("outside");  // pushed on the list by its constructor
  vesk_server_socket_world = b;
  vesk_server_socket::destroy_socket(&outside);
  EXPECT_NE(log.text().find("Error in vesk_server_socket::destroy_socket(), temp==NULL?\n"),
            std::string::npos);
  connect_pair(b);
  // Empties the list and closes b's descriptor but does not delete b: the events still hold only
  // a's destruction.
  vesk_server_socket::close_all_sockets();
  EXPECT_EQ(vesk_server_socket_world, nullptr);
  EXPECT_EQ(b->descriptor.fd, -1);
  EXPECT_EQ(events, std::vector<std::string>{"destroyed a"});
  // Deleting a socket directly, rather than through the library, is reported as a destruct out of
  // lock.
  delete b;
  EXPECT_NE(log.text().find("CRITICAL ERROR - SOCKET DESTRUCT OUT OF LOCK.\n"), std::string::npos);
}

TEST_F(SocketList, WritePollingIncludesClosingConnectionSockets) {
  auto* open_socket = new test_socket("open");
  auto* closing = new test_socket("closing");
  auto* full = new test_socket("full");
  // Listening sockets are left out of write polling even with an open descriptor.
  auto* listening = new test_socket("listening", vesk_server_socket::flag_listening);
  auto* unopened = new test_socket("unopened");
  connect_pair(open_socket);
  connect_pair(closing);
  connect_pair(full);
  connect_pair(listening);
  closing->close_time = 2000;
  // Writes until a nonblocking write takes nothing more, so select does not report this socket as
  // writable.
  full->descriptor.set_nonblocking();
  std::string filler(65536, 'f');
  while (full->descriptor.write(filler.data(), 65536) > 0) {
  }
  // Counts open and closing: a close time does not exclude a connection socket from write polling,
  // while full, listening and unopened are left out.
  EXPECT_EQ(vesk_server_socket::select_for_writing(), 2);
  EXPECT_EQ(vesk_server_socket::write_ready(open_socket), 1);
  EXPECT_EQ(vesk_server_socket::write_ready(closing), 1);
  EXPECT_EQ(vesk_server_socket::write_ready(full), 0);
  EXPECT_EQ(vesk_server_socket::write_ready(listening), 0);
  EXPECT_EQ(vesk_server_socket::write_ready(unopened), 0);
}

TEST_F(SocketList, SelectWithoutDescriptorsAndFailedSelect) {
  new test_socket("none");
  EXPECT_EQ(vesk_server_socket::select_sockets(0, nullptr, nullptr, nullptr), 0);
  vesk_server_socket::read_sockets();
  EXPECT_EQ(vesk_server_socket::select_for_writing(), 0);
  EXPECT_EQ(log.text(), "");
  // A descriptor that was closed behind the list's back makes select fail.
  vesk_client_debug_printf("start\n");  // opens the logfile, so it cannot take the number
  // dup(0) gives the lowest free number, which is closed at once, so the socket keeps a number
  // that is no longer open. The logfile was opened above, so nothing reuses that number before the
  // passes.
  auto* stale = new test_socket("stale");
  stale->descriptor.fd = dup(0);
  close(stale->descriptor.fd);
  vesk_server_socket::read_sockets();
  // Both passes fail in select. Each logs the error text and then its own line, and write polling
  // returns -1.
  EXPECT_EQ(vesk_server_socket::select_for_writing(), -1);
  EXPECT_EQ(log.text(),
            "start\n"
            "Error in select: bad function argument\n"
            "Error in read_sockets(), select call failed.\n"
            "Error in select: bad function argument\n"
            "Error in write_sockets(), select call failed.\n");
  // Cleared so that no later pass polls or closes the stale number.
  stale->descriptor.fd = -1;
}

TEST_F(SocketList, DescriptorBeyondSelectLimitIsRefusedNotOverflowed) {
  rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  // A descriptor 100 above FD_SETSIZE. The soft limit is raised to high + 1 so dup2 can create it,
  // and the case is skipped when the hard limit does not allow that.
  const int high = FD_SETSIZE + 100;
  if (limit.rlim_max < static_cast<rlim_t>(high + 1)) GTEST_SKIP() << "descriptor limit too low";
  limit.rlim_cur = high + 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  auto* normal = new test_socket("normal");
  auto* beyond = new test_socket("beyond");
  ASSERT_EQ(write(connect_pair(normal), "x", 1), 1);
  int peer = connect_pair(beyond);
  ASSERT_EQ(write(peer, "x", 1), 1);
  // Moves beyond's end of the pair to the high number and closes the original, so beyond now sits
  // past what an fd_set can hold.
  ASSERT_EQ(dup2(beyond->descriptor.fd, high), high);
  close(beyond->descriptor.fd);
  beyond->descriptor.fd = high;

  // Two passes: normal is read in each, since its byte is never consumed, while beyond is refused.
  // The expected log holds one error line for beyond across both passes, and write polling counts
  // only normal.
  vesk_server_socket::read_sockets();
  vesk_server_socket::read_sockets();
  EXPECT_EQ(vesk_server_socket::select_for_writing(), 1);
  EXPECT_EQ(vesk_server_socket::write_ready(beyond), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"read normal", "read normal"}));
  char address[40];
  snprintf(address, sizeof address, "(%p)", static_cast<void*>(beyond));
  // The expected text names FD_SETSIZE as 1024, so this expectation assumes that value on the
  // platform.
  EXPECT_EQ(log.text(), std::string("SOCKET_ERROR - ") + address +
                            " 'beyond/test' [:0] Error in vesk_server_socket::read_sockets(), "
                            "descriptor " + std::to_string(high) +
                            " is not below FD_SETSIZE 1024, socket cannot be polled.\n");
}

TEST_F(SocketList, PendingTlsBytesAreReadEvenWhenNotReadableOrClosing) {
  tls_pair tls;
  ASSERT_TRUE(tls.open());
  auto* secure = new test_socket("secure");
  // The socket takes over the client's descriptor, and clearing it in the pair keeps tls_pair from
  // closing it as well.
  secure->descriptor.fd = tls.fds[0];
  tls.fds[0] = -1;
  secure->tls = tls.client;
  tls.client = nullptr;  // the socket frees it
  std::string record(100, 'r');
  ASSERT_EQ(SSL_write(tls.server, record.data(), 100), 100);

  vesk_server_socket::read_sockets();  // reads 10 of the 100 decrypted bytes
  ASSERT_EQ(events, std::vector<std::string>{"read secure"});
  ASSERT_GT(SSL_pending(secure->tls), 0);
  // 1500 is later than the loop time of 1000, so the socket is closing but not due. No new bytes
  // arrive on the descriptor, so only the bytes still pending inside TLS make read_sockets call
  // read_fd again.
  secure->close_time = 1500;
  vesk_server_socket::read_sockets();
  EXPECT_EQ(events, (std::vector<std::string>{"read secure", "read secure"}));

  // A socket buffer goes out through TLS whole.
  vesk_socket_buffer* buffer = vesk_socket_buffer::allocate();
  memcpy(buffer->data, "through tls", 11);
  buffer->length = 11;
  // 0 means all 11 bytes went out; the server side then reads them back in one piece.
  EXPECT_EQ(buffer->try_write(secure->tls, secure->descriptor), 0);
  char got[32];
  int n = SSL_read(tls.server, got, sizeof got);
  EXPECT_EQ(std::string(got, n > 0 ? n : 0), "through tls");
  vesk_socket_buffer::release(buffer);

  // The close time is now reached, so the next pass treats the socket as due.
  vesk_server_main_loop_time = 1500;
  vesk_server_socket::read_sockets();  // destroys it and frees the TLS object
  EXPECT_EQ(events.back(), "destroyed secure");
}

class Accept : public SocketList {
protected:
  void SetUp() override {
    SocketList::SetUp();
    // Bound to loopback with port zero, so the system picks a free port. getsockname then reads
    // the chosen address back into port for clients to connect to.
    listening = new test_socket("listener", vesk_server_socket::flag_listening);
    ASSERT_TRUE(listening->descriptor.open(AF_INET, SOCK_STREAM, 0));
    // The accept failure and limit messages quote this text.
    listening->set_ip_text("127.0.0.1");
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(listening->descriptor.bind(reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_TRUE(listening->descriptor.listen());
    socklen_t length = sizeof address;
    getsockname(listening->descriptor.fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = address;
  }
  // Connects a client to the listener and accepts it into a new socket.
  bool accept_one(test_socket** accepted) {
    // The client end goes into peers so TearDown closes it. connect completes against the listen
    // backlog before accept_connection runs.
    int client = socket(AF_INET, SOCK_STREAM, 0);
    peers.push_back(client);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&port), sizeof port), 0);
    *accepted = new test_socket("accepted");
    return vesk_server_socket::accept_connection(listening, *accepted);
  }
  test_socket* listening;
  sockaddr_in port;
};

TEST_F(Accept, AcceptsNonBlockingWithPeerAddress) {
  test_socket* accepted;
  ASSERT_TRUE(accept_one(&accepted));
  EXPECT_STREQ(accepted->ip_text, "127.0.0.1");
  // Accepted descriptors come back nonblocking and carry the peer's address text.
  EXPECT_TRUE(fcntl(accepted->descriptor.fd, F_GETFL) & O_NONBLOCK);
  EXPECT_EQ(log.text(), "");
  // With the listener nonblocking and no client waiting, accept fails at once instead of hanging,
  // and the failure is logged with the listener's address.
  listening->descriptor.set_nonblocking();
  auto* nothing = new test_socket("nothing");
  EXPECT_FALSE(vesk_server_socket::accept_connection(listening, nothing));
  EXPECT_EQ(log.text(), "Socket accept failure on socket 127.0.0.1: would block.\n");
}

TEST_F(Accept, SocketLimitsAndWarnings) {
  // The count includes the listener and the new descriptor.
  int base = vesk_network_open_socket_count;
  test_socket* accepted;
  // At 400 the connection is refused and its descriptor closed, leaving fd -1. At 300 it is
  // accepted, with a warning that names 301. The count is restored afterwards.
  vesk_network_open_socket_count = 400;
  EXPECT_FALSE(accept_one(&accepted));
  EXPECT_EQ(accepted->descriptor.fd, -1);
  vesk_network_open_socket_count = 300;
  EXPECT_TRUE(accept_one(&accepted));
  vesk_network_open_socket_count = base;
  EXPECT_EQ(log.text(),
            "Socket limit of 400 exceeded! Address: [127.0.0.1]\n"
            "Warning - opened socket 301, max limit 400.\n");
}

TEST_F(Accept, HighDescriptorIsReported) {
  std::vector<int> fillers;
  // Takes every free number up to 449, so the client socket in accept_one gets 450 and the
  // accepted one 451. The case is skipped when 449 was already in use.
  int fd;
  while ((fd = dup(0)) < 449) fillers.push_back(fd);
  if (fd > 449) GTEST_SKIP() << "descriptors in use above 449";
  fillers.push_back(fd);
  test_socket* accepted;
  EXPECT_TRUE(accept_one(&accepted));
  EXPECT_EQ(accepted->descriptor.fd, 451);
  // Above 400 the descriptor number itself draws a warning, separate from the socket count.
  EXPECT_EQ(log.text(), "Warning - opened file descriptor 451, max limit 400.\n");
  for (int f : fillers) close(f);
}

}  // namespace
