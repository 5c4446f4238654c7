// The one reading of SSL read and write results and of the client's handshake steps, against
// a real TLS pair over a local socket pair: each way a peer can leave, or not, gives its own
// kind.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include "net/network_socket.h"
#include "net/ssl_io.h"
#include "net/tls.h"
#include "tests/net/tls_pair.h"

namespace {

struct ssl_io_case {
  const char* name;
  std::function<void(tls_pair&)> peer;  // what the server side does first
  std::function<vesk_ssl_io_result(tls_pair&)> client;
  vesk_ssl_io_kind expected;
  int expected_count;
  int expected_net_code;
};

vesk_ssl_io_result read_hello(tls_pair& pair) {
  char buffer[64];
  vesk_ssl_io_result result = vesk_ssl_io_read(pair.client, buffer, sizeof buffer);
  if (result.kind == vesk_ssl_io_kind::data) {
    EXPECT_EQ(std::string(buffer, result.count), "hello");
  }
  return result;
}

vesk_ssl_io_result write_hello(tls_pair& pair) { return vesk_ssl_io_write(pair.client, "hello!", 6); }

// Writes until the socket takes no more; the last result.
vesk_ssl_io_result write_until_full(tls_pair& pair) {
  static char chunk[16384];
  vesk_ssl_io_result result;
  do {
    result = vesk_ssl_io_write(pair.client, chunk, sizeof chunk);
  } while (result.kind == vesk_ssl_io_kind::data);
  result.count = 0;
  return result;
}

void nothing(tls_pair&) {}

TEST(SslIo, EachPeerBehaviourHasItsKind) {
  signal(SIGPIPE, SIG_IGN);
  const ssl_io_case cases[] = {
      {"bytes waiting", [](tls_pair& p) { SSL_write(p.server, "hello", 5); }, read_hello,
       vesk_ssl_io_kind::data, 5, 0},
      {"nothing sent yet", nothing, read_hello, vesk_ssl_io_kind::would_block, 0, 0},
      {"close notice", [](tls_pair& p) { SSL_shutdown(p.server); }, read_hello,
       vesk_ssl_io_kind::peer_closed_notify, 0, 0},
      {"tcp end without notice", [](tls_pair& p) { shutdown(p.fds[1], SHUT_WR); }, read_hello,
       vesk_ssl_io_kind::peer_closed_abrupt, 0, 0},
      {"bytes that are no tls record",
       [](tls_pair& p) { ASSERT_EQ(write(p.fds[1], "not tls at all\r\n", 16), 16); },
       read_hello, vesk_ssl_io_kind::failed, 0, 0},
      {"room to write", nothing, write_hello, vesk_ssl_io_kind::data, 6, 0},
      {"full socket", nothing, write_until_full, vesk_ssl_io_kind::would_block, 0, 0},
      {"peer gone",
       [](tls_pair& p) {
         close(p.fds[1]);
         p.fds[1] = -1;
       },
       write_hello, vesk_ssl_io_kind::failed, 0, VESK_NET_ERROR_BROKEN_PIPE},
  };
  for (const ssl_io_case& c : cases) {
    SCOPED_TRACE(c.name);
    tls_pair pair;
    ASSERT_TRUE(pair.open());
    c.peer(pair);
    vesk_ssl_io_result result = c.client(pair);
    EXPECT_STREQ(vesk_ssl_io_kind_name(result.kind), vesk_ssl_io_kind_name(c.expected));
    EXPECT_EQ(result.count, c.expected_count);
    EXPECT_EQ(result.net_code, c.expected_net_code);
  }
}

struct handshake_case {
  const char* name;
  std::function<void(tls_pair&)> peer;  // what the server side does before each client step
  vesk_ssl_handshake_kind expected;
};

const char* handshake_kind_name(vesk_ssl_handshake_kind kind) {
  switch (kind) {
    case vesk_ssl_handshake_kind::done: return "done";
    case vesk_ssl_handshake_kind::in_progress: return "in progress";
    case vesk_ssl_handshake_kind::peer_check_failed: return "peer check failed";
    case vesk_ssl_handshake_kind::peer_closed: return "peer closed";
    case vesk_ssl_handshake_kind::protocol_failed: return "protocol failed";
    case vesk_ssl_handshake_kind::failed: return "failed";
  }
  return "?";
}

void answer(tls_pair& p) { SSL_do_handshake(p.server); }

TEST(SslIo, EachHandshakeOutcomeHasItsKind) {
  signal(SIGPIPE, SIG_IGN);
  const handshake_case cases[] = {
      {"server answers", answer, vesk_ssl_handshake_kind::done},
      {"server silent", nothing, vesk_ssl_handshake_kind::in_progress},
      {"server speaks no tls",
       [](tls_pair& p) { (void)!write(p.fds[1], "not tls at all\r\n", 16); },
       vesk_ssl_handshake_kind::failed},
      {"server ends its side", [](tls_pair& p) { shutdown(p.fds[1], SHUT_WR); },
       vesk_ssl_handshake_kind::failed},
  };
  for (const handshake_case& c : cases) {
    SCOPED_TRACE(c.name);
    tls_pair pair;
    ASSERT_TRUE(pair.open(false));
    vesk_ssl_handshake_result step;
    // The exchange takes a few rounds; a silent server leaves the client waiting.
    for (int round = 0; round < 100; ++round) {
      c.peer(pair);
      step = vesk_ssl_connect_step(pair.client);
      if (step.kind != vesk_ssl_handshake_kind::in_progress) break;
    }
    EXPECT_STREQ(handshake_kind_name(step.kind), handshake_kind_name(c.expected));
    EXPECT_EQ(step.check, nullptr);
  }
}

// A certificate that does not carry the name asked for is refused with the check's reason,
// whatever the library's error code says.
TEST(SslIo, RefusedCertificateIsNamedAsSuch) {
  tls_pair pair;
  ASSERT_TRUE(pair.open(false));
  ASSERT_TRUE(vesk_ssl_set_peer_check(pair.client, "game.example", nullptr));
  vesk_ssl_handshake_result step;
  for (int round = 0; round < 100; ++round) {
    answer(pair);
    step = vesk_ssl_connect_step(pair.client);
    if (step.kind != vesk_ssl_handshake_kind::in_progress) break;
  }
  EXPECT_STREQ(handshake_kind_name(step.kind),
               handshake_kind_name(vesk_ssl_handshake_kind::peer_check_failed));
  ASSERT_NE(step.check, nullptr);
  EXPECT_STRNE(step.check, "");
}

}  // namespace
