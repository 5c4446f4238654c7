/*
 * Drives vesk_socket_packet_transaction objects through a logged-in link_pair of packet managers
 * and checks three things: the bytes each side writes, the statuses process_callback receives, and
 * the log lines for odd input. A transaction queued on the server goes out as a type-16 packet.
 * Its sequence number and type are written low byte first, ahead of the payload. The client's
 * transaction callback accepts it with a type-17 reply or refuses it with a type-18 reply.
 * Statuses seen here are 0 for an accepted reply, 1 for a refusal, 2 for a timeout and 3 when the
 * manager is destroyed while the transaction is still pending.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/packet_manager.h"
#include "tests/net/packet_link.h"
#include "tests/support/test_support.h"

using packet_test::hex;
using packet_test::link_pair;
using packet_test::packet;

namespace {

// An outgoing transaction that records its outcome.
struct outcome {
  // Every status passed to process_callback, in order; some tests share one outcome across several
  // transactions and check the whole sequence.
  std::vector<int> statuses;
  std::string reply;  // the payload data behind sequence number and type
};

// Records each callback status; only for status_acknowledged and status_refused does it copy up to
// 100 reply bytes via get_data into reply, so other statuses leave reply unchanged.
class recorded_transaction : public vesk_socket_packet_transaction {
public:
  recorded_transaction(uint16_t type, outcome& out) : vesk_socket_packet_transaction(type), out(out) {}
  void process_callback(int status) override {
    out.statuses.push_back(status);
    if (status == status_acknowledged || status == status_refused) {
      char data[100];
      int n = get_data(data, sizeof data);
      out.reply.assign(data, size_t(n));
    }
  }

private:
  // A reference to a caller-owned outcome, which must outlive the transaction because the callback
  // can also run when the manager is destroyed.
  outcome& out;
};

// Destroys a manager from inside its own per-second tick.
class destroying_transaction : public vesk_socket_packet_transaction {
public:
  // Keeps a reference to the unique_ptr that owns the manager, so the callback can reset it while
  // the manager is still inside its tick.
  destroying_transaction(std::unique_ptr<vesk_socket_packet_manager>& owner, outcome& out)
      : vesk_socket_packet_transaction(uint16_t(1)), owner(owner), out(out) {}
  void process_callback(int status) override {
    out.statuses.push_back(status);
    // Destroys the manager that is invoking this callback; the test then checks that other
    // transactions expiring in the same tick are still reported.
    owner.reset();
  }

private:
  std::unique_ptr<vesk_socket_packet_manager>& owner;
  outcome& out;
};

// Logs in both ends and empties both packet queues, so each test sees only the packets it causes
// itself.
struct PacketTransaction : ::testing::Test {
  link_pair link;
  test_support::log_capture log;
  void SetUp() override {
    link.login(1);
    ASSERT_TRUE(link.client->is_authenticated());
    ASSERT_TRUE(link.server->is_authenticated());
    link.to_client.clear();
    link.to_server.clear();
  }
};

TEST_F(PacketTransaction, RefusalIsExactlyTheHeader) {
  outcome out;
  // With seqno 0x0a0b and type 0x0304 the request header appears on the wire as 0b 0a 04 03, low
  // byte first.
  link.server->set_next_sequence_number(0x0a0b);
  auto* t = new recorded_transaction(0x0304, out);
  t->write("request data");
  link.server->queue_transaction(t);
  // Queuing takes the sequence number at once: 0x0a0b is used, and 0x0a0c is next.
  EXPECT_EQ(link.server->get_next_sequence_number(), 0x0a0c);
  link.pump();  // the client's callback refuses (returns 0)
  ASSERT_EQ(link.to_client.size(), 1u);
  EXPECT_EQ(link.to_client[0], packet(16, "\x0b\x0a\x04\x03request data"));
  ASSERT_EQ(link.to_server.size(), 1u);
  // The refusal is type 18 (12 00) followed by the request's own seqno and type with no payload,
  // so reply stays empty.
  EXPECT_EQ(hex(link.to_server[0]), "12 00 0b 0a 04 03");
  EXPECT_EQ(out.statuses, std::vector<int>{1});
  // Once answered, the transaction leaves the pending list, and the client remembers the last
  // seqno it handled.
  EXPECT_EQ(link.server->get_pending_transactions(), nullptr);
  EXPECT_EQ(link.client->get_last_incoming_sequence_number(), 0x0a0b);
}

TEST_F(PacketTransaction, AcceptedAndDeferredReplies) {
  std::string request_data;
  // Copies the request payload into request_data, writes "ok:!" as the reply and returns 1 to
  // accept.
  link.client_events.on_transaction = [&](vesk_socket_packet_transaction* t) {
    char data[100];
    request_data.assign(data, size_t(t->get_data(data, sizeof data)));
    t->write("ok:");
    t->write(uint8_t('!'));
    return 1;
  };
  outcome accepted;
  auto* t = new recorded_transaction(7, accepted);
  t->write("ping");
  link.server->queue_transaction(t);
  link.pump();
  EXPECT_EQ(request_data, "ping");
  EXPECT_EQ(accepted.statuses, std::vector<int>{0});
  EXPECT_EQ(accepted.reply, "ok:!");
  ASSERT_EQ(link.to_server.size(), 1u);
  // An accepted reply starts with type 17 (11 00).
  EXPECT_EQ(link.to_server[0].substr(0, 2), std::string("\x11\x00", 2));

  vesk_socket_packet_transaction* held = nullptr;
  link.client_events.on_transaction = [&](vesk_socket_packet_transaction* in) {
    // Deferring keeps the transaction open after the callback returns, so no reply goes out and
    // later has no status after this pump.
    in->set_deferred(true);
    held = in;
    return 1;
  };
  outcome later;
  link.server->queue_transaction(new recorded_transaction(8, later));
  link.pump();
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(later.statuses.empty());
  held->write("late");
  // Finishing with false sends what was written since as a refusal: status 1 with the reply
  // "late".
  link.client->finish_deferred_transaction(held, false);
  link.pump();
  EXPECT_EQ(later.statuses, std::vector<int>{1});
  EXPECT_EQ(later.reply, "late");
}

TEST_F(PacketTransaction, SequenceNumbersWrapAndGapsAreNoted) {
  outcome out;
  // After 65535 the next number handed out is 1, not 0, and the receiver takes 1 as the expected
  // successor without a warning.
  link.server->set_next_sequence_number(65535);
  link.server->queue_transaction(new recorded_transaction(1, out));
  EXPECT_EQ(link.server->get_next_sequence_number(), 1);
  link.server->queue_transaction(new recorded_transaction(1, out));
  link.pump();
  EXPECT_EQ(link.client_events.events.back(), "transaction:1");
  EXPECT_EQ(log.text().find("expected transaction sequence number"), std::string::npos);
  // A jump from the expected 2 to 5 only logs a warning; the transaction is still answered, and 5
  // becomes the last incoming number.
  link.server->set_next_sequence_number(5);
  link.server->queue_transaction(new recorded_transaction(1, out));
  link.pump();
  EXPECT_NE(log.text().find("Warning in vesk_socket_packet_manager::handle_incoming_transaction_"
                            "packet_internal(), 'FIXME_UNIMPLEMENTED' expected transaction "
                            "sequence number 2, got 5 instead."),
            std::string::npos);
  EXPECT_EQ(out.statuses, (std::vector<int>{1, 1, 1}));  // still answered
  EXPECT_EQ(link.client->get_last_incoming_sequence_number(), 5);
}

TEST_F(PacketTransaction, MissingCallbackUnknownReplyAndShortPackets) {
  // With no client callback, the request is refused with status 1 and the missing callback is
  // logged.
  link.client->transaction_callback = nullptr;
  outcome out;
  link.server->queue_transaction(new recorded_transaction(2, out));
  link.pump();
  EXPECT_EQ(out.statuses, std::vector<int>{1});
  EXPECT_NE(log.text().find("transaction callback was NULL."), std::string::npos);

  outcome waiting;
  link.server->set_next_sequence_number(100);
  link.server->queue_transaction(new recorded_transaction(2, waiting));
  // Dropping the link error and the server's output keeps request 100 unsent, so it stays pending
  // through the stray input below.
  link.server->take_link_error();
  packet_test::take_output(*link.server);  // the request never leaves
  std::unique_ptr<vesk_socket_packet_framer> framer(new vesk_socket_packet_framer);
  // A type-17 ack for seqno 99 (63 00) that matches nothing pending, and a type-18 packet with
  // only 2 of its 4 header bytes.
  std::string stray = packet(17, std::string("\x63\x00\x02\x00", 4));
  std::string shorty = packet(18, std::string("\x64\x00", 2));
  framer->store_frame(stray.data(), int(stray.size()));
  framer->store_frame(shorty.data(), int(shorty.size()));
  std::string bytes = packet_test::drain(*framer);
  // Puts the framed bytes straight into the server's incoming buffer, as if the client had sent
  // them.
  link.server->unframer.incoming.put_data(bytes.data(), int(bytes.size()));
  link.server->process_incoming_packets();
  EXPECT_NE(log.text().find("Warning in vesk_socket_packet_manager::handle_transaction_ack(), "
                            "'FIXME_MISSING_CODE' got transaction ack for seqno 99, but did not "
                            "find in list."),
            std::string::npos);
  EXPECT_NE(log.text().find("transaction packet type 18 with 2 payload bytes lacks its header"),
            std::string::npos);
  ASSERT_NE(link.server->get_pending_transactions(), nullptr);
  EXPECT_EQ(link.server->get_pending_transactions()->get_seqno(), 100);
  EXPECT_TRUE(waiting.statuses.empty());
  // Destroying the manager ends the still-pending request 100 with status 3.
  link.server.reset();
  EXPECT_EQ(waiting.statuses, std::vector<int>{3});
}

TEST_F(PacketTransaction, TimeOutOnTheNinthTickAndEndWithTheManager) {
  outcome first, second;
  link.server->queue_transaction(new recorded_transaction(1, first));
  // The first transaction sees ticks 1 to 8 here; the second sees only ticks 5 to 8.
  for (int tick = 0; tick < 4; ++tick) link.server->per_second_update();
  link.server->queue_transaction(new recorded_transaction(1, second));
  for (int tick = 4; tick < 8; ++tick) link.server->per_second_update();
  EXPECT_TRUE(first.statuses.empty());
  // Tick 9 expires the first with status 2; the second has seen only 5 ticks and stays pending.
  link.server->per_second_update();  // the ninth tick of the first
  EXPECT_EQ(first.statuses, std::vector<int>{2});
  EXPECT_TRUE(second.statuses.empty());

  int destroyed = vesk_socket_packet_manager::destruction_count();
  // Destruction ends the remaining transaction with status 3 and logs its seqno.
  link.server.reset();
  EXPECT_EQ(vesk_socket_packet_manager::destruction_count(), destroyed + 1);
  EXPECT_EQ(second.statuses, std::vector<int>{3});
  EXPECT_NE(log.text().find("Note - vesk_socket_packet_manager::~vesk_socket_packet_manager() "
                            "destructing pending transaction, seqno "),
            std::string::npos);
}

TEST_F(PacketTransaction, CallbackMayDestroyTheManagerInItsTick) {
  outcome a, b;
  link.server->queue_transaction(new destroying_transaction(link.server, a));
  link.server->queue_transaction(new recorded_transaction(1, b));
  // A raw pointer is kept because link.server is reset from inside the ninth tick.
  vesk_socket_packet_manager* server = link.server.get();
  // Both transactions expire on tick 9; a's callback destroys the manager, yet b still gets status
  // 2 rather than 3 or nothing.
  for (int tick = 0; tick < 9; ++tick) server->per_second_update();
  EXPECT_EQ(link.server, nullptr);
  EXPECT_EQ(a.statuses, std::vector<int>{2});
  EXPECT_EQ(b.statuses, std::vector<int>{2});  // expired in the same tick: not lost
}

TEST(PacketTransactionBase, UnoverriddenCallbackAndMissingPacketsAreMisuse) {
  test_support::log_capture log;
  // A bare transaction has no overridden callback. Each misuse below is logged as an error and
  // returns a neutral value, and all three messages are checked at the end.
  vesk_socket_packet_transaction t(uint16_t(3));
  t.process_callback(0);
  // With no incoming packet, is_empty answers false and get_byte answers 0.
  EXPECT_FALSE(t.is_empty());
  EXPECT_EQ(t.get_byte(), 0);
  // Disposes of the outgoing packet by hand and clears the pointer, so write finds none and
  // returns false.
  vesk_socket_packet_buffer::dispose(t.outgoing_packet);
  t.outgoing_packet = nullptr;
  EXPECT_FALSE(t.write("x"));
  std::string text = log.text();
  EXPECT_NE(text.find("Error in vesk_socket_packet_transaction::process_callback(), this should "
                      "never be invoked."),
            std::string::npos);
  EXPECT_NE(text.find("Error in vesk_socket_packet_transaction::is_empty(), null incoming "
                      "packet?"),
            std::string::npos);
  EXPECT_NE(text.find("Error in vesk_socket_packet_transaction::write(p), null outgoing packet?"),
            std::string::npos);
}

TEST(PacketTransactionTexts, KeepAtMost511CharactersAndNullEmpties) {
  vesk_socket_packet_transaction t(uint16_t(3));
  EXPECT_STREQ(t.get_text_1(), "");
  EXPECT_STREQ(t.get_text_2(), "");
  std::string long_text(600, 'x');
  // A 600-character text is cut to 511 characters; a null text reads back as an empty string.
  t.set_text_1(long_text.c_str());
  t.set_text_2("second");
  EXPECT_EQ(t.get_text_1(), std::string(511, 'x'));
  EXPECT_STREQ(t.get_text_2(), "second");
  t.set_text_2(nullptr);
  EXPECT_STREQ(t.get_text_2(), "");
}

}  // namespace
