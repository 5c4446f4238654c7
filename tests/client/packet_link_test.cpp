// The client's packet link through the connection holder against the local game server
// (tools/game_server.py --packet) on 127.0.0.1 with a throw-away CA.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/command_processor.h"
#include "client/connection_holder.h"
#include "client/packet_link.h"
#include "client/ssl_socket.h"
#include "foundation/log.h"
#include "foundation/web_login_token.h"
#include "net/packet_socket.h"
#include "net/server_main.h"
#include "net/tls.h"
#include "tests/support/driven_client.h"
#include "tests/support/game_server_process.h"
#include "tests/support/test_support.h"

namespace {

using strings = std::vector<std::string>;
const char* const uuid = "0123456789abcdefghijklmnopqrstuv";

// The main window's side, reduced to what the link reports, with its identification line.
struct window : connection_listener, telnet_parser_sink {
  void socket_update_start_connection_status(connection_holder* holder,
                                             link_status status) override {
    statuses.push_back(static_cast<int>(status));
    if (status == link_status::confirmed && holder->link_wants_identification()) {
      vesk_fixed_string line;
      build_identification_line(line, uuid);
      holder->send_command(line.text());
    }
  }
  void disconnect(const char* text) override {
    closes.push_back(text);
    text_at_close = this->text;
  }
  void begin_server_output() override {}
  void server_output(const char* bytes, int count) override { text.append(bytes, count); }
  void process_tagged_data(const char* tag, const char* data, int) override {
    tags.push_back(std::string(tag) + "=" + data);
  }
  void hide_input() override {}
  void show_input() override {}
  void ring_bell() override {}
  void end_server_output() override {}

  std::vector<int> statuses;
  strings closes;
  strings tags;
  std::string text;
  std::string text_at_close;  // the text shown when the close came
};

using test_support::to_hex;

// The text of the local server's "flood N": N lines of flood text, as it makes them.
std::string flood_text(int lines) {
  return test_support::game_server_bytes("b''.join(game_server.flood_lines(" +
                                         std::to_string(lines) + "))");
}

// Every pass but the last took in the whole budget, and none more: the text came in as few
// passes as the budget allows.
void expect_full_passes(const std::vector<int>& per_pass, int budget) {
  int total = 0;
  for (int bytes : per_pass) total += bytes;
  ASSERT_EQ(per_pass.size(), size_t((total + budget - 1) / budget));
  for (size_t i = 0; i + 1 < per_pass.size(); ++i) EXPECT_EQ(per_pass[i], budget) << i;
  EXPECT_LE(per_pass.back(), budget);
  EXPECT_GT(per_pass.back(), 0);
}

int64_t fake_now_us = 0;
int64_t fake_clock() { return fake_now_us; }

// The library's clock stands still unless a case moves it: the link's deadlines (the
// connection's start, the TLS handshake, the login) run out only when a case says so,
// however slowly the local server answers on a loaded machine.
class PacketLink : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
    setenv("QUENDRIS_TLS_CA_FILE", certs.file("ca.pem").c_str(), 1);
    vesk_debug_level = 2;
    ASSERT_TRUE(init_ssl());
    fake_now_us = 1700000000LL * 1000000;
    vesk_server_main_set_clock(fake_clock);
    vesk_server_main_update_time();
  }

  void start(const strings& arguments) {
    strings all = {"--packet", "--record", certs.file("record.txt")};
    all.insert(all.end(), arguments.begin(), arguments.end());
    server.reset(new test_support::game_server_process(certs.file("server.pem"),
                                                       certs.file("server.key"), all));
    ASSERT_GT(server->port, 0);
    ASSERT_EQ(holder.start_packet_connect("127.0.0.1", server->port), 1);
  }

  bool pass_until(const std::function<bool()>& done, int limit = 0) {
    return test_support::repeat_until([&] { vesk_server_main_loop_pass(); return done(); }, limit);
  }

  strings frames() { return test_support::read_complete_lines(certs.file("record.txt")); }

  // Sends "flood N" to a server started with --events, waits until the server has handed
  // over its last byte and the client's end has acknowledged it, then runs passes until the
  // text has shown, whole and in order. The bytes each pass took in.
  std::vector<int> flood_passes(vesk_server_socket_writeable* socket, int lines) {
    const std::string events = certs.file("events.txt");
    const std::string expected = flood_text(lines);
    EXPECT_EQ(test_support::occurrences(expected, "\r\n"), size_t(lines));
    const size_t floods = test_support::occurrences(test_support::read_file(events), "flood sent");
    w.text.clear();
    holder.send_command(("flood " + std::to_string(lines)).c_str());
    // The pass that writes the command reads before it writes: no flood is under way yet.
    const int written = socket->bytes_written;
    EXPECT_TRUE(pass_until([&] { return socket->bytes_written > written; }));
    EXPECT_TRUE(test_support::wait_for_file(events, [&](const std::string& text) {
      return test_support::occurrences(text, "flood sent") > floods;
    }));

    std::vector<int> per_pass;
    while (w.text.size() < expected.size() && per_pass.size() < 1000) {
      const int before = socket->bytes_read;
      vesk_server_main_loop_pass();
      per_pass.push_back(socket->bytes_read - before);
    }
    EXPECT_EQ(w.text, expected);
    return per_pass;
  }

  test_support::temp_dir certs;
  test_support::log_capture log;
  window w;
  connection_holder holder{&w, &w};
  std::unique_ptr<test_support::game_server_process> server;
};

