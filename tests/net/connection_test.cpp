// The connection socket and vesk_tcp_socket against real peers on 127.0.0.1: TLS with the
// peer check, plaintext and silent peers, refused ports, full backlogs, orderly closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/config_dir.h"
#include "foundation/log.h"
#include "net/server_main.h"
#include "net/server_socket_writeable.h"
#include "net/socket_filter.h"
#include "net/tcp_socket.h"
#include "net/tls.h"
#include "tests/net/tls_pair.h"
#include "tests/support/game_server_process.h"
#include "tests/support/test_support.h"

namespace {

// The fake clock's current time in microseconds. Tests move it forward by hand to cross deadlines
// without waiting, and SetUp sets it back to the same start before each test.
int64_t fake_now_us = 0;
// Installed with vesk_server_main_set_clock in SetUp, so the main loop's time is whatever
// fake_now_us holds at the moment it asks.
int64_t fake_clock() { return fake_now_us; }

// Joins a path relative to the source tree onto the root given by the build macro, so the peer
// script is found whatever the working directory is.
std::string source_file(const std::string& relative) {
  return std::string(QUENDRIS_SOURCE_TREE) + "/" + relative;
}

// A peer process from tests/net/tls_peer.py; killed on destruction.
struct peer_process {
  // Starts the peer script with its mode and an optional certificate and key, and turns the line
  // the process reports into the port. A line that is not a number gives port 0, which the tests
  // reject with ASSERT_GT.
  peer_process(const std::string& mode, const std::string& cert = "", const std::string& key = "") {
    std::string line;
    pid = test_support::start_reporting_process(
        {test_support::python(), source_file("tests/net/tls_peer.py"), mode, cert, key}, line);
    port = atoi(line.c_str());
  }
  // The peer is killed when the object leaves scope, so an assertion that returns early still ends
  // it.
  ~peer_process() { test_support::kill_process(pid); }
  pid_t pid = -1;
  int port = 0;
};

// A connection socket that keeps what it reads and writes what the test queues, and
// records what happens to it.
class probe : public vesk_server_socket_writeable {
public:
  explicit probe(bool tls) : vesk_server_socket_writeable(0, tls) { ++alive; }
  ~probe() override { --alive; }
  const char* get_name() override { return "probe"; }
  const char* get_type_name() override { return "test"; }
  // Input is left in the input queue so that received() can read it, rather than being consumed
  // here.
  void process_input() override {}
  void per_second_update() override { ++seconds; }
  // Records the reason before the base closes. A null reason is recorded as (null), so building
  // the string never reads through a null pointer.
  void do_delayed_close(const char* reason) override {
    events.push_back(std::string("close: ") + (reason ? reason : "(null)"));
    vesk_server_socket_writeable::do_delayed_close();
  }
  void do_transport_failed_close(const char* reason) override {
    events.push_back(std::string("failed: ") + (reason ? reason : "(null)"));
    vesk_server_socket_writeable::do_transport_failed_close();
  }
  void start_connection_success() override { events.push_back("connected"); }
  // Records the failure and then ends the transport at once. This is why a refused handshake still
  // leads to the destruction that the tests wait for through alive.
  void start_connection_failed(const char* reason) override {
    events.push_back(std::string("connect failed: ") + reason);
    vesk_server_socket_writeable::do_transport_failed_close();
  }
  // Nothing on the test's side ever holds back a write with an error.
  const char* get_pending_write_error() override { return nullptr; }
  // Moves what is queued into one pooled buffer per call. Returning null on an empty queue tells
  // the base there is nothing to send. How much a buffer takes is up to fill_from_queue; the first
  // test expects at most 15996 bytes.
  vesk_socket_buffer* get_next_outgoing_frame() override {
    if (output.queue.is_empty()) return nullptr;
    vesk_socket_buffer* buffer = vesk_socket_buffer::allocate();
    buffer->fill_from_queue(output.queue);
    return buffer;
  }
  // Each read pass takes up to 65536 bytes into input.
  void read_data() override { read_into_queue(input, 65536); }

  // Copies the text without removing it, so repeated calls inside pass_until each see everything
  // received so far.
  std::string received() {
    vesk_fixed_string text;
    input.copy_text_without_remove(text);
    return text.text();
  }

