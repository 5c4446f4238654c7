#include "client/telnet_protocol_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace {

using events = std::vector<std::string>;

std::string T(const std::string& text) { return "text(" + text + ")"; }
std::string TAG(const std::string& name, const std::string& data, int length) {
  return "tag(" + name + "|" + data + "|" + std::to_string(length) + ")";
}
const std::string HIDE = "hide", SHOW = "show", BELL = "bell";

// Records what the parser hands on and checks the framing of every call.
class recorder : public telnet_parser_sink {
public:
  events seen;
  int calls = 0;
  bool inside = false;

  void begin_server_output() override {
    EXPECT_FALSE(inside);
    inside = true;
    ++calls;
  }
  void server_output(const char* bytes, int count) override {
    EXPECT_TRUE(inside);
    EXPECT_GT(count, 0);
    EXPECT_LE(count, telnet_protocol_parser::max_run_length);
    seen.push_back(T(std::string(bytes, (size_t)count)));
  }
  void process_tagged_data(const char* tag, const char* data, int length) override {
    EXPECT_TRUE(inside);
    EXPECT_EQ(data[length], '\0');
    seen.push_back(TAG(tag, std::string(data, (size_t)length), length));
  }
  void hide_input() override { seen.push_back(HIDE); }
  void show_input() override { seen.push_back(SHOW); }
  void ring_bell() override { seen.push_back(BELL); }
  void end_server_output() override {
    EXPECT_TRUE(inside);
    inside = false;
  }

  // Adjacent text runs joined: how runs are cut depends on the chunks, nothing else does.
  events merged() const {
    events out;
    for (const auto& e : seen) {
      if (!out.empty() && e.rfind("text(", 0) == 0 && out.back().rfind("text(", 0) == 0) {
        out.back().pop_back();
        out.back() += e.substr(5);
      } else {
        out.push_back(e);
      }
    }
    return out;
  }
};

enum class link { packet, text };

void feed(telnet_protocol_parser& parser, link kind, const std::string& bytes) {
  if (kind == link::packet)
    parser.process_tagged_rx_text(bytes.data(), (int)bytes.size());
  else
    parser.process_rx_text(bytes.data(), (int)bytes.size());
}

events parse_whole(const std::string& input, link kind = link::packet) {
  recorder out;
  telnet_protocol_parser parser(&out);
  feed(parser, kind, input);
  return out.seen;
}

const std::string dont_echo = "\xff\xfe\x01", do_echo = "\xff\xfd\x01";

// A login as the server writes it: colours (";" inside escapes doubled on the packet link),
// the password prompt between DONT ECHO and DO ECHO, tags with and without data, a bell,
// a literal ";", telnet commands without effect.
const std::string packet_transcript =
    "\x1b[1;;33mWelcome to Quendris!\x1b[0m\r\nPassword: " + dont_echo + do_echo +
    "\r\n;tbclear;;slogin;Arwen;elogin;\x1b[32mYou are standing in a meadow.\x1b[0m\r\n"
    ";sgroup;\r\nArwen 100 100\r\nBorin 80 90;egroup;;shp;120 120 80 80 45 50;ehp;"
    "A bell rings.\x07\r\nScore: 10;;20\r\n\xff\xfb\x01\xff" "A;sdirs;on AB;edirs;<100hp 80mp> ";

const events packet_expected = {
    T("\x1b[1;33mWelcome to Quendris!\x1b[0m\r\nPassword: "),
    HIDE,
    SHOW,
    T("\r\n"),
    TAG("bclear", "", 0),
    TAG("login", "Arwen", 5),
    T("\x1b[32mYou are standing in a meadow.\x1b[0m\r\n"),
    TAG("group", "\nArwen 100 100\nBorin 80 90", 26),
    TAG("hp", "120 120 80 80 45 50", 19),
    T("A bell rings."),
    BELL,
    T("\r\nScore: 10;20\r\n"),
    TAG("dirs", "on AB", 5),
    T("<100hp 80mp> "),
};

// The text link carries no tags: everything but the telnet commands and the bell is text.
const std::string text_transcript =
    "\x1b[1;33mPassword: " + dont_echo + do_echo + "\r\n;sgroup;a\r\nb;egroup;;tbclear;\x07" +
    "x;;y\xff\xfb\x01\xff" "A\x1b[0m";

const events text_expected = {
    T("\x1b[1;33mPassword: "), HIDE, SHOW, T("\r\n;sgroup;a\r\nb;egroup;;tbclear;"), BELL,
    T("x;;y\x1b[0m"),
};

struct transcript_case {
  link kind;
  const std::string* input;
  const events* expected;
};
const transcript_case transcripts[] = {
    {link::packet, &packet_transcript, &packet_expected},
    {link::text, &text_transcript, &text_expected},
};

TEST(TelnetProtocolParser, TranscriptWhole) {
  for (const auto& c : transcripts) {
    recorder out;
    telnet_protocol_parser parser(&out);
    feed(parser, c.kind, *c.input);
    EXPECT_EQ(out.merged(), *c.expected);
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(parser.state(), 1);
  }
}