TEST_F(PacketLink, LoginIdentifiesTheClientAndCarriesCommandsAndTaggedText) {
  start({});
  ASSERT_TRUE(pass_until([&] { return w.tags.size() >= 2; }));
  EXPECT_NE(w.text.find("The Crossroads"), std::string::npos);
  EXPECT_EQ(w.statuses, (std::vector<int>{2, 4}));
  // The login, then the scene's map (slide letter, 58 lines).
  ASSERT_EQ(w.tags.size(), 2u);
  EXPECT_EQ(w.tags[0], "login=Wanderer");
  EXPECT_EQ(w.tags[1].rfind("map=X", 0), 0u);
  EXPECT_EQ(std::count(w.tags[1].begin(), w.tags[1].end(), '\n'), 58);
  EXPECT_TRUE(holder.is_connected());

  // The client's second frame holds its proof and the identification line, nothing else.
  strings received = frames();
  ASSERT_EQ(received.size(), 2u);
  size_t space = received[1].find(' ', 6);
  ASSERT_NE(space, std::string::npos);
  EXPECT_EQ(received[1].substr(6, 4), "0400");
  EXPECT_EQ(received[1].substr(space + 1),
            to_hex(std::string("\x00\x11_ovrelin ", 11) + uuid + " 1.098-g64-rc1\n"));

  holder.send_command("look");
  ASSERT_TRUE(pass_until([&] { return frames().size() == 3; }));
  EXPECT_EQ(frames()[2], "frame " + to_hex(std::string("\x00\x11look\n", 7)));

  holder.send_command(std::string(7000, 'a').c_str());
  ASSERT_TRUE(pass_until([&] { return frames().size() == 4; }));
  EXPECT_EQ(frames()[3], "frame " + to_hex(std::string("\x00\x11", 2) + std::string(5998, 'a') + "\n"));

  holder.close_connection("bye");
  EXPECT_EQ(holder.link(), nullptr);
  EXPECT_EQ(w.closes, strings{"Connection to server closed.\n"});
  EXPECT_EQ(vesk_remote_server_list, nullptr);
}

TEST_F(PacketLink, SecondConnectWhileOneIsUnderWayIsRefused) {
  start({"--behaviour", "silent"});
  EXPECT_EQ(holder.start_packet_connect("127.0.0.1", server->port), 0);
  EXPECT_EQ(holder.start_tls_connect("127.0.0.1", server->port), 0);
  EXPECT_NE(log.text().find("Error in start_packet_connect(), connection already in progress?"),
            std::string::npos);
  holder.close_connection(nullptr);
}

TEST_F(PacketLink, RejectedLoginAndClosedPortEndTheLink) {
  start({"--behaviour", "bad-proof"});
  ASSERT_TRUE(pass_until([&] { return !w.closes.empty(); }));
  EXPECT_EQ(w.statuses, (std::vector<int>{2, 3}));
  EXPECT_EQ(holder.link(), nullptr);
  EXPECT_EQ(frames().size(), 1u);

  // The port is free once the single-connection server has gone.
  int port = server->port;
  server.reset();
  w.statuses.clear();
  w.closes.clear();
  ASSERT_EQ(holder.start_packet_connect("127.0.0.1", port), 1);
  ASSERT_TRUE(pass_until([&] { return !w.closes.empty(); }));
  EXPECT_EQ(w.statuses, std::vector<int>{1});
  EXPECT_EQ(holder.link(), nullptr);
}