  // Counts live probes. Tests wait for it to reach zero to learn that the main loop has destroyed
  // a socket.
  static int alive;
  std::vector<std::string> events;
  vesk_socket_data_queue input;
  // The test queues outgoing data here, and get_next_outgoing_frame drains it.
  vesk_server_socket_filter_accumulator output;
  int seconds = 0;
};
int probe::alive = 0;

class Connection : public ::testing::Test {
protected:
  static void SetUpTestSuite() {}
  // The order matters. The certificates are made first, and the CA file is put in the environment
  // before init_ssl runs. Then the fake clock is installed and the loop time is updated from it,
  // so that every deadline counts from the fake start.
  void SetUp() override {
    ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
    setenv("QUENDRIS_TLS_CA_FILE", certs.file("ca.pem").c_str(), 1);
    vesk_debug_level = 2;
    ASSERT_TRUE(init_ssl());
    // A fixed starting point in microseconds; each test moves forward from here.
    fake_now_us = 1700000000LL * 1000000;
    vesk_server_main_set_clock(fake_clock);
    vesk_server_main_update_time();
    vesk_server_main_stall_stats_init();
  }

  // Passes at the fake time until the condition holds, letting the peer work in between.
  bool pass_until(const std::function<bool()>& done, int limit = 0) {
    // Each attempt runs one main-loop pass before testing the condition. A limit of 0 leaves the
    // bound to repeat_until.
    return test_support::repeat_until([&] { vesk_server_main_loop_pass(); return done(); }, limit);
  }

  test_support::temp_dir certs;
  // Gathers the log, so that failures can print it and tests can search it for messages.
  test_support::log_capture log;
};

TEST_F(Connection, VerifiedTlsPeerEchoesAndCloseDrainsInOrder) {
  peer_process peer("echo", certs.file("server.pem"), certs.file("server.key"));
  ASSERT_GT(peer.port, 0);
  // Made with new and never deleted by the test. The main loop destroys it after a close, and
  // alive shows when that has happened.
  auto* socket = new probe(true);
  // A result of 1 means the connect was started and its outcome comes later as an event.
  ASSERT_EQ(socket->start_connection("127.0.0.1", peer.port, "localhost"), 1);
  ASSERT_TRUE(pass_until([&] { return !socket->events.empty(); }));
  ASSERT_EQ(socket->events[0], "connected") << log.text();
  EXPECT_EQ(socket->state, vesk_server_socket_writeable::state_connected);

  // 100 KB leave one pooled buffer per pass, at most 15996 bytes each, in order.
  std::string data;
  // Numbered lines until just over 100000 bytes.
  for (int i = 0; data.size() < 100000; ++i) data += "line " + std::to_string(i) + "\n";
  socket->output.put_data(data.data(), static_cast<int>(data.size()));
  // The delayed close is asked for before anything is written. All queued data must still go out
  // before the socket closes.
  socket->close_delayed("done");
  int passes = 0, last_bytes = 0, last_buffers = 0;
  // The loop is capped at 2000 passes, so a stall fails the test instead of hanging it. The 1 ms
  // sleep lets the peer read between passes.
  while (socket->bytes_written < static_cast<int>(data.size()) && passes < 2000) {
    vesk_server_main_loop_pass();
    ++passes;
    EXPECT_LE(socket->bytes_written - last_bytes, 15996);
    EXPECT_LE(socket->buffers_written - last_buffers, 1);
    last_bytes = socket->bytes_written;
    last_buffers = socket->buffers_written;
    usleep(1000);
  }
  EXPECT_EQ(socket->bytes_written, static_cast<int>(data.size()));
  // With at most 15996 bytes per pass, 100000 bytes need at least 7 passes, since 6 × 15996 =
  // 95976 is too few.
  EXPECT_GE(passes, 7);
  // Once drained the socket closes and the read pass destroys it.
  ASSERT_TRUE(pass_until([&] { return probe::alive == 0; }, 50));
  // The global is null again once the last socket is gone.
  EXPECT_EQ(vesk_server_socket_world, nullptr);
}

// The client works in its configuration directory: a relative trusted CA file still counts
// from the directory the program started in, and a peer it signed is verified.
TEST_F(Connection, RelativeTrustedCaFileCountsFromTheStartDirectory) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  test_support::temp_dir elsewhere;
  // The start directory (the fixture's start made it the test's): the certificates' folder.
  vesk_client_reset_config_directory();
  ASSERT_EQ(chdir(certs.path().c_str()), 0);
  // Records the certificates' folder as the start directory while it is the working directory.
  vesk_client_get_startup_directory();
  // Then moves away, so a relative CA path resolved against the working directory would miss
  // ca.pem.
  ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
  setenv("QUENDRIS_TLS_CA_FILE", "ca.pem", 1);
  const bool started = init_ssl();
  // Returns to the original directory before any assertion, so a failure does not leave the
  // process elsewhere for later tests.
  ASSERT_EQ(chdir(here), 0);
  ASSERT_TRUE(started) << log.text();
  peer_process peer("echo", certs.file("server.pem"), certs.file("server.key"));
  ASSERT_GT(peer.port, 0);
  auto* socket = new probe(true);
  ASSERT_EQ(socket->start_connection("127.0.0.1", peer.port, "localhost"), 1);
  ASSERT_TRUE(pass_until([&] { return !socket->events.empty(); }));
  EXPECT_EQ(socket->events[0], "connected") << log.text();
  socket->close_delayed("done");
}