TEST(TelnetProtocolParser, TranscriptCutAnywhereGivesTheSameSequence) {
  for (const auto& c : transcripts) {
    const std::string& input = *c.input;
    for (size_t cut = 0; cut <= input.size(); ++cut) {
      recorder out;
      telnet_protocol_parser parser(&out);
      feed(parser, c.kind, input.substr(0, cut));
      feed(parser, c.kind, input.substr(cut));
      ASSERT_EQ(out.merged(), *c.expected) << "cut at " << cut;
      EXPECT_EQ(out.calls, 2);
    }
    recorder out;
    telnet_protocol_parser parser(&out);
    for (char byte : input) feed(parser, c.kind, std::string(1, byte));
    EXPECT_EQ(out.merged(), *c.expected) << "1-byte chunks";
    EXPECT_EQ(out.calls, (int)input.size());
  }
}

// Exact calls, runs included, for inputs fed in one chunk.
TEST(TelnetProtocolParser, PacketLinkCases) {
  const std::string name63(63, 'n'), name64(64, 'n');
  struct {
    std::string input;
    events expected;
  } cases[] = {
      {"ab;;cd", {T("ab;cd")}},  // one run
      {"before;tbclear;after", {T("before"), TAG("bclear", "", 0), T("after")}},
      {";sgroup;a\r\nb;egroup;", {TAG("group", "a\nb", 3)}},
      {"a\xff\xfd\x01" "b", {T("a"), SHOW, T("b")}},
      {"\xff\xfe\x01", {HIDE}},
      {"x\xff\xfb\x01\xff\xfc\x01y", {T("x"), T("y")}},  // WILL and WONT ECHO: no effect
      {"a\xff" "Ab", {T("a"), T("b")}},                   // IAC and any byte: both go
      {"a\xff\xff" "b", {T("a"), T("b")}},                // IAC IAC too
      {std::string("a\0b", 3), {T("ab")}},                 // NUL dropped
      {"a\x07" "b", {T("a"), BELL, T("b")}},
      {";ssound;x\x07y\xff;esound;", {TAG("sound", "x\x07y\xff", 4)}},  // kept inside data
      {"a;xb", {T("a;xb")}},  // stray semicolon: both bytes stay text
      {";t" + name63 + ";", {TAG(name63, "", 0)}},
      {";t" + name64 + "rest", {T("rest")}},
      {";s" + name64 + "rest", {T("rest")}},
      {";sa;d;eb;x", {TAG("a", "d", 1), T("x")}},  // dispatched despite the mismatch
      {";sa;d;e" + name64 + "after", {TAG("a", "d", 1), T("after")}},
      {";sa;1;sb;2;eb;", {TAG("a", "1", 1), TAG("b", "2", 1)}},
      {";eorphan;text", {T("text")}},
      {";sgroup;never ends", {}},  // waits for its end; nothing is shown meanwhile
  };
  for (const auto& c : cases) EXPECT_EQ(parse_whole(c.input), c.expected) << c.input;
}

TEST(TelnetProtocolParser, TextLinkPassesSemicolonsAndTagsAsText) {
  EXPECT_EQ(parse_whole("a;;b;tbclear;;x\xff\xfe\x01", link::text),
            (events{T("a;;b;tbclear;;x"), HIDE}));
}

TEST(TelnetProtocolParser, TagDataLimit) {
  const std::string fits(telnet_protocol_parser::max_data_length, 'x');
  EXPECT_EQ(parse_whole(";smap;" + fits + ";emap;"), (events{TAG("map", fits, (int)fits.size())}));

  // One byte more: the data is lost, the rest of it shows as text and the end tag still
  // closes the tag quietly.
  test_support::log_capture log;
  vesk_debug_level = 2;
  EXPECT_EQ(parse_whole(";smap;" + fits + "xtail;emap;after"), (events{T("tail"), T("after")}));
  EXPECT_EQ(log.text(),
            "Warning in telnet_protocol_parser::process_tagged_rx_text(), tagged data was too "
            "long, discarding.\n");
}

TEST(TelnetProtocolParser, LongTextGoesOutInRuns) {
  recorder out;
  telnet_protocol_parser parser(&out);
  const std::string text(25000, 'a');
  parser.process_tagged_rx_text(text.data(), (int)text.size());
  ASSERT_EQ(out.seen.size(), 3u);
  EXPECT_EQ(out.seen[0], T(std::string(10000, 'a')));
  EXPECT_EQ(out.seen[2], T(std::string(5000, 'a')));
}