TEST_F(PacketLink, TokenIsKeptUnloggedAndAShortOneClosesTheLink) {
  start({"--behaviour", "token"});
  ASSERT_TRUE(pass_until([&] { return std::string(vesk_client_get_web_login_name()) == "Wanderer"; }));
  EXPECT_EQ(log.text().find("private-key"), std::string::npos);
  holder.close_connection(nullptr);
  EXPECT_STREQ(vesk_client_get_web_login_name(), "");  // forgotten with the link

  w.closes.clear();
  start({"--behaviour", "short-token"});
  ASSERT_TRUE(pass_until([&] { return !w.closes.empty(); }));
  EXPECT_NE(log.text().find("no private_key field found"), std::string::npos);
  EXPECT_NE(log.text().find("handle_incoming_web_login_token() message format error"),
            std::string::npos);
  EXPECT_EQ(holder.link(), nullptr);
  // The text packets behind the token in the same frame go nowhere after the close.
  for (int i = 0; i < 20; ++i) vesk_server_main_loop_pass();
  EXPECT_EQ(w.text.find("after the bad token"), std::string::npos);
  EXPECT_EQ(log.text().find("NULL server?"), std::string::npos) << log.text();
  EXPECT_EQ(w.closes.size(), 1u);
}

// A holder destroyed while its link waits for the login leaves a socket that knows nothing
// of the deleted entry: the login time-out that follows touches no freed memory.
TEST_F(PacketLink, HolderDestroyedDuringTheLoginLeavesNoDanglingOwner) {
  server.reset(new test_support::game_server_process(
      certs.file("server.pem"), certs.file("server.key"),
      {"--packet", "--behaviour", "silent"}));
  window other;
  auto* doomed = new connection_holder(&other, &other);
  ASSERT_EQ(doomed->start_packet_connect("127.0.0.1", server->port), 1);
  ASSERT_TRUE(pass_until([&] { return other.statuses == std::vector<int>{2}; }));
  vesk_server_socket_remote_connection* connection = vesk_remote_connection_list;
  ASSERT_NE(connection, nullptr);
  delete doomed;
  EXPECT_EQ(connection->owner, nullptr);
  EXPECT_NE(connection->close_time, 0);
  for (int second = 0; second < 20; ++second) {
    fake_now_us += 1000000;
    vesk_server_main_loop_pass();
  }
  EXPECT_EQ(vesk_remote_connection_list, nullptr);  // closed and destroyed
  EXPECT_EQ(other.closes.size(), 0u);
}

TEST_F(PacketLink, TransactionsAreRefusedAndTheLinkGoesOn) {
  start({"--behaviour", "transaction"});
  ASSERT_TRUE(pass_until([&] { return frames().size() >= 3; }));
  EXPECT_EQ(frames()[2], "frame 120001004200");
  EXPECT_NE(log.text().find("got unknown transaction type 66, discarding."), std::string::npos);
  EXPECT_TRUE(holder.is_connected());
  holder.close_connection(nullptr);
}

// A server that writes each frame as a TLS record of its own: a pass takes in every record
// that is there, up to the budget, so the text arrives in as few passes as the budget
// allows, whole and in order, and a backlog beyond the budget is spread over passes. The
// passes are counted once the client's end holds every byte the server sent.
TEST_F(PacketLink, SmallRecordsArriveInAsFewPassesAsTheBudgetAllows) {
  start({"--flood", "--small-records", "--events", certs.file("events.txt")});
  ASSERT_TRUE(pass_until([&] { return w.tags.size() >= 2; }));
  vesk_server_socket_remote_connection* socket = vesk_remote_connection_list;
  ASSERT_NE(socket, nullptr);

  // Below the budget in one pass; a backlog of several budgets in passes of the budget.
  for (int lines : {60, 400}) {
    SCOPED_TRACE(lines);
    expect_full_passes(flood_passes(socket, lines), vesk_server_socket_packet_base::read_budget);
  }

  // Text and commands go on as before.
  w.text.clear();
  holder.send_command("look");
  ASSERT_TRUE(pass_until([&] { return w.text.find("Obvious exits") != std::string::npos; }));
  EXPECT_TRUE(holder.is_connected());
  holder.close_connection(nullptr);
}

