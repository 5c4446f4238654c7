// The command processor's tables: control commands in matching order, offline words, echo.
#include <gtest/gtest.h>

#include <string>

#include "client/command_processor.h"

namespace {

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
  for (const row& r : rows) {
    EXPECT_EQ(match_control_command(r.line, r.playing), r.command) << r.line;
  }
}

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
    int port = 12345;
    EXPECT_EQ(match_offline_word(r.line, &port), r.word) << r.line;
    if (r.word == offline_word::packet_connect || r.word == offline_word::tls_connect) {
      EXPECT_EQ(port, r.port) << r.line;
    }
  }
}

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
  build_command_echo(out, "", true, true);  // an empty line: no second blank, no rule
  EXPECT_EQ(out, "\x1b[0m\n\x1b[1m\x1b[33m>\x1b[0m\x1b[1m\x1b[33m<\x1b[0m\x1b[0m");
  out.clear();
  std::string long_line(20000, 'x');
  build_command_echo(out, long_line.c_str(), true, false);
  EXPECT_NE(out.find(long_line), std::string::npos);  // echoed whole
}

TEST(IdentificationLine, UuidAndVersion) {
  vesk_fixed_string line;
  build_identification_line(line, "0123456789abcdef0123456789abcdef");
  EXPECT_STREQ(line.text(), "_ovrelin 0123456789abcdef0123456789abcdef 1.098-g64-rc1");
  EXPECT_EQ(line.length(), 55);
}

}  // namespace