// Runs are handed on from the chunk while unbroken and copied together once bytes drop out
// (NUL, the second ";" of a pair, a ";" from the chunk before): the cuts stay at 10000 bytes
// and the text is the same for any chunking.
TEST(TelnetProtocolParser, RunsMixingKeptAndSkippedBytesKeepTheirCuts) {
  const std::string a(9998, 'a'), c(10005, 'c');
  recorder out;
  telnet_protocol_parser parser(&out);
  feed(parser, link::packet, a + ";;b" + std::string(1, '\0') + c);
  EXPECT_EQ(out.seen, (events{T(a + ";b"), T(std::string(10000, 'c')), T("ccccc")}));

  struct {
    link kind;
    std::string input;
    events expected;
  } cases[] = {
      {link::packet, "ab;;cd;;;;e;xf" + std::string(1, '\0') + "g", {T("ab;cd;;e;xfg")}},
      {link::text, "ab;;c" + std::string(1, '\0') + "d", {T("ab;;cd")}},
      {link::packet, "x;q;tbclear;;;y", {T("x;q"), TAG("bclear", "", 0), T(";y")}},
  };
  for (const auto& k : cases) {
    for (size_t cut = 0; cut <= k.input.size(); ++cut) {
      recorder parts;
      telnet_protocol_parser p(&parts);
      feed(p, k.kind, k.input.substr(0, cut));
      feed(p, k.kind, k.input.substr(cut));
      ASSERT_EQ(parts.merged(), k.expected) << k.input << " cut at " << cut;
    }
  }
}

TEST(TelnetProtocolParser, EmptyAndMissingInputOnlyBracketTheCall) {
  test_support::log_capture log;
  recorder out;
  telnet_protocol_parser parser(&out);
  parser.process_tagged_rx_text("abc", 0);
  parser.process_tagged_rx_text("abc", -5);
  parser.process_rx_text(nullptr, 10);
  EXPECT_TRUE(out.seen.empty());
  EXPECT_EQ(out.calls, 3);
  EXPECT_EQ(log.text(),
            "Error in telnet_protocol_parser::process_rx_text(), no bytes for length 10.\n");
}

TEST(TelnetProtocolParser, ResetDropsAnUnfinishedTag) {
  recorder out;
  telnet_protocol_parser parser(&out);
  feed(parser, link::packet, ";sgroup;half a tag");
  EXPECT_EQ(parser.state(), 23);
  parser.reset();
  feed(parser, link::packet, "hello;;");
  EXPECT_EQ(out.seen, (events{T("hello;")}));
}

TEST(TelnetProtocolParser, TextLinkDoesNotSwallowTextAfterAnUnfinishedTag) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  recorder out;
  telnet_protocol_parser parser(&out);
  feed(parser, link::packet, ";sgroup;half");
  feed(parser, link::text, "hello");
  EXPECT_EQ(out.seen, (events{T("hello")}));
  EXPECT_NE(log.text().find("process_rx_text(), dropping an unfinished tag."), std::string::npos);
}

TEST(TelnetProtocolParser, WarningsNameWhatWentWrong) {
  const std::string name64(64, 'n');
  const std::string w = "Warning in telnet_protocol_parser::process_tagged_rx_text(), ";
  struct {
    std::string input;
    std::string log;
  } cases[] = {
      {"a;xb", w + "semicolon found?\nCurrent string data ->a;xb<-\n"},
      {";t" + name64, w + "qvt tag '" + name64 + "' too long?\n"},
      {";s" + name64, w + "qvs tag '" + name64 + "' too long?\n"},
      {";sa;d;e" + name64, w + "qve tag '" + name64 + "' too long?\n"},
      {";sa;d;eb;",
       "Warning telnet_protocol_parser::process_tagged_rx_text(), qve tag 'b' does not match "
       "qvs tag 'a'.\n"},
      {";sa;1;sb;2;eb;", w + "double start tags?  Previous was 'a'.\n"},
      {";eorphan;", w + "end tag 'orphan' without start tag.\n"},
      // Stream bytes are only ever arguments: conversions in them are printed as they are.
      {";s%n%s;d;e%p%n;",
       "Warning telnet_protocol_parser::process_tagged_rx_text(), qve tag '%p%n' does not "
       "match qvs tag '%n%s'.\n"},
      {"x;%s%n", w + "semicolon found?\nCurrent string data ->x;%s%n<-\n"},
  };
  for (const auto& c : cases) {
    test_support::log_capture log;
    vesk_debug_level = 2;
    parse_whole(c.input);
    EXPECT_EQ(log.text(), c.log) << c.input;
    vesk_debug_level = 1;
    parse_whole(c.input);
    EXPECT_EQ(log.text(), c.log) << "level 1 logs no warnings";
  }
}

TEST(TelnetProtocolParser, StraySemicolonLogsAtMostTheChunkStart) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  const std::string chunk = ";?" + std::string(8000, 'z');
  parse_whole(chunk);
  EXPECT_NE(log.text().find("->;?" + std::string(5997, 'z') + "<-\n"), std::string::npos);
}

// A handler that resets the parser (a connection restarted from a tag) takes effect at once.
TEST(TelnetProtocolParser, HandlerMayResetTheParser) {
  struct resetting : recorder {
    telnet_protocol_parser* parser = nullptr;
    void process_tagged_data(const char* tag, const char* data, int length) override {
      recorder::process_tagged_data(tag, data, length);
      parser->reset();
    }
  } out;
  telnet_protocol_parser parser(&out);
  out.parser = &parser;
  feed(parser, link::packet, ";sa;1;ea;b");
  EXPECT_EQ(out.seen, (events{TAG("a", "1", 1), T("ea;b")}));
}

}  // namespace