TEST_F(Connection, EchoedBytesArriveThroughTheReadPass) {
  peer_process peer("echo", certs.file("server.pem"), certs.file("server.key"));
  auto* socket = new probe(true);
  ASSERT_EQ(socket->start_connection("127.0.0.1", peer.port, nullptr), 1);  // address check
  ASSERT_TRUE(pass_until([&] { return !socket->events.empty(); }));
  ASSERT_EQ(socket->events[0], "connected");
  socket->output.put_string("hello there\n");
  ASSERT_TRUE(pass_until([&] { return socket->received() == "hello there\n"; }));
  EXPECT_GE(socket->reads, 1);
  // Fails the transport at once rather than closing with a delay, so nothing is left to drain.
  socket->transport_failed("test over");
}

// One refused peer: its certificate file, the host name asked for (null checks the address
// instead), and text the log must contain.
struct refusal {
  const char* cert;
  const char* host;
  const char* complaint;
};

class PeerCheck : public Connection, public ::testing::WithParamInterface<refusal> {};

TEST_P(PeerCheck, UntrustedOrMismatchedPeerIsRefusedWithReason) {
  // Each certificate is paired with server.key, except stranger.pem, which comes with its own key.
  peer_process peer("echo", certs.file(GetParam().cert), certs.file(GetParam().cert == std::string("stranger.pem") ? "stranger.key" : "server.key"));
  auto* socket = new probe(true);
  ASSERT_EQ(socket->start_connection("127.0.0.1", peer.port, GetParam().host), 1);
  ASSERT_TRUE(pass_until([&] { return !socket->events.empty(); }));
  EXPECT_EQ(socket->events[0], "connect failed: peer certificate check failed");
  // The log must carry the specific verification reason, not only the generic failure.
  EXPECT_NE(log.text().find(GetParam().complaint), std::string::npos) << log.text();
  // A refused handshake must also lead to the socket's destruction within 5 passes.
  ASSERT_TRUE(pass_until([&] { return probe::alive == 0; }, 5));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PeerCheck,
    ::testing::Values(refusal{"stranger.pem", "localhost", "self-signed certificate"},
                      refusal{"server.pem", "wrong.example", "hostname mismatch"},
                      // Reached by address, the certificate must name the address.
                      refusal{"names.pem", nullptr, "IP address mismatch"}));

// The peer's certificate matches what the socket was asked to reach: a server that wants
// the name sent (SNI), and a certificate that names only the address.
struct acceptance {
  // The peer script's mode; sni is the peer that wants the name sent.
  const char* mode;
  const char* cert;
  const char* host;
};
class PeerAccepted : public Connection, public ::testing::WithParamInterface<acceptance> {};

TEST_P(PeerAccepted, MatchingPeerConnects) {
  peer_process peer(GetParam().mode, certs.file(GetParam().cert), certs.file("server.key"));
  auto* socket = new probe(true);
  ASSERT_EQ(socket->start_connection("127.0.0.1", peer.port, GetParam().host), 1);
  ASSERT_TRUE(pass_until([&] { return !socket->events.empty(); }));
  EXPECT_EQ(socket->events[0], "connected") << log.text();
  socket->transport_failed("test over");
}

INSTANTIATE_TEST_SUITE_P(Matches, PeerAccepted,
                         ::testing::Values(acceptance{"sni", "names.pem", "localhost"},
                                           acceptance{"echo", "address.pem", nullptr},
                                           acceptance{"echo", "address.pem", "127.0.0.1"}));

