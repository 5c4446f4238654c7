/*
 * Drives the login handshake of two packet managers through link_pair and checks the packets,
 * callbacks and log lines it produces. The parameterised test logs in with mode 0 and mode 1, then
 * sends application and transaction packets. The proof tests recompute the SHA-256 hex proofs from
 * the exchanged lines. A table of failure cases tampers with one direction or replaces the
 * server's nonce answer, then checks the reported reasons and how many packets the client sent.
 * Other tests inject framed bytes directly, count timeout ticks, drop short frames, fail the link
 * on bad bytes and check how setters cut their texts.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/password_hash.h"
#include "foundation/sha256.h"
#include "net/packet_manager.h"
#include "tests/net/packet_link.h"
#include "tests/support/test_support.h"

using packet_test::link_pair;
using packet_test::packet;

namespace {

using events = std::vector<std::string>;

std::string sha_hex(const std::string& text) {
  // 64 hex digits of a SHA-256 digest plus the terminator.
  char out[65];
  vesk_sha256_hex(out, text.c_str());
  return out;
}

std::vector<std::string> lines(const std::string& p) {
  std::vector<std::string> out;
  // Skips the two type bytes and splits on newlines: "a\nb" gives {"a","b"}, and a payload without
  // a newline gives one line.
  std::string payload = p.substr(2);
  size_t start = 0;
  for (;;) {
    size_t end = payload.find('\n', start);
    // On the last piece end is npos, and substr then takes everything to the end of the payload.
    out.push_back(payload.substr(start, end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// The inverse of packet(): the low byte comes first, so bytes 00 11 give 0x1100. The caller must
// pass at least two bytes.
int type_of(const std::string& p) {
  return static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8);
}

// Frames packets straight into a manager's incoming queue and processes them.
void deliver(vesk_socket_packet_manager& to, const std::vector<std::string>& packets) {
  // Unlike pump, this carries nothing back: replies the receiver queues stay in its output.
  std::unique_ptr<vesk_socket_packet_framer> framer(new vesk_socket_packet_framer);
  for (const std::string& p : packets) framer->store_frame(p.data(), int(p.size()));
  std::string bytes = packet_test::drain(*framer);
  to.unframer.incoming.put_data(bytes.data(), int(bytes.size()));
  to.process_incoming_packets();
}

class PacketLogin : public ::testing::TestWithParam<int> {};

TEST_P(PacketLogin, BothRolesSucceedAndThenCarryPackets) {
  int mode = GetParam();
  link_pair link;
  // The whole login runs inside this call: client introduction (type 2), server answer (type 3),
  // client proof (type 4).
  link.login(mode, "alice", "correct horse");
  EXPECT_EQ(link.server_events.events, (events{"nonce:alice", "server success:alice"}));
  EXPECT_EQ(link.client_events.events, (events{"client success:alice"}));
  for (vesk_socket_packet_manager* m : {link.client.get(), link.server.get()}) {
    EXPECT_TRUE(m->is_authenticated());
    EXPECT_TRUE(m->no_handshake_pending());
    // A successful login clears both nonces on both sides.
    EXPECT_STREQ(m->get_client_nonce(), "");
    EXPECT_STREQ(m->get_server_nonce(), "");
  }
  ASSERT_EQ(link.to_server.size(), 2u);
  ASSERT_EQ(link.to_client.size(), 1u);
  EXPECT_EQ(type_of(link.to_server[0]), 2);
  EXPECT_EQ(type_of(link.to_client[0]), 3);
  EXPECT_EQ(type_of(link.to_server[1]), 4);
  std::vector<std::string> hello = lines(link.to_server[0]);
  ASSERT_EQ(hello.size(), 2u);
  EXPECT_EQ(hello[0].size(), 16u);
  // The client nonce is 16 characters taken from digits and the letters a to v.
  EXPECT_EQ(hello[0].find_first_not_of("0123456789abcdefghijklmnopqrstuv"), std::string::npos);
  EXPECT_EQ(hello[1], "alice");
  std::vector<std::string> answer = lines(link.to_client[0]);
  ASSERT_EQ(answer.size(), 3u);
  if (mode == 1) {
    EXPECT_EQ(answer[1], "00:20:pepper");
  }
  // The password never crosses the link.
  for (const std::string& p : link.to_server) EXPECT_EQ(p.find("correct horse"), std::string::npos);

  // Application packets flow both ways; transaction packets go to the transaction layer.
  link.client->send_packet(nullptr);
  // The server records only this packet, so the null send above delivered nothing.
  vesk_socket_packet_buffer* p = vesk_socket_packet_buffer::allocate();
  p->init(0x1100);
  p->write_string("look");
  link.client->send_packet(p);
  // A transaction goes to the transaction callback rather than the packet list.
  link.client->queue_transaction(new vesk_socket_packet_transaction(uint16_t(5)));
  link.pump();
  EXPECT_EQ(link.server_events.packets, (events{packet(0x1100, "look")}));
  // Two login events plus the transaction event.
  ASSERT_EQ(link.server_events.events.size(), 3u);
  EXPECT_EQ(link.server_events.events[2].rfind("transaction:", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, PacketLogin, ::testing::Values(0, 1));

TEST(PacketLoginProof, SaltedProofsFollowTheirFormulas) {
  link_pair link;
  link.login(0, "u", "p");
  ASSERT_EQ(link.to_client.size(), 1u);
  std::string client_nonce = lines(link.to_server[0])[0];
  std::vector<std::string> answer = lines(link.to_client[0]);
  // The salted secret is the SHA-256 hex of salt followed by password. The server proof hashes
  // "srv:", the client nonce, the user and the secret; the client proof does the same with "clnt:"
  // and the server nonce.
  std::string secret = sha_hex(answer[1] + "p");
  EXPECT_EQ(answer[2], sha_hex("srv:" + client_nonce + ":u:" + secret));
  EXPECT_EQ(lines(link.to_server[1])[0], sha_hex("clnt:" + answer[0] + ":u:" + secret));
  EXPECT_STREQ(vesk_packet_server_proof_label, "srv:");
  EXPECT_STREQ(vesk_packet_client_proof_label, "clnt:");
}

TEST(PacketLoginProof, StoredHashSecretIsTheFinalHash) {
  link_pair link;
  link.login(1, "u", "p");
  vesk_fixed_string stored, final_hash;
  vesk_make_password_hash(stored, "pepper", "p");
  // In mode 1, the secret in the server proof is the final hash extracted from the stored string.
  vesk_password_extract_final_hash(final_hash, stored.text());
  std::string client_nonce = lines(link.to_server[0])[0];
  EXPECT_EQ(lines(link.to_client[0])[2],
            sha_hex("srv:" + client_nonce + ":u:" + final_hash.text()));
  EXPECT_TRUE(link.client->is_authenticated());
}

// One failure scenario. arrange changes the link before login starts; client and server hold the
// expected recorder events; logged is a log fragment to find, or null when none is checked.
struct failure_case {
  const char* name;
  int mode;
  std::function<void(link_pair&)> arrange;
  events client;
  events server;
  int packets_to_server;  // 1: no type 4 was sent
  const char* logged;
};

void flip_proof(std::string& p) {
  // Swaps the last character of a type-3 packet between '0' and '1'. That changes the server
  // proof's last hex digit while keeping it hex.
  if (type_of(p) == 3) p.back() = p.back() == '0' ? '1' : '0';
}

TEST(PacketLoginFailure, ReasonsAndNoFurtherPackets) {
  std::vector<failure_case> cases = {
      {"flipped server proof", 0,
       [](link_pair& l) { l.tamper_to_client = flip_proof; },
       {"client failure:Invalid Login"}, {"nonce:u"}, 1, nullptr},
      {"wrong password", 0,
       [](link_pair& l) {
         vesk_socket_packet_manager* s = l.server.get();
         // The server answers as if the password were "other", so its proof cannot match the
         // client's "p" and no type 4 follows.
         l.server_events.on_nonce = [s](const char* name) { s->send_nonce_response(name, "other"); };
       },
       {"client failure:Invalid Login"}, {"nonce:u"}, 1, nullptr},
      {"flipped client proof", 0,
       [](link_pair& l) {
         l.tamper_to_server = [](std::string& p) {
           // Changes the first payload byte of the client proof. The client already accepted a
           // valid server proof, so it reports success while the server fails.
           if (type_of(p) == 4) p[2] = p[2] == 'a' ? 'b' : 'a';
         };
       },
       {"client success:u"}, {"nonce:u", "server failure:3way hash fail"}, 2,
       "Error in vesk_socket_packet_manager::try_finish_3way_handshake(), bad hash compare."},
      {"header with another length field", 1,
       [](link_pair& l) {
         l.tamper_to_client = [](std::string& p) {
           if (type_of(p) != 3) return;
           // Only the second header field changes; the client rejects the header and sends no
           // proof.
           size_t at = p.find("00:20:");
           p.replace(at, 6, "00:10:");
         };
       },
       {"client failure:Bad Password Hash"}, {"nonce:u"}, 1,
       "Error in vesk_socket_packet_manager::handle_incoming_auth_response(), bad password hash "
       "field."},
      {"header without salt", 1,
       [](link_pair& l) {
         l.tamper_to_client = [](std::string& p) {
           if (type_of(p) != 3) return;
           // Removes "pepper" from the header, leaving nothing after its last colon.
           size_t at = p.find("00:20:pepper");
           p.replace(at, 12, "00:20:");
         };
       },
       {"client failure:Bad Password Hash"}, {"nonce:u"}, 1, nullptr},
      {"stored hash without a header", 1,
       [](link_pair& l) {
         vesk_socket_packet_manager* s = l.server.get();
         l.server_events.on_nonce = [s](const char* name) {
           // The server rejects this stored string before answering, so the client records no
           // event.
           s->send_nonce_response_hpass(name, "01:20:salt:abc");
         };
       },
       {}, {"nonce:u", "server failure:password salt in wrong format"}, 1,
       "Error in vesk_socket_packet_manager::send_nonce_response_hpass(), password salt in wrong "
       "format."},
      {"stored hash without a final hash", 1,
       [](link_pair& l) {
         vesk_socket_packet_manager* s = l.server.get();
         l.server_events.on_nonce = [s](const char* name) {
           // Header and salt are present, but nothing follows the last colon.
           s->send_nonce_response_hpass(name, "00:20:salt:");
         };
       },
       {}, {"nonce:u", "server failure:password hash extract failed"}, 1,
       "Error in vesk_socket_packet_manager::send_nonce_response_hpass(), password hash extract "
       "failed."},
      {"no nonce callback", 0,
       [](link_pair& l) { l.server->nonce_callback = nullptr; },
       {}, {"server failure:no nonce callback"}, 1,
       "Error in vesk_socket_packet_manager::handle_incoming_auth_nonce(), callback was NULL."},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::log_capture log;
    link_pair tried;
    vesk_socket_packet_manager* s = tried.server.get();
    int mode = c.mode;
    // Default answer for the case's mode with password "p", the same one the client uses.
    tried.server_events.on_nonce = [s, mode](const char* name) {
      if (mode == 0) {
        s->send_nonce_response(name, "p");
      } else {
        vesk_fixed_string stored;
        vesk_make_password_hash(stored, "pepper", "p");
        s->send_nonce_response_hpass(name, stored.text());
      }
    };
    // Runs after the default answer is set, so cases that replace on_nonce or clear nonce_callback
    // override it.
    c.arrange(tried);
    tried.server->start_server_login();
    tried.client->start_client_login("u", "p", c.mode);
    tried.pump();
    EXPECT_EQ(tried.client_events.events, c.client);
    EXPECT_EQ(tried.server_events.events, c.server);
    EXPECT_EQ(int(tried.to_server.size()), c.packets_to_server);
    if (c.logged) {
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
    // Cases where the client failed also check the login_failed state and that both nonces are
    // cleared.
    bool client_failed = !c.client.empty() && c.client[0].find("failure") != std::string::npos;
    if (client_failed) {
      EXPECT_EQ(tried.client->get_login_state(), vesk_socket_packet_manager::login_failed);
      EXPECT_STREQ(tried.client->get_client_nonce(), "");
      EXPECT_STREQ(tried.client->get_server_nonce(), "");
    }
  }
}

TEST(PacketLoginFailure, UnexpectedPacketDuringTheLogin) {
  test_support::log_capture log;
  link_pair link;
  link.client->start_client_login("u", "p", 0);
  // The client expects type 3 first, so the type 4 fails the login.
  deliver(*link.client, {packet(4, "proof"), packet(0x1100, "late")});
  EXPECT_EQ(link.client_events.events, (events{"client failure:bad auth packet"}));
  EXPECT_TRUE(link.client_events.packets.empty());
  std::string text = log.text();
  EXPECT_NE(text.find("Error in vesk_socket_packet_manager::handle_incoming_packet(), got packet "
                      "type 4, expected 3, on unauthenticated channel."),
            std::string::npos);
  // After the failure the link is not authenticated: the later packet is dropped.
  EXPECT_NE(text.find("got packet type 4352 on a link that is not authenticated, dropped."),
            std::string::npos);

  // A second introduction while the server application has not answered is out of order.
  link_pair other;
  other.server->start_server_login();
  // No on_nonce hook is set, so the server records the nonce event and answers nothing before the
  // repeat arrives.
  deliver(*other.server, {packet(2, "0123456789abcdef\nu"), packet(2, "0123456789abcdef\nu")});
  EXPECT_EQ(other.server_events.events, (events{"nonce:u", "server failure:bad auth packet"}));

  // Packets on a link that never started a login reach nobody.
  link_pair idle;
  deliver(*idle.server, {packet(0x1100, "x"), packet(16, std::string("\1\0\1\0", 4))});
  EXPECT_TRUE(idle.server_events.packets.empty());
  EXPECT_TRUE(idle.server_events.events.empty());
}

TEST(PacketLoginFailure, TimeOutOnTheFifteenthTick) {
  test_support::log_capture log;
  link_pair link;
  link.client->start_client_login("u", "p", 1);
  link.server->start_server_login();
  // Ticks 1 to 14: fourteen updates leave the handshake pending with no events.
  for (int tick = 1; tick < 15; ++tick) {
    link.client->per_second_update();
    link.server->per_second_update();
  }
  EXPECT_TRUE(link.client_events.events.empty());
  EXPECT_FALSE(link.client->no_handshake_pending());
  // The fifteenth update fails both sides with a timeout.
  link.client->per_second_update();
  link.server->per_second_update();
  EXPECT_EQ(link.client_events.events, (events{"client failure:authentication timeout"}));
  EXPECT_EQ(link.server_events.events, (events{"server failure:authentication timeout"}));
  // A further tick adds nothing; the timeout is reported once.
  link.client->per_second_update();
  EXPECT_EQ(link.client_events.events.size(), 1u);

  // Missing failure callbacks are logged.
  link_pair bare;
  bare.client->client_auth_failure_callback = nullptr;
  bare.client->start_client_login("u", "p", 0);
  // Fifteen ticks reach the timeout, where the missing callback is logged instead of called.
  for (int tick = 0; tick < 15; ++tick) bare.client->per_second_update();
  EXPECT_NE(log.text().find("Error in vesk_socket_packet_manager::client_auth_failure(), callback "
                            "was NULL."),
            std::string::npos);
}

TEST(PacketLoginFailure, ShortPacketsAreDroppedNotDispatched) {
  test_support::log_capture log;
  link_pair link;
  link.login(0);
  std::unique_ptr<vesk_socket_packet_framer> framer(new vesk_socket_packet_framer);
  framer->set_flags(0);
  // A one-byte frame cannot hold the two type bytes, so the server drops it and still dispatches
  // the next frame.
  framer->store_frame("\x03", 1);
  std::string good = packet(0x1100, "ok");
  framer->store_frame(good.data(), int(good.size()));
  std::string bytes = packet_test::drain(*framer);
  link.server->unframer.incoming.put_data(bytes.data(), int(bytes.size()));
  // Only the good packet counts toward the returned 1.
  EXPECT_EQ(link.server->process_incoming_packets(), 1);
  EXPECT_EQ(link.server_events.packets, (events{good}));
  EXPECT_NE(log.text().find("packet of 1 bytes is shorter than its type, dropped."),
            std::string::npos);
}

TEST(PacketLoginFailure, MalformedHeaderFailsTheLink) {
  test_support::log_capture log;
  link_pair link;
  link.login(0);
  // These raw bytes fail in the server's unframer: nothing is dispatched and only the server
  // reports a link error.
  link.server->unframer.incoming.put_data("\x00\x00\x00\x05\x00\x00\x00", 7);
  EXPECT_EQ(link.server->process_incoming_packets(), 0);
  EXPECT_TRUE(link.server->take_link_error());
  EXPECT_FALSE(link.client->take_link_error());
}

TEST(PacketLoginSetters, TextsAreCutToTheirFieldsAndNullEmptiesThem) {
  vesk_socket_packet_manager manager;
  std::string long_text(400, 'n');
  // The 400-character text is cut to 16 characters for the client nonce and 255 for the username.
  manager.set_client_nonce(long_text.c_str());
  manager.set_server_nonce("abc");
  manager.set_username(long_text.c_str());
  EXPECT_EQ(manager.get_client_nonce(), std::string(16, 'n'));
  EXPECT_STREQ(manager.get_server_nonce(), "abc");
  EXPECT_EQ(manager.get_username(), std::string(255, 'n'));
  // Null empties each field rather than keeping its old text.
  manager.set_server_nonce(nullptr);
  manager.set_username(nullptr);
  EXPECT_STREQ(manager.get_server_nonce(), "");
  EXPECT_STREQ(manager.get_username(), "");
  manager.set_secret(long_text.c_str());  // cut, never beyond its field
  manager.set_password(long_text.c_str());
  // Replaces "abc" with a fresh 16-character nonce from the same alphabet as the client nonce.
  manager.new_server_nonce();
  std::string drawn = manager.get_server_nonce();
  EXPECT_EQ(drawn.size(), 16u);
  EXPECT_EQ(drawn.find_first_not_of("0123456789abcdefghijklmnopqrstuv"), std::string::npos);
  manager.new_client_nonce();
  // A freshly drawn client nonce differs from the cut text set earlier.
  EXPECT_NE(std::string(manager.get_client_nonce()), std::string(16, 'n'));
}

}  // namespace
