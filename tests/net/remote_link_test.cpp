// The packet socket and remote-server entries against the local game server on 127.0.0.1
// (an independent Python implementation of the packet link), and the entry list without
// a network.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "net/packet_socket.h"
#include "net/remote_server_entry.h"
#include "net/server_main.h"
#include "net/tls.h"
#include "tests/support/game_server_process.h"
#include "tests/support/test_support.h"

namespace {

// A fake microsecond clock for vesk_server_main_set_clock; tests move it by hand so timeouts and
// reconnect intervals are exact.
int64_t fake_now_us = 0;
int64_t fake_clock() { return fake_now_us; }

using strings = std::vector<std::string>;

// Turns a null status or close text into "(none)" so it can be stored and compared.
std::string text_of(const char* text) { return text ? text : "(none)"; }

// An entry that records what the library tells it; it may delete itself when its link
// closes, as the client's entry does.
class recording_entry : public vesk_remote_server_entry {
public:
  recording_entry() { auth_mode = 1; }
  // Keeps a copy of each received packet's bytes, then runs the test's optional on_packet hook,
  // which may close the link.
  void process_received_packet(vesk_socket_packet_buffer* packet) override {
    std::string bytes(packet->bytes(), packet->length);
    packets.push_back(bytes);
    if (on_packet) on_packet(packet);
  }
  // Records the transaction type and returns 0, which refuses the transaction; the byte-for-byte
  // test reads that refusal from the server's record.
  int process_received_transaction(vesk_socket_packet_transaction* t) override {
    transactions.push_back(t->get_type());
    return 0;
  }
  void connection_status_report(int code, const char* text) override {
    (*statuses).push_back(std::to_string(code) + " " + text_of(text));
  }
  // Counts every connection the library creates for this entry, including automatic reconnects.
  vesk_server_socket_remote_connection* create_connection() override {
    ++connections_created;
    return vesk_remote_server_entry::create_connection();
  }
  // Records the close reason before a possible delete this; nothing after the delete touches the
  // entry.
  void notify_connection_closed(const char* reason) override {
    (*closes).push_back(text_of(reason));
    if (delete_on_close) delete this;
  }