TEST_F(Connection, SocketMeantForTlsNeverConnectsInPlaintext) {
  peer_process peer("plain");
  // The context is cleared only while the probe is built, so the probe gets no TLS object, and it
  // is restored before start_connection runs.
  SSL_CTX* context = vesk_ssl_context;
  vesk_ssl_context = nullptr;  // SSL_new cannot be had
  auto* socket = new probe(true);
  vesk_ssl_context = context;
  EXPECT_EQ(socket->tls, nullptr);
  // -1 means the start is refused at once; the descriptor stays -1 and no event follows.
  EXPECT_EQ(socket->start_connection("127.0.0.1", peer.port, "localhost"), -1);
  EXPECT_NE(log.text().find("refusing to connect without it"), std::string::npos) << log.text();
  // Twenty passes give any late report a chance to show up.
  for (int i = 0; i < 20; ++i) vesk_server_main_loop_pass();
  EXPECT_TRUE(socket->events.empty());
  EXPECT_EQ(socket->descriptor.fd, -1);
  socket->transport_failed("test over");
}

TEST_F(Connection, ClosingSocketDiscardsABoundedAmountPerPass) {
  tls_pair pair;
  ASSERT_TRUE(pair.open());
  auto* socket = new probe(false);
  // The socket takes over one end of the pair. The pair's fields are cleared so that its own
  // cleanup does not close or free them a second time.
  socket->descriptor.fd = pair.fds[0];
  pair.fds[0] = -1;
  socket->tls = pair.client;
  pair.client = nullptr;  // the socket frees both
  static char chunk[16384];
  int sent = 0;
  while (SSL_write(pair.server, chunk, sizeof chunk) > 0) sent += int(sizeof chunk);
  // More than two passes' worth of discard reads at 4096 bytes each, so one read_fd cannot clear
  // it all.
  ASSERT_GT(sent, 2 * vesk_server_socket_writeable::close_drain_reads_per_pass * 4096);
  socket->close_delayed("closing");
  socket->read_fd();  // state not connected, close pending: discards
  int unread = 0;
  ioctl(socket->descriptor.fd, FIONREAD, &unread);
  // Bytes still in the kernel and bytes held inside TLS both count as left for later passes.
  EXPECT_GT(unread + SSL_pending(socket->tls), 0);  // the rest waits for later passes
  socket->transport_failed("test over");
}

TEST_F(Connection, PlaintextPeerFailsTheHandshake) {
  peer_process peer("plain");
  auto* socket = new probe(true);
  ASSERT_EQ(socket->start_connection("127.0.0.1", peer.port, "localhost"), 1);
  ASSERT_TRUE(pass_until([&] { return !socket->events.empty(); }));
  EXPECT_EQ(socket->events[0], "connect failed: unexpected ssl close");
}

TEST_F(Connection, SilentPeerHitsTheDeadlineDuringTheHandshake) {
  peer_process peer("silent");
  auto* socket = new probe(true);
  ASSERT_EQ(socket->start_connection("127.0.0.1", peer.port, "localhost"), 1);
  // Waits until TCP is up and the handshake is running, so the deadline that follows is the
  // handshake's.
  ASSERT_TRUE(pass_until([&] { return socket->state == vesk_server_socket_writeable::state_ssl_connecting; }));
  for (int i = 0; i < 20; ++i) vesk_server_main_loop_pass();
  // Nothing is reported at nine seconds, and one more second brings the failure. Together these
  // pin the handshake deadline above nine and no later than ten seconds of fake time.
  fake_now_us += 9 * 1000000LL;
  vesk_server_main_loop_pass();
  EXPECT_TRUE(socket->events.empty());
  fake_now_us += 1000000LL;
  vesk_server_main_loop_pass();
  ASSERT_EQ(socket->events.size(), 1u);
  EXPECT_EQ(socket->events[0], "connect failed: ssl handshake timed out");
}