TEST(PacketLinkSettings, EnvironmentReplacesTheBuiltInCredentials) {
  unsetenv("QUENDRIS_LINK_USER");
  setenv("QUENDRIS_LINK_PASSWORD", "", 1);
  EXPECT_STREQ(packet_link_user(), "_ovrelin");
  EXPECT_STREQ(packet_link_password(), "trosqel");
  setenv("QUENDRIS_LINK_USER", "tester", 1);
  setenv("QUENDRIS_LINK_PASSWORD", "another secret", 1);
  EXPECT_STREQ(packet_link_user(), "tester");
  EXPECT_STREQ(packet_link_password(), "another secret");
}

}  // namespace

namespace {

// The TLS text link shares the holder: its keep-alive, IAC DO 63, goes out every 31 seconds.
TEST_F(PacketLink, TextLinkSendsItsKeepAliveEvery31Seconds) {
  server.reset(new test_support::game_server_process(
      certs.file("server.pem"), certs.file("server.key"), {"--record", certs.file("record.txt")}));
  ASSERT_GT(server->port, 0);
  ASSERT_EQ(holder.start_tls_connect("127.0.0.1", server->port), 1);
  ASSERT_TRUE(pass_until([&] { return !w.statuses.empty(); }));
  ASSERT_EQ(w.statuses, std::vector<int>{4});
  auto* socket = dynamic_cast<ssl_socket*>(holder.link());
  ASSERT_NE(socket, nullptr);

  const std::string keepalive("\xff\xfd\x3f", 3);
  auto keepalives = [&] {
    std::string received = test_support::read_file(certs.file("record.txt"));
    int count = 0;
    for (size_t at = received.find(keepalive); at != std::string::npos;
         at = received.find(keepalive, at + 1))
      ++count;
    return count;
  };
  // No pass runs between these calls, so the library's own once-a-second call cannot add
  // to the count.
  keepalive_seconds = 0;
  for (int second = 1; second <= 30; ++second) socket->per_second_update();
  EXPECT_EQ(keepalive_seconds, 30);
  socket->per_second_update();
  EXPECT_EQ(keepalive_seconds, 0);
  EXPECT_TRUE(pass_until([&] { return keepalives() == 1; }));
  for (int second = 1; second <= 31; ++second) socket->per_second_update();
  EXPECT_TRUE(pass_until([&] { return keepalives() == 2; }));
  holder.close_connection(nullptr);
}

// A server that writes each line, or each byte, in a TLS record of its own: a pass of the
// text link takes in every record there up to its 4096 bytes, so the text shows whole and
// in order in as few passes as that allows, and a backlog is spread over passes of 4096.
TEST_F(PacketLink, TextLinkTakesInEverySmallRecordUpToItsBudgetEachPass) {
  const struct {
    const char* records;
    std::vector<int> floods;  // lines
  } cases[] = {
      {"line", {30, 150}},
      // Past the budget: some 95 KB of records of 23 bytes, held whole at the client's end
      // while no pass runs.
      {"byte", {40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    server.reset(new test_support::game_server_process(
        certs.file("server.pem"), certs.file("server.key"),
        {"--flood", "--small-records", c.records, "--events", certs.file("events.txt")}));
    ASSERT_GT(server->port, 0);
    w.text.clear();
    ASSERT_EQ(holder.start_tls_connect("127.0.0.1", server->port), 1);
    ASSERT_TRUE(pass_until([&] { return w.text.find("known? ") != std::string::npos; }));
    auto* socket = dynamic_cast<ssl_socket*>(holder.link());
    ASSERT_NE(socket, nullptr);
    // Room for the whole flood whatever the machine's default receive buffer (87380 bytes
    // on some): the server's "flood sent" waits until the client's end has acknowledged
    // every byte, and a full buffer would leave it to its 30 s limit instead.
    const int receive_buffer = 1 << 20;
    ASSERT_EQ(setsockopt(socket->descriptor.fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer,
                         sizeof receive_buffer),
              0);
    for (int lines : c.floods) {
      SCOPED_TRACE(lines);
      expect_full_passes(flood_passes(socket, lines), ssl_socket::receive_size);
    }
    holder.close_connection(nullptr);
    unlink(certs.file("events.txt").c_str());
  }
}

// The server's last line and its close arrive together: the line shows, then the close.
TEST_F(PacketLink, TextLinkShowsTheLastLineBeforeTheClose) {
  server.reset(new test_support::game_server_process(certs.file("server.pem"),
                                                     certs.file("server.key"), {"--flood"}));
  ASSERT_GT(server->port, 0);
  ASSERT_EQ(holder.start_tls_connect("127.0.0.1", server->port), 1);
  ASSERT_TRUE(pass_until([&] { return w.text.find("known? ") != std::string::npos; }));
  auto* socket = dynamic_cast<ssl_socket*>(holder.link());
  ASSERT_NE(socket, nullptr);
  holder.send_command("quit");
  const int written = socket->bytes_written;
  ASSERT_TRUE(pass_until([&] { return socket->bytes_written > written; }));
  // The server exits once it has written its farewell and closed: both wait at the
  // client's end for the next pass.
  ASSERT_TRUE(test_support::repeat_until([&] { return server->ended(); }));
  EXPECT_EQ(w.text.find("Farewell."), std::string::npos);
  ASSERT_TRUE(pass_until([&] { return !w.closes.empty(); }));
  EXPECT_EQ(w.closes, strings{"Connection to server closed.\n"});
  EXPECT_NE(w.text_at_close.find("Farewell."), std::string::npos) << w.text;
  EXPECT_EQ(holder.link(), nullptr);
}

// The holder drives the TLS text link as it does the packet link: lines go out with their
// line end and no identification, a close is heard once and frees the holder.
TEST_F(PacketLink, TextLinkCarriesLinesAndClosesOnce) {
  server.reset(new test_support::game_server_process(certs.file("server.pem"),
                                                     certs.file("server.key"),
                                                     {"--record", certs.file("record.txt")},
                                                     /*once=*/false));
  ASSERT_GT(server->port, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    w.statuses.clear();
    w.closes.clear();
    ASSERT_EQ(holder.start_tls_connect("127.0.0.1", server->port), 1);
    ASSERT_TRUE(pass_until([&] { return !w.statuses.empty(); }));
    EXPECT_EQ(w.statuses, std::vector<int>{4});
    EXPECT_TRUE(holder.is_connected());
    EXPECT_FALSE(holder.link_wants_identification());
    holder.send_command("Aldric");
    ASSERT_TRUE(pass_until([&] {
      return test_support::read_file(certs.file("record.txt")).find("Aldric\n") !=
             std::string::npos;
    }));
    EXPECT_EQ(test_support::read_file(certs.file("record.txt")).find(uuid), std::string::npos);
    holder.close_connection("bye");
    EXPECT_EQ(holder.link(), nullptr);
    EXPECT_FALSE(holder.is_connected());
    EXPECT_EQ(w.closes, strings{"Connection to server closed.\n"});
    unlink(certs.file("record.txt").c_str());
  }
}

// A link that cannot even open its socket reports the failure, closes and leaves the holder
// free for the next connect, whichever kind it is.
TEST_F(PacketLink, LinkThatCannotStartLeavesTheHolderFree) {
  struct {
    const char* name;
    int (connection_holder::*start)(const char*, int);
  } kinds[] = {
      {"packet link", &connection_holder::start_packet_connect},
      {"text link", &connection_holder::start_tls_connect},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (int attempt = 0; attempt < 2; ++attempt) {
      w.statuses.clear();
      w.closes.clear();
      EXPECT_EQ((holder.*kind.start)("127.0.0.1", 0), -1);
      EXPECT_EQ(w.statuses, std::vector<int>{1});
      EXPECT_EQ(w.closes, strings{"Connection to server closed.\n"});
      EXPECT_EQ(holder.link(), nullptr);
    }
  }
  EXPECT_EQ(log.text().find("connection already in progress"), std::string::npos);
  EXPECT_EQ(vesk_remote_server_list, nullptr);
}

}  // namespace
