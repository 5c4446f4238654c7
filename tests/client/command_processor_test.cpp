// The command processor: its tables (control commands in matching order, offline words,
// echo), then the processor itself with a real session, stub hosts and the local test
// server.
#include "client/command_processor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "client/command_history.h"
#include "client/config.h"
#include "client/session.h"
#include "display/channel_model.h"
#include "foundation/log.h"
#include "net/server_main.h"
#include "net/tls.h"
#include "tests/support/game_server_process.h"
#include "tests/support/stub_session_host.h"
#include "tests/support/test_support.h"

namespace {

// A prefix picks the first command, in matching order, that it fits: "//c" gives commands rather
// than clear, and "//ch" gives chanclear. Some commands need more letters ("//di", "//icon",
// "//colorf" and "//ex" give none). Text after a space is ignored, letters match in either case,
// and a "//" word later in the line never counts. The ping words ("//ping", "//pi", a bare
// "qvping") match only while playing.
TEST(ControlCommands, AbbreviationsSelectTheFirstCommandTheyFit) {
  struct row {
    const char* line;
    bool playing;
    control_command command;
  } rows[] = {
      {"//c", false, control_command::commands},
      {"//commands", false, control_command::commands},
      {"//", false, control_command::none},
      {"//cl", false, control_command::clear},
      {"//CLEAR", false, control_command::clear},
      {"//cc", false, control_command::chanclear},
      {"//chan", false, control_command::chanclear},
      {"//ch", false, control_command::chanclear},
      {"//c x", false, control_command::commands},
      {"//di", false, control_command::none},
      {"//disc", false, control_command::disconnect},
      {"//disconnect now", false, control_command::disconnect},
      {"//qu", false, control_command::none},
      {"//quit", false, control_command::quit},
      {"//exit", true, control_command::quit},
      {"//ex", false, control_command::none},
      {"//he", false, control_command::help},
      {"//ver", false, control_command::version},
      {"//br", false, control_command::break_line},
      {"//hi", false, control_command::history},
      {"//echo hi", false, control_command::echo},
      {"//debug", false, control_command::debuglevel},
      {"//debugf", false, control_command::debugfilename},
      {"//debugfile x", false, control_command::debugfilename},
      {"//debugfill", false, control_command::debugfill},
      {"//icons 1 2", false, control_command::icons},
      {"//icon", false, control_command::none},
      {"//soundtest", false, control_command::soundtest},
      {"//colorflash", false, control_command::colorflash},
      {"//colorf", false, control_command::none},
      {"//ping", false, control_command::none},
      {"qvping", false, control_command::none},
      {"//ping", true, control_command::ping},
      {"//pi", true, control_command::ping},
      {"QVPING", true, control_command::ping},
      {"qvpin", true, control_command::none},
      {"look", true, control_command::none},
      {"", true, control_command::none},
      {"say //clear", true, control_command::none},
  };
  // Streaming the line names the failing row, because the loop reports every row under one test.
  for (const row& r : rows) {
    EXPECT_EQ(match_control_command(r.line, r.playing), r.command) << r.line;
  }
}

// Each offline word has its own shortest accepted prefix: "con" connects but "co" does not, and
// "ex" quits but "e" does not. The number after the word becomes the port. A negative number is
// kept, 99999999999 saturates at 2147483647, and a word or nothing after it gives 0.
TEST(OfflineWords, ConnectWordsPortsAndExits) {
  struct row {
    const char* line;
    offline_word word;
    int port;
  } rows[] = {
      {"connect 4000", offline_word::packet_connect, 4000},
      {"con", offline_word::packet_connect, 0},
      {"co", offline_word::none, 0},
      {"restart", offline_word::packet_connect, 0},
      {"sta -5", offline_word::packet_connect, -5},
      {"LOGIN", offline_word::packet_connect, 0},
      {"ssl 4010", offline_word::tls_connect, 4010},
      {"ssl", offline_word::tls_connect, 0},
      {"sco 99999999999", offline_word::tls_connect, 2147483647},
      {"ssl port", offline_word::tls_connect, 0},
      {"ss", offline_word::none, 0},
      {"qui", offline_word::quit, 0},
      {"qu", offline_word::none, 0},
      {"ex", offline_word::quit, 0},
      {"e", offline_word::none, 0},
      {"look", offline_word::none, 0},
      {"", offline_word::none, 0},
  };
  for (const row& r : rows) {
    // The port starts at 12345, so an expected 0 proves the matcher wrote 0 rather than leaving
    // the value alone. The port is checked only for the two connect words.
    int port = 12345;
    EXPECT_EQ(match_offline_word(r.line, &port), r.word) << r.line;
    if (r.word == offline_word::packet_connect || r.word == offline_word::tls_connect) {
      EXPECT_EQ(port, r.port) << r.line;
    }
  }
}

// The echo is a reset, a newline (a second one when a rule follows), then the line in bold yellow
// between ">" and "<". The rule is bold white, a newline and 73 dashes. The output always ends
// with a reset.
TEST(CommandEcho, LocalEchoAndSeparatorRule) {
  const std::string rule =
      "\x1b[1m\x1b[37m\n" + std::string(73, '-');
  const std::string echoed = "\x1b[1m\x1b[33m>\x1b[0mlook\x1b[1m\x1b[33m<\x1b[0m";
  std::string out;
  build_command_echo(out, "look", true, true);
  EXPECT_EQ(out, "\x1b[0m\n\n" + echoed + rule + "\x1b[0m");
  out.clear();
  build_command_echo(out, "look", true, false);
  EXPECT_EQ(out, "\x1b[0m\n" + echoed + "\x1b[0m");
  out.clear();
  build_command_echo(out, "look", false, true);  // the rule without the echo
  EXPECT_EQ(out, "\x1b[0m" + rule + "\x1b[0m");
  out.clear();
  // An empty line skips the second blank and the rule even though the separator is asked for,
  // while the empty ">" "<" pair is still written.
  build_command_echo(out, "", true, true);  // an empty line: no second blank, no rule
  EXPECT_EQ(out, "\x1b[0m\n\x1b[1m\x1b[33m>\x1b[0m\x1b[1m\x1b[33m<\x1b[0m\x1b[0m");
  out.clear();
  // A 20000-byte line checks that the echo is not cut to any fixed buffer size.
  std::string long_line(20000, 'x');
  build_command_echo(out, long_line.c_str(), true, false);
  EXPECT_NE(out.find(long_line), std::string::npos);  // echoed whole
}

// "_ovrelin " (9) plus the 32-character uuid, a space and "1.098-g64-rc1" (13) gives the 55
// checked below.
TEST(IdentificationLine, UuidAndVersion) {
  vesk_fixed_string line;
  build_identification_line(line, "0123456789abcdef0123456789abcdef");
  EXPECT_STREQ(line.text(), "_ovrelin 0123456789abcdef0123456789abcdef 1.098-g64-rc1");
  EXPECT_EQ(line.length(), 55);
}

// ---- the processor, with a real session and stub hosts ------------------------------------

// The commands' host: plain fields say what it answers, every request is noted in calls.
struct stub_command_host : command_host {
  // What input_shown() reports; false stands for an input line that hides what is typed, as for a
  // password.
  bool shown = true;
  command_history history;
  // Each request appends its name and ";", so the order and count of calls compare as one string.
  std::string calls;
  bool input_shown() override { return shown; }
  const command_history& input_history() override { return history; }
  void system_shutdown_handler() override { calls += "exit;"; }
  void follow_main_output() override { calls += "follow;"; }
  void clear_main_output() override { calls += "clear;"; }
  void debug_fill_main_output() override { calls += "debug_fill;"; }
  void refresh_status_bar() override { calls += "status_bar;"; }
};

// The members are built in declaration order. The window must exist before the session that takes
// it for both host roles, and the session and host before the processor that holds them.
class command_fixture : public ::testing::Test {
protected:
  void SetUp() override {
    OConfig::setup_default_config("");
    // The tags a command poses as are noted instead of handled.
    for (const char* name : {"icons", "sound", "event"}) {
      // A command that poses as one of these tags is recorded as "name data;" in routed, so its
      // effect can be checked without a display.
      session.tags.add(name, [this, name](const char* data, int) {
        routed += std::string(name) + " " + data + ";";
      });
    }
  }
  stub_session_host window;
  stub_command_host host;
  client_session session{window, window};
  command_processor commands{session, host, window};
  std::string routed;
};

// Each control command runs its action, in any connection state and with letters in either
// case; while not connected the offline words leave the program and other lines are
// dropped without a word.
TEST_F(command_fixture, ControlCommandsAndOfflineWordsRunTheirActions) {
  // Gives "//history" an entry to print.
  host.history.store("north");
  struct {
    const char* line;
    const char* calls;    // the window's requests
    const char* routed;   // the tags posed as
    const char* printed;  // a piece of the messages, or "" for none at all
  } cases[] = {
      {"//commands", "", "", "\nOvrelin Control Commands ----"},
      {"//help", "", "", "\nKeyboard controls you can use with this client:"},
      {"//version", "", "", "\nQuendris Client Version: 1.098-g64-rc1"},
      {"//version", "", "", "\nUnable to retrieve server version."},
      {"//break", "follow;", "", ""},
      {"//history", "", "", "north"},
      {"//quit", "exit;", "", ""},
      {"//EXIT", "exit;", "", ""},
      {"//disconnect", "", "", "\nDisconnecting.\n"},
      {"//CLEAR", "clear;", "", ""},
      {"//echo hello there", "", "", "\nhello there"},
      {"//debugfill", "debug_fill;", "", ""},
      {"//icons 01", "status_bar;", "icons 01;", ""},
      {"//soundtest door", "", "sound door;", ""},
      {"//colorflash ff0000 000000 40", "", "event colorflash ff0000 000000 40;", ""},
      {"//colorflash", "", "", "\n//colorflash <startcolor> <endcolor> <duration>"},
      {"//ping", "", "", ""},  // not playing, not connected: dropped
      {"qui", "exit;", "", ""},
      {"ex", "exit;", "", ""},
      {"qu", "", "", ""},
      {"look", "", "", ""},
      {"//di", "", "", ""},
  };
  // All three recorders are cleared per case, so each line is judged only by its own effects.
  for (const auto& c : cases) {
    host.calls.clear();
    window.messages.clear();
    routed.clear();
    // "//version" appears twice because its one output holds both pieces: the client version and,
    // with no link, the note that the server version is unknown.
    commands.process_command(c.line, 0);
    EXPECT_EQ(host.calls, c.calls) << c.line;
    EXPECT_EQ(routed, c.routed) << c.line;
    // An empty expected piece means nothing at all was printed, not merely that some piece is
    // missing.
    if (*c.printed)
      EXPECT_NE(window.messages.find(c.printed), std::string::npos) << c.line << window.messages;
    else
      EXPECT_EQ(window.messages, "") << c.line;
  }
  // Processing any line stamps the time of the last command.
  EXPECT_NE(commands.last_command_time, 0);
}

// "//cclear" and "//chanclear" empty the chat channels.
TEST_F(command_fixture, ChannelClearEmptiesTheChannels) {
  // A local list is attached through the session. set_divert_channel adds a channel, so the list
  // is non-empty before each command clears it.
  vesk_channel_list channels;
  session.channels = &channels;
  for (const char* line : {"//cclear", "//chanclear"}) {
    channels.set_divert_channel("gossip");
    ASSERT_FALSE(channels.channels().empty());
    commands.process_command(line, 0);
    EXPECT_TRUE(channels.channels().empty()) << line;
  }
}

// A line is echoed when asked, as the options say, unless the input line hides what is
// typed (a password); the line still runs.
TEST_F(command_fixture, EchoFollowsTheOptionsAndNeverShowsHiddenInput) {
  // Echo on and separator off, so the echo below carries no dashed rule and is followed by the
  // command's own output.
  OConfig::set_local_echo(1);
  OConfig::set_cmd_separator(0);
  commands.process_command("//echo hi", 1);
  EXPECT_EQ(window.messages,
            "\x1b[0m\n\x1b[1m\x1b[33m>\x1b[0m//echo hi\x1b[1m\x1b[33m<\x1b[0m\x1b[0m\nhi");
  window.messages.clear();
  // With the input hidden, only "\nsecret" from "//echo" appears; no echo of the typed line is
  // printed.
  host.shown = false;
  commands.process_command("//echo secret", 1);
  EXPECT_EQ(window.messages, "\nsecret");
}

// A command the server made runs no client command: without a link it is only echoed (when
// asked) and dropped with a log line.
TEST_F(command_fixture, ServerCommandsWithoutALinkAreDropped) {
  test_support::log_capture log;
  // The level is raised so that the drop of "connect" is written to the captured log.
  vesk_debug_level = 2;
  OConfig::set_local_echo(1);
  // "//quit" is echoed but never reaches the host's shutdown, and "connect" prints no connecting
  // message. host.calls stays empty for both.
  commands.run_server_command("//quit", true);
  commands.run_server_command("connect", false);
  EXPECT_NE(window.messages.find(">\x1b[0m//quit"), std::string::npos) << window.messages;
  EXPECT_EQ(window.messages.find("Connecting"), std::string::npos) << window.messages;
  EXPECT_EQ(host.calls, "");
  EXPECT_NE(log.text().find("not connected, dropped 'connect'"), std::string::npos)
      << log.text();
}

// The level is reset to 1 before each case, so every report reads "from 1". A non-number ("x")
// sets 0, and a missing argument leaves the level and prints the usage line.
TEST_F(command_fixture, DebugLevelIsSetAndReported) {
  struct {
    const char* line;
    int level;
    const char* printed;
  } cases[] = {
      {"//debuglevel 3", 3, "\nDebug level changed from 1 to 3.\n\n"},
      {"//debug x", 0, "\nDebug level changed from 1 to 0.\n\n"},
      {"//debuglevel", 1, "To change the debug level, you must give a number between 0 and 3.\n"},
  };
  for (const auto& c : cases) {
    vesk_debug_level = 1;
    window.messages.clear();
    commands.process_command(c.line, 0);
    EXPECT_EQ(vesk_debug_level, c.level) << c.line;
    EXPECT_NE(window.messages.find(c.printed), std::string::npos) << c.line << window.messages;
  }
}

// While connected every line that names no control command goes to the server as it is: a
// "//" word that is none, the ping words before playing, the offline words; the control
// commands never do.
TEST_F(command_fixture, WhileConnectedOtherLinesGoToTheServerAsTheyAre) {
  // Test certificates, a CA path in the environment and a local server that records every line it
  // receives into a file.
  test_support::temp_dir certs;
  ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
  setenv("QUENDRIS_TLS_CA_FILE", certs.file("ca.pem").c_str(), 1);
  setenv("QUENDRIS_SERVER_HOST", "127.0.0.1", 1);
  const std::string record = certs.file("record.txt");
  test_support::game_server_process server(certs.file("server.pem"), certs.file("server.key"),
                                           {"--record", record});
  ASSERT_GT(server.port, 0);
  ASSERT_TRUE(init_ssl());
  vesk_server_main_update_time();
  stub_pane pane;
  session.set_main_output(&pane);
  // The connection holder must exist before "ssl <port>" runs, for the connect to use it.
  session.connection = std::make_unique<connection_holder>(&session, &session);
  commands.process_command(("ssl " + std::to_string(server.port)).c_str(), 0);
  // Main-loop passes are repeated until the session reports a link. The window messages are shown
  // if that never happens.
  ASSERT_TRUE(test_support::repeat_until([&] {
    vesk_server_main_loop_pass();
    return session.is_connected();
  })) << window.messages;
  // Only "//clear" names a control command here. It runs locally (host.calls gets "clear;") and is
  // the one line missing from the record. The others, including "//di", "//ping" before playing
  // and the offline words, go to the server verbatim and in order.
  for (const char* line : {"look", "//di", "//clear", "//ping", "qvping", "connect 1", "quit"})
    commands.process_command(line, 0);
  const std::string lines = "look\n//di\n//ping\nqvping\nconnect 1\nquit\n";
  EXPECT_TRUE(test_support::repeat_until([&] {
    vesk_server_main_loop_pass();
    return test_support::read_file(record) == lines;
  })) << test_support::read_file(record);
  EXPECT_EQ(host.calls, "clear;");
  // The link is closed while the server process is still alive, before the locals are destroyed.
  session.connection.reset();
  unsetenv("QUENDRIS_TLS_CA_FILE");
}

}  // namespace