TEST_F(Connection, RefusedPortReportsItsReasonNotATimeOut) {
  // Binds a free port and then closes it, leaving a port where nobody listens.
  int probe_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  getsockname(probe_fd, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  close(probe_fd);  // nobody listens there now

  auto* socket = new probe(false);
  int started = socket->start_connection("127.0.0.1", port, nullptr);
  // 0 and 1 both pass. What matters is that the refusal arrives through a later pass.
  EXPECT_GE(started, 0);
  EXPECT_TRUE(socket->events.empty());  // never reported from inside the call
  ASSERT_TRUE(pass_until([&] { return !socket->events.empty(); }, 200));
  EXPECT_EQ(socket->events[0], std::string("connect failed: ") +
                                   vesk_network_error_text(VESK_NET_ERROR_REFUSED));
}

// A socket listening on a free port of 127.0.0.1, its address in address; -1 on a failure.
int loopback_listener(int backlog, sockaddr_in& address) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in address lets bind choose a free port, and getsockname writes the chosen one back.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, backlog) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

TEST_F(Connection, FullBacklogTimesOutAfterTenSeconds) {
  sockaddr_in address;
  // Backlog 0 asks for the shortest accept queue the kernel allows.
  int listener = loopback_listener(0, address);
  ASSERT_NE(listener, -1);
  std::vector<int> fillers;
  // Four nonblocking connects are made to fill the queue. Their results are not checked, since the
  // later ones are expected to hang.
  for (int i = 0; i < 4; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  // The accept queue is full once a filler waits in it; the later SYNs are dropped.
  pollfd queued = {listener, POLLIN, 0};
  // Waits until a filler sits in the accept queue before the probe connects.
  ASSERT_EQ(poll(&queued, 1, test_support::event_bound_ms), 1);

  auto* socket = new probe(false);
  ASSERT_EQ(socket->start_connection("127.0.0.1", ntohs(address.sin_port), nullptr), 1);
  // Twenty passes at the same fake time: the connect must neither complete nor fail.
  for (int i = 0; i < 20; ++i) vesk_server_main_loop_pass();
  // The streamed message is built only when the assertion fails, that is when events is not empty,
  // so reading events[0] there is in bounds.
  ASSERT_TRUE(socket->events.empty()) << socket->events[0];
  // Ten seconds of fake time reach the connection-start deadline.
  fake_now_us += 10 * 1000000LL;
  vesk_server_main_loop_pass();
  ASSERT_EQ(socket->events.size(), 1u);
  EXPECT_EQ(socket->events[0], "connect failed: connection start timed out");
  for (int fd : fillers) close(fd);
  close(listener);
}

// A pass that comes only after the deadline (the client starved of time by a busy machine)
// takes a connect that completed meanwhile rather than calling it timed out.
TEST_F(Connection, AConnectCompletedBeforeALatePassIsTakenNotTimedOut) {
  sockaddr_in address;
  int listener = loopback_listener(4, address);
  ASSERT_NE(listener, -1);

  auto* socket = new probe(false);
  ASSERT_EQ(socket->start_connection("127.0.0.1", ntohs(address.sin_port), nullptr), 1);
  // Still attempting, because no pass has looked at the descriptor yet.
  ASSERT_EQ(socket->state, vesk_server_socket_writeable::state_attempting_connection);
  // The kernel has completed the connect once the listener's queue holds it.
  pollfd queued = {listener, POLLIN, 0};
  ASSERT_EQ(poll(&queued, 1, test_support::event_bound_ms), 1);
  // Eleven seconds puts the very first pass past the deadline. That pass must still find the
  // completed connect.
  fake_now_us += 11 * 1000000LL;
  vesk_server_main_loop_pass();
  ASSERT_EQ(socket->events.size(), 1u);
  EXPECT_EQ(socket->events[0], "connected");
  socket->transport_failed("test over");
  close(listener);
}

// The same for a connect refused before the deadline: a late pass reports the refusal,
// not a time-out.
TEST_F(Connection, AConnectRefusedBeforeALatePassIsReportedAsRefused) {
  sockaddr_in address;
  int listener = loopback_listener(1, address);
  ASSERT_NE(listener, -1);
  close(listener);  // nobody listens there now

  auto* socket = new probe(false);
  ASSERT_EQ(socket->start_connection("127.0.0.1", ntohs(address.sin_port), nullptr), 1)
      << "the connect was refused at once, before any pass";
  // The kernel has taken the refusal once the descriptor reports its error.
  pollfd refused = {socket->descriptor.fd, POLLOUT, 0};
  // POLLOUT on the connecting descriptor shows that the refusal can now be read back.
  ASSERT_EQ(poll(&refused, 1, test_support::event_bound_ms), 1);
  fake_now_us += 11 * 1000000LL;
  vesk_server_main_loop_pass();
  ASSERT_EQ(socket->events.size(), 1u);
  EXPECT_EQ(socket->events[0], std::string("connect failed: ") +
                                   vesk_network_error_text(VESK_NET_ERROR_REFUSED));
}

struct close_case {
  const char* mode;
  const char* reason;
};
class PeerClose : public Connection, public ::testing::WithParamInterface<close_case> {};

// A peer that ends TLS with a close notice, and one that just drops the connection (which
// OpenSSL 3 reports as an unexpected end of file): both end the socket with their reason
// after the last data is read.
TEST_P(PeerClose, PeerEndingTheConnectionFailsTheTransport) {
  peer_process peer(GetParam().mode, certs.file("server.pem"), certs.file("server.key"));
  auto* socket = new probe(true);
  ASSERT_EQ(socket->start_connection("127.0.0.1", peer.port, "localhost"), 1);
  // Waits for both events: the connect and then the failure.
  ASSERT_TRUE(pass_until([&] { return socket->events.size() >= 2; }));
  EXPECT_EQ(socket->events[0], "connected");
  EXPECT_EQ(socket->events[1], std::string("failed: ") + GetParam().reason);
  // The peer's last data stays in input after the transport has failed.
  EXPECT_EQ(socket->received(), "bye");
  ASSERT_TRUE(pass_until([&] { return probe::alive == 0; }, 5));
}

INSTANTIATE_TEST_SUITE_P(Closes, PeerClose,
                         ::testing::Values(close_case{"notify", "ssl close on read"},
                                           close_case{"eof", "ssl close on read syscall"}));

TEST_F(Connection, CloseRequestsKeepTheEarlierTimeAndIgnoreRecursion) {
  auto* socket = new probe(false);
  int64_t now = vesk_server_main_loop_time;
  // The first delayed close sets close_time to ten seconds after the loop time.
  socket->close_delayed("first");
  EXPECT_EQ(socket->close_time, now + 10);
  fake_now_us += 3 * 1000000LL;
  vesk_server_main_update_time();
  // Three seconds later, a second request keeps the earlier time, though its reason is still
  // recorded.
  socket->close_delayed("second");
  EXPECT_EQ(socket->close_time, now + 10);
  // With close_guard set, transport_failed records nothing and leaves close_time alone.
  socket->close_guard = 1;  // as inside a close handler
  socket->transport_failed("inner");
  socket->close_guard = 0;
  EXPECT_EQ(socket->events, (std::vector<std::string>{"close: first", "close: second"}));
  // Outside the guard, a failing transport moves close_time to the current loop time, three
  // seconds after the start.
  socket->transport_failed("now");
  EXPECT_EQ(socket->close_time, now + 3);
  // One pass at that time destroys the socket.
  vesk_server_main_loop_pass();
  EXPECT_EQ(probe::alive, 0);
}

TEST_F(Connection, AccumulatorSetsErrorWhenFull) {
  vesk_server_socket_filter_accumulator* filter = new vesk_server_socket_filter_accumulator;
  // A single chunk, so the first put fills most of the queue.
  filter->queue.max_chunks = 1;
  std::string big(4070, 'a');
  filter->put_data(big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(filter->get_error_flags(), 0);
  filter->put_data("0123456789", 10);
  // 4070 + 10 = 4080 bytes were offered, but only 4072 are kept. The excess is dropped and error
  // flag 1 is set.
  EXPECT_EQ(filter->queue.get_size(), 4072);
  EXPECT_EQ(filter->get_error_flags(), 1);
  filter->put_string("");
  filter->reset();
  EXPECT_TRUE(filter->queue.is_empty());
  delete filter;
  // Pooled: the next one reuses the same memory.
  vesk_server_socket_filter_accumulator* again = new vesk_server_socket_filter_accumulator;
  EXPECT_EQ(again, filter);
  delete again;
}

// vesk_tcp_socket: the downloader's blocking socket.

TEST_F(Connection, TcpSocketBlockingTlsConnectReadAndWrite) {
  peer_process peer("echo", certs.file("server.pem"), certs.file("server.key"));
  vesk_tcp_socket socket;
  // enable_ssl succeeds before connecting; after the connect, the same call returns false.
  ASSERT_TRUE(socket.enable_ssl());
  socket.set_host_name("localhost");
  in_addr loopback = {htonl(INADDR_LOOPBACK)};
  ASSERT_EQ(socket.blocking_connect(loopback, peer.port, test_support::event_bound_ms), 1) << log.text();
  EXPECT_FALSE(socket.enable_ssl());
  EXPECT_EQ(socket.blocking_write("ping", 4, test_support::event_bound_ms), 4);
  char buffer[16] = {};
  int got = 0;
  // A read may return fewer bytes than asked, so up to ten reads gather the four bytes.
  for (int i = 0; i < 10 && got < 4; ++i) {
    got += socket.blocking_read(buffer + got, 4 - got, test_support::event_bound_ms);
  }
  EXPECT_EQ(std::string(buffer, got), "ping");
  socket.close();
}

TEST_F(Connection, TcpSocketRefusesStrangerAndTimesOutOnSilence) {
  {
    peer_process peer("echo", certs.file("stranger.pem"), certs.file("stranger.key"));
    vesk_tcp_socket socket;
    socket.enable_ssl();
    in_addr loopback = {htonl(INADDR_LOOPBACK)};
    EXPECT_EQ(socket.blocking_connect(loopback, peer.port, test_support::event_bound_ms), -1);
    EXPECT_EQ(socket.state, vesk_tcp_socket::state_unconnected);
    EXPECT_NE(log.text().find("peer certificate check failed"), std::string::npos);
    // A refused certificate leaves write_error set to a reset.
    EXPECT_EQ(socket.write_error, VESK_NET_ERROR_RESET);
    // The failed handshake closed the descriptor: nothing may complain about its mode.
    EXPECT_EQ(log.text().find("set_nonblocking"), std::string::npos) << log.text();
  }
  {
    // TCP is accepted but TLS never answers: the time-out covers the handshake too.
    peer_process peer("silent");
    vesk_tcp_socket socket;
    socket.enable_ssl();
    in_addr loopback = {htonl(INADDR_LOOPBACK)};
    // A 300 ms bound: TCP is accepted but the handshake stalls, and the whole connect must fail
    // within it.
    EXPECT_EQ(socket.blocking_connect(loopback, peer.port, 300), -1);
    EXPECT_EQ(socket.descriptor.fd, -1);
    EXPECT_EQ(socket.write_error, VESK_NET_ERROR_TIMEOUT);
    EXPECT_EQ(socket.state, vesk_tcp_socket::state_unconnected);
  }
  vesk_tcp_socket never;
  char byte;
  // A socket that never connected fails the read with not-connected and stays unconnected.
  EXPECT_EQ(never.nonblocking_read(&byte, 1), -1);
  EXPECT_EQ(never.read_error, VESK_NET_ERROR_NOT_CONNECTED);
  EXPECT_EQ(never.state, vesk_tcp_socket::state_unconnected);
}

TEST_F(Connection, TcpSocketPlainPeerCloseIsClean) {
  peer_process peer("plain");
  vesk_tcp_socket socket;
  in_addr loopback = {htonl(INADDR_LOOPBACK)};
  ASSERT_EQ(socket.blocking_connect(loopback, peer.port, test_support::event_bound_ms), 1);
  char buffer[64];
  int got = 0;
  for (int i = 0; i < 20 && got == 0; ++i) {
    got = socket.blocking_read(buffer, sizeof buffer, test_support::event_bound_ms);
  }
  EXPECT_GT(got, 0);
  // SIGKILL ends the peer, and its socket closes when the process exits, with no shutdown from the
  // script.
  kill(peer.pid, SIGKILL);
  int result = 0;
  // Reads until one returns a negative result. A read_error of 0 marks this as an orderly end, not
  // an error.
  for (int i = 0; i < 20 && result >= 0; ++i) {
    result = socket.blocking_read(buffer, sizeof buffer, test_support::event_bound_ms);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(socket.read_error, 0);
}

TEST_F(Connection, TcpSocketRefusedConnectIsAFailure) {
  int probe_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Bind and close again leave a loopback port with no listener.
  bind(probe_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe_fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe_fd);
  vesk_tcp_socket socket;
  // A refused connect returns -1 within the 2000 ms bound and reports the refusal, not a time-out.
  EXPECT_EQ(socket.blocking_connect(address.sin_addr, ntohs(address.sin_port), 2000), -1);
  EXPECT_EQ(socket.write_error, VESK_NET_ERROR_REFUSED);
  EXPECT_EQ(socket.state, vesk_tcp_socket::state_unconnected);
}

}  // namespace