  // Kept outside the entry so they survive its deletion.
  strings* statuses = &own_statuses;
  strings* closes = &own_closes;
  strings own_statuses;
  strings own_closes;
  strings packets;
  std::vector<int> transactions;
  std::function<void(vesk_socket_packet_buffer*)> on_packet;
  int connections_created = 0;
  bool delete_on_close = false;
};

// Hex of a packet as the server records it: the type low byte first, then the payload, two hex
// digits per byte; type 2 gives "0200".
std::string packet_hex(uint16_t type, const std::string& payload) {
  std::string bytes;
  bytes += char(type & 0xff);
  bytes += char(type >> 8);
  bytes += payload;
  return test_support::to_hex(bytes);
}

// A 127.0.0.1 port with nothing listening on it.
int closed_port() {
  // Binding port 0 lets the system pick a free port; once the socket is closed nothing listens
  // there, so a connect to it fails.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class RemoteLink : public ::testing::Test {
protected:
  // Writes fresh certificates, points the TLS CA file setting at their CA, and pins the main
  // loop's time to the fake clock before any entry starts.
  void SetUp() override {
    ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
    setenv("QUENDRIS_TLS_CA_FILE", certs.file("ca.pem").c_str(), 1);
    vesk_debug_level = 2;
    ASSERT_TRUE(init_ssl());
    fake_now_us = 1700000000LL * 1000000;
    vesk_server_main_set_clock(fake_clock);
    vesk_server_main_update_time();
    vesk_server_main_stall_stats_init();
  }

  // Starts the server and an entry that logs in to it.
  recording_entry* connect(const std::vector<std::string>& arguments,
                           const char* cert = "server.pem", const char* key = "server.key") {
    // Each server records every frame it receives in record.txt; the extra arguments choose its
    // behaviour.
    std::vector<std::string> all = {"--packet", "--record", record()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    server.reset(new test_support::game_server_process(certs.file(cert), certs.file(key), all));
    EXPECT_GT(server->port, 0);
    auto* entry = new recording_entry;
    entry->set_name("test server");
    entry->set_host("127.0.0.1");
    entry->port = server->port;
    entry->set_username("_ovrelin");
    entry->set_password("trosqel");
    entry->flags = vesk_remote_server_entry::flag_outgoing;
    // A result of 1 means the connect has started; its outcome arrives through later passes.
    EXPECT_EQ(entry->start_connection(), 1);
    return entry;
  }

  // Passes at a fixed time until the condition holds, letting the server work between them.
  bool pass_until(const std::function<bool()>& done, int limit = 0) {
    // The condition is checked after each pass of the main loop; limit is passed on to
    // repeat_until unchanged.
    return test_support::repeat_until([&] { vesk_server_main_loop_pass(); return done(); }, limit);
  }
  // Passes with the clock one second further each time.
  void pass_seconds(int seconds) {
    // Each pass sees the clock one second further on, so per-second work runs once per call; the
    // short sleep gives the server process time to act.
    for (int i = 0; i < seconds; ++i) {
      fake_now_us += 1000000;
      vesk_server_main_loop_pass();
      usleep(1000);
    }
  }

  std::string record() const { return certs.file("record.txt"); }
  strings recorded_frames() { return test_support::read_complete_lines(record()); }

  test_support::temp_dir certs;
  test_support::log_capture log;
  std::unique_ptr<test_support::game_server_process> server;
};

TEST_F(RemoteLink, LoginConfirmsThenPacketsFlowBothWays) {
  recording_entry* entry = connect({});
  ASSERT_TRUE(pass_until([&] { return entry->packets.size() >= 3; }));
  // Status 2 is reported when authorizing starts, and 4 when the login is confirmed.
  EXPECT_EQ(entry->own_statuses, (strings{"2 (none)", "4 (none)"}));
  EXPECT_TRUE(entry->is_connected());
  EXPECT_STREQ(entry->get_status_text(), "(connected)");
  EXPECT_NE(entry->packets[1].find(";slogin;Wanderer;elogin;"), std::string::npos);

  // The opening frame: type 2 with a 16-character nonce of 0-9a-v and the user name.
  strings frames = recorded_frames();
  ASSERT_GE(frames.size(), 2u);
  // "frame " is 6 characters, followed by two hex digits for each of 2 type bytes, 16 nonce bytes,
  // a newline and the 8 bytes of "_ovrelin": 6 + 2 × 27 = 60.
  ASSERT_EQ(frames[0].size(), std::string("frame ").size() + 2 * (2 + 16 + 1 + 8));
  EXPECT_EQ(frames[0].substr(6, 4), "0200");
  // The nonce starts after "frame " and the 4 type digits, at position 10, and spans 32 hex
  // digits.
  std::string nonce_hex = frames[0].substr(10, 32);
  for (size_t i = 0; i < nonce_hex.size(); i += 2) {
    int c = std::stoi(nonce_hex.substr(i, 2), nullptr, 16);
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'v')) << c;
  }
  // From position 42 on come the newline and the user name, compared with the type's 4 digits cut
  // off.
  EXPECT_EQ(frames[0].substr(42), packet_hex(0, "\n_ovrelin").substr(4));
  EXPECT_EQ(frames[1].substr(6, 4), "0400");

  vesk_socket_packet_buffer* look = vesk_socket_packet_buffer::allocate();
  look->init(0x1100);
  look->write_string("look\n");
  // The client's type-0x1100 text packet must appear in the server's record exactly as written.
  entry->write_queue_packet(look);
  size_t before = entry->packets.size();
  ASSERT_TRUE(pass_until([&] { return entry->packets.size() > before; }));
  EXPECT_EQ(recorded_frames().back(), "frame " + packet_hex(0x1100, "look\n"));
  EXPECT_NE(entry->packets.back().find("The Crossroads"), std::string::npos);

  // close_connection reports the close at once and drops the link; the entry itself remains, so
  // the test deletes it.
  entry->close_connection("done");
  EXPECT_EQ(entry->own_closes, strings{"done"});
  EXPECT_FALSE(entry->link);
  delete entry;
}

TEST_F(RemoteLink, RejectedLoginReportsOnceAndSendsNothingMore) {
  struct scenario {
    std::vector<std::string> arguments;
    const char* password;
  };
  // Two ways a login fails: the server sends a bad proof, or the password is wrong.
  for (const scenario& s : {scenario{{"--behaviour", "bad-proof"}, "trosqel"},
                            scenario{{}, "wrong password"}}) {
    recording_entry* entry = connect(s.arguments);
    // The password changes after start_connection but before any pass has run.
    entry->set_password(s.password);
    strings closes;
    entry->closes = &closes;
    ASSERT_TRUE(pass_until([&] { return !closes.empty(); }));
    // Status 3 carries the reason, while the single close has no reason.
    EXPECT_EQ(entry->own_statuses, (strings{"2 (none)", "3 Invalid Login"}));
    EXPECT_EQ(closes, strings{"(none)"});
    EXPECT_FALSE(entry->link);
    // The server serves one connection: once it has exited, it has recorded all it got.
    ASSERT_TRUE(pass_until([&] { return server->ended(); }));
    EXPECT_EQ(recorded_frames().size(), 1u);  // the opening frame only
    delete entry;
    // Removes the record so the next scenario's server starts a fresh one.
    unlink(record().c_str());
  }
}

TEST_F(RemoteLink, SilentServerEndsInTheLoginTimeout) {
  recording_entry* entry = connect({"--behaviour", "silent"});
  // Only status 2 arrives, because the silent server never answers the login.
  ASSERT_TRUE(pass_until([&] { return entry->own_statuses.size() == 1; }));
  EXPECT_STREQ(entry->get_status_text(), "(authorizing)");
  EXPECT_FALSE(entry->is_connected());
  // Fourteen seconds leave the login pending; the fifteenth ends it with status 3.
  pass_seconds(14);
  EXPECT_TRUE(entry->own_closes.empty());
  pass_seconds(1);
  EXPECT_EQ(entry->own_statuses, (strings{"2 (none)", "3 authentication timeout"}));
  EXPECT_EQ(entry->own_closes, strings{"(none)"});
  delete entry;
}

TEST_F(RemoteLink, CloseDuringPendingLoginReportsByKind) {
  struct scenario {
    bool transport;
    const char* status;
  };
  // A delayed close during login reports status 1 and a transport failure reports status 3. Both
  // report and drop the link before the call returns, without any pass.
  for (const scenario& s : {scenario{false, "1 Login Failed"}, scenario{true, "3 Invalid Login"}}) {
    recording_entry* entry = connect({"--behaviour", "silent"});
    ASSERT_TRUE(pass_until([&] { return entry->own_statuses.size() == 1; }));
    if (s.transport) entry->link->transport_failed("gone");
    else entry->link->close_delayed("bye");
    EXPECT_EQ(entry->own_statuses, (strings{"2 (none)", s.status}));
    EXPECT_EQ(entry->own_closes, strings{s.transport ? "gone" : "bye"});
    EXPECT_FALSE(entry->link);
    delete entry;
  }
}

TEST_F(RemoteLink, ConnectFailuresReportStatusOneWithTheReason) {
  {
    auto* entry = new recording_entry;
    entry->set_host("127.0.0.1");
    // Nothing listens on this port, so the connect fails in a later pass.
    entry->port = closed_port();
    entry->set_username("_ovrelin");
    entry->set_password("trosqel");
    ASSERT_EQ(entry->start_connection(), 1);
    ASSERT_TRUE(pass_until([&] { return !entry->own_closes.empty(); }));
    ASSERT_EQ(entry->own_statuses.size(), 1u);
    // Status 1 carries the failure text, and the close reason is that same text.
    EXPECT_EQ(entry->own_statuses[0].substr(0, 2), "1 ");
    EXPECT_EQ(entry->own_closes[0], entry->own_statuses[0].substr(2));
    delete entry;
  }
  // The stranger certificate fails the client's peer check, so status 1 is reported before any
  // login.
  recording_entry* entry = connect({}, "stranger.pem", "stranger.key");
  ASSERT_TRUE(pass_until([&] { return !entry->own_closes.empty(); }));
  EXPECT_EQ(entry->own_statuses, strings{"1 peer certificate check failed"});
  EXPECT_EQ(entry->own_closes, strings{"peer certificate check failed"});
  // The earlier entry was never given a name, so it is logged as '(no name)'.
  EXPECT_NE(log.text().find("Outgoing connection to remote server '(no name)' failed"),
            std::string::npos);
  delete entry;
}

TEST_F(RemoteLink, TransactionIsRefusedByteForByte) {
  recording_entry* entry = connect({"--behaviour", "transaction"});
  // The server's transaction of type 0x42 reaches process_received_transaction, which refuses it.
  ASSERT_TRUE(pass_until([&] { return !entry->transactions.empty(); }));
  EXPECT_EQ(entry->transactions, std::vector<int>{0x42});
  ASSERT_TRUE(pass_until([&] {
    strings frames = recorded_frames();
    return frames.size() >= 3;
  }));
  // The refusal frame: type 18 (12 00), seqno 1 (01 00) and type 0x42 (42 00), with no payload.
  EXPECT_EQ(recorded_frames()[2], "frame 120001004200");
  entry->close_connection(nullptr);
  delete entry;
}

TEST_F(RemoteLink, HostileFramesCloseOrSkipWithoutHarm) {
  struct scenario {
    const char* behaviour;
    const char* close_reason;  // null: the link goes on and the next text arrives
    const char* next_text;
  };
  // The ffff and zero headers close the link after a confirmed login. A short packet or a broken
  // multi-frame is skipped, and the following text arrives as the first packet.
  for (const scenario& s :
       {scenario{"hostile-ffff", "malformed frame header", nullptr},
        scenario{"hostile-zero", "malformed frame header", nullptr},
        scenario{"hostile-short", nullptr, "after the short packet"},
        scenario{"hostile-subframe", nullptr, "after the broken multi-frame"}}) {
    SCOPED_TRACE(s.behaviour);
    recording_entry* entry = connect({"--behaviour", s.behaviour});
    if (s.close_reason) {
      ASSERT_TRUE(pass_until([&] { return !entry->own_closes.empty(); }));
      EXPECT_EQ(entry->own_closes, strings{s.close_reason});
      EXPECT_EQ(entry->own_statuses, (strings{"2 (none)", "4 (none)"}));
    } else {
      ASSERT_TRUE(pass_until([&] {
        return !entry->packets.empty() &&
               entry->packets[0].find(s.next_text) != std::string::npos;
      }));
      EXPECT_TRUE(entry->is_connected());
      entry->close_connection(nullptr);
    }
    delete entry;
    unlink(record().c_str());
  }
}

TEST_F(RemoteLink, EntryDeletedInsideItsOwnNotificationIsNeverTouchedAgain) {
  strings statuses;
  strings closes;
  // The rejected login: the close comes from inside the packet manager's callback.
  recording_entry* entry = connect({"--behaviour", "bad-proof"});
  entry->statuses = &statuses;
  entry->closes = &closes;
  entry->delete_on_close = true;
  ASSERT_TRUE(pass_until([&] { return !closes.empty(); }));
  EXPECT_EQ(statuses, (strings{"2 (none)", "3 Invalid Login"}));
  // The deleted entry has left the global list, which is empty again.
  EXPECT_EQ(vesk_remote_server_list, nullptr);

  // A packet handler that closes the link while the manager still delivers.
  statuses.clear();
  closes.clear();
  unlink(record().c_str());
  entry = connect({});
  entry->statuses = &statuses;
  entry->closes = &closes;
  entry->delete_on_close = true;
  recording_entry* self = entry;
  // Captures the pointer by value because entry is reassigned below; the close runs while a packet
  // is being delivered.
  entry->on_packet = [self](vesk_socket_packet_buffer*) { self->close_connection("enough"); };
  ASSERT_TRUE(pass_until([&] { return !closes.empty(); }));
  EXPECT_EQ(closes, strings{"enough"});
  // Passes go on until the connection has ended at the server too.
  ASSERT_TRUE(pass_until([&] { return server->ended(); }));
  EXPECT_EQ(vesk_remote_server_list, nullptr);

  // A start that cannot open a socket at all.
  statuses.clear();
  closes.clear();
  entry = new recording_entry;
  entry->statuses = &statuses;
  entry->closes = &closes;
  entry->delete_on_close = true;
  entry->set_host("127.0.0.1");
  entry->port = 0;
  // Port 0 fails at once: start_connection returns -1 after reporting status 1 and the close, by
  // which point the entry has already deleted itself.
  EXPECT_EQ(entry->start_connection(), -1);
  EXPECT_EQ(statuses, strings{"1 Initial Connect Failure"});
  EXPECT_EQ(closes, strings{"(none)"});
  EXPECT_EQ(vesk_remote_server_list, nullptr);
}

// Without a network.

TEST_F(RemoteLink, FindsEntriesByNameWordIndexOrId) {
  // The three entries are found by index in the order they were made, so a, b and c are the first,
  // second and third.
  recording_entry a, b, c;
  a.set_name("North Keep");
  b.set_name("Southern 2 hold");
  c.set_name("far east");
  // A whole word of a name matches regardless of case.
  EXPECT_EQ(vesk_remote_server_entry::find_by_name_or_index("keep"), &a);
  EXPECT_EQ(vesk_remote_server_entry::find_by_name_or_index("2"), &b);  // a word of b's name
  b.set_name("Southern hold");
  EXPECT_EQ(vesk_remote_server_entry::find_by_name_or_index("2"), &b);  // the second entry
  EXPECT_EQ(vesk_remote_server_entry::find_by_name_or_index("3"), &c);
  // Indexes out of range and a partial word find nothing.
  for (const char* none : {"4", "0", "-1", "nowhere", "kee"})
    EXPECT_EQ(vesk_remote_server_entry::find_by_name_or_index(none), nullptr) << none;
  EXPECT_EQ(vesk_remote_server_entry::find_by_name_or_index(nullptr), nullptr);
  // Each entry gets a 32-character id different from the others, and find_by_id finds it by that
  // id.
  EXPECT_EQ(strlen(a.id), 32u);
  EXPECT_STRNE(a.id, b.id);
  EXPECT_EQ(vesk_remote_server_entry::find_by_id(b.id), &b);
  EXPECT_EQ(vesk_remote_server_entry::find_by_id("x"), nullptr);
  // Names are cut to 127 characters.
  a.set_name(std::string(300, 'n').c_str());
  EXPECT_EQ(strlen(a.name), 127u);
}

TEST_F(RemoteLink, StatusTextsAndPacketsWithoutALink) {
  recording_entry entry;
  EXPECT_STREQ(entry.get_status_text(), "(unconnected)");
  vesk_socket_packet_buffer* p = vesk_socket_packet_buffer::allocate();
  p->init(0x1100);
  // Without a link, the packet is released and nothing is logged.
  entry.write_queue_packet(p);  // released silently
  EXPECT_EQ(log.text().find("write_queue_packet"), std::string::npos);
  entry.flags |= vesk_remote_server_entry::flag_error;
  EXPECT_STREQ(entry.get_status_text(), "~H~R(error state)~O");
  // With both flags set, the disabled text is shown.
  entry.flags |= vesk_remote_server_entry::flag_disabled;
  EXPECT_STREQ(entry.get_status_text(), "(~H~Rdisabled~O)");
}

TEST_F(RemoteLink, PacketToAConnectingLinkIsReleasedWithAnError) {
  recording_entry entry;
  entry.set_host("127.0.0.1");
  entry.port = closed_port();
  ASSERT_EQ(entry.start_connection(), 1);
  vesk_socket_packet_buffer* p = vesk_socket_packet_buffer::allocate();
  p->init(0x1100);
  p->write_string("look\n");
  // The link is still connecting, so the packet is released and an error is logged.
  entry.write_queue_packet(p);
  EXPECT_NE(log.text().find("Error in vesk_remote_server_entry::write_queue_packet(), socket was "
                            "not connected?"),
            std::string::npos);
  entry.close_connection(nullptr);
}

TEST_F(RemoteLink, OnlyOutgoingConstructedEntriesReconnectEveryInterval) {
  int port = closed_port();
  recording_entry automatic, manual;
  for (recording_entry* e : {&automatic, &manual}) {
    e->set_host("127.0.0.1");
    e->port = port;
  }
  // Only the entry with both flag_outgoing and flag_constructed reconnects on its own: first at
  // 300 seconds, then every 300 more. The manual entry never connects.
  automatic.flags = vesk_remote_server_entry::flag_outgoing | vesk_remote_server_entry::flag_constructed;
  manual.flags = vesk_remote_server_entry::flag_constructed;
  pass_seconds(299);
  EXPECT_EQ(automatic.connections_created, 0);
  pass_seconds(1);
  EXPECT_EQ(automatic.connections_created, 1);
  pass_seconds(300);
  EXPECT_EQ(automatic.connections_created, 2);
  EXPECT_EQ(manual.connections_created, 0);
  automatic.close_connection(nullptr);
}

TEST_F(RemoteLink, StartThatCannotOpenASocketDisablesAnAutomaticEntry) {
  recording_entry entry;
  entry.set_name("broken");
  entry.port = 0;
  entry.flags = vesk_remote_server_entry::flag_outgoing | vesk_remote_server_entry::flag_constructed;
  // A short interval makes the first attempt come after 2 seconds.
  entry.reconnect_interval = 2;
  pass_seconds(2);
  EXPECT_EQ(entry.own_statuses, strings{"1 Initial Connect Failure"});
  EXPECT_EQ(entry.flags & 0x06, 0x06);
  EXPECT_NE(log.text().find("Error in remote server entry 'broken', configuration error.  Unable "
                            "to connect."),
            std::string::npos);
  // No further attempt follows in the next 5 seconds, though the interval is 2.
  pass_seconds(5);
  EXPECT_EQ(entry.connections_created, 1);
}

}  // namespace
