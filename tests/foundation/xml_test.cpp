/*
 * Tests the XML writer and reader used for configuration files. They run against in-memory
 * subclasses that override the single output hook write_raw and input hook get_char, and against
 * real files. The writer cases check exact output: two spaces of indent per open block, markup
 * characters and bytes outside 32..126 escaped, CDATA written as hex rows, and open tags tracked
 * on a stack. The reader cases drive a recursive walker over a table of sound and damaged inputs,
 * checking the trace it builds and the warning each damage logs. Round trips show that writer
 * output, made only of newlines and printable bytes, reads back to the same values.
 */
#include "foundation/xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/record_file.h"
#include "tests/support/test_support.h"

namespace {

using test_support::log_capture;

// Collects every raw write into out and never fails.
class string_writer : public vesk_xml_writer {
public:
  bool write_raw(const char* text) override {
    out += text;
    return true;
  }
  std::string out;
};

// Accepts writes until its budget of calls is spent.
class failing_writer : public vesk_xml_writer {
public:
  explicit failing_writer(int budget) : budget(budget) {}
  // budget-- > 0 accepts the first budget calls and refuses the rest: with 3, calls one to three
  // pass (3, 2, 1 > 0) and the fourth sees 0 and fails.
  bool write_raw(const char*) override { return budget-- > 0; }
  int budget;
};

class string_reader : public vesk_xml_reader {
public:
  explicit string_reader(std::string data) : data(std::move(data)) {}
  // Bytes come back as 0..255 through unsigned char, so 0xff is not mistaken for the -1 end
  // marker.
  int get_char() override {
    return position < data.size() ? static_cast<unsigned char>(data[position++]) : -1;
  }
  std::string data;
  size_t position = 0;
};

// Two lowercase digits per byte, high nibble first: 0x0a gives "0a".
std::string hex(const unsigned char* bytes, int count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Walks a file the way a configuration reader does. The first letter of a tag says what
// it holds: t text, n number, c CDATA, s skipped; anything else is a block.
std::string walk(vesk_xml_reader& reader) {
  std::string out;
  char tag[100];
  // read_tag returns false on a closing tag or at end of input, which ends this level of the
  // recursion.
  while (reader.read_tag(tag, sizeof tag)) {
    out += "<" + std::string(tag) + ">";
    if (tag[0] == 't') {
      char text[50];
      // A failed read is traced as !text; the walker then carries on from wherever the reader
      // stopped.
      out += reader.read_data(text, sizeof text) ? "'" + std::string(text) + "'" : "!text";
    } else if (tag[0] == 'n') {
      int value = 0;
      out += reader.read_data(&value) ? std::to_string(value) : "!number";
    } else if (tag[0] == 'c') {
      unsigned char bytes[8];
      // read_cdata returns how many bytes it stored, so only those are printed; 0 gives a bare
      // "#".
      out += "#" + hex(bytes, reader.read_cdata(bytes, sizeof bytes));
    } else if (tag[0] == 's') {
      reader.skip_data();
      out += "skipped";
    } else {
      // Any other tag opens a nested block, traced recursively, with its end marked "</>".
      out += walk(reader) + "</>";
    }
  }
  return out;
}

// Block tags (true) take their own lines and indent their contents, while inline tags (false) stay
// on one line. Tag names are escaped like text, and end_tag(nullptr) closes whatever tag is on
// top.
TEST(XmlWriter, GoldenOutput) {
  string_writer w;
  EXPECT_TRUE(w.write_header());
  EXPECT_TRUE(w.write_tag("single_config", true));
  EXPECT_TRUE(w.write_tag("name", false));
  EXPECT_TRUE(w.write_string("a<b"));
  EXPECT_TRUE(w.end_tag("name", false));
  w.write_tag("popup_window_list", true);
  w.write_tag("x&y>", false);
  w.write_string("1 & 2 > 0");
  w.end_tag("x&y>", false);
  // Attributes of an empty tag are written as given, so "&amp;" is not escaped again. Attributes
  // passed to write_tag are escaped, as the next line shows.
  w.write_empty_tag("empty", "k=\"v&amp;\"");
  w.write_tag("attr", false, "a=\"<\x01\"");
  w.end_tag(nullptr, false);
  w.end_tag("popup_window_list", true);
  w.end_tag("single_config", true);
  // Depth is back to 0 once every opened tag is closed.
  EXPECT_EQ(w.depth(), 0);
  EXPECT_FALSE(w.failed());
  EXPECT_EQ(w.out,
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
            "<single_config>\n"
            "  <name>a&lt;b</name>\n"
            "  <popup_window_list>\n"
            "    <x&amp;y&gt;>1 &amp; 2 &gt; 0</x&amp;y&gt;>\n"
            "    <empty k=\"v&amp;\" />\n"
            "    <attr a=\"&lt;&#1;\"></attr>\n"
            "  </popup_window_list>\n"
            "</single_config>\n");
}

// Tab, newline, 0xe9 and 127 become decimal references; space (32) and '~' (126) are the edges of
// the range kept as is.
TEST(XmlWriter, BytesOutsidePrintableBecomeNumericReferences) {
  string_writer w;
  w.write_string("tab\there\n\xe9\x7f~ ");
  EXPECT_EQ(w.out, "tab&#9;here&#10;&#233;&#127;~ ");
}

TEST(XmlWriter, CdataRowsOfThirtyTwoBytes) {
  std::vector<unsigned char> bytes(33);
  // i * 8 wraps as unsigned char, so byte 32 is 256 mod 256 = 0.
  for (int i = 0; i < 33; ++i) bytes[i] = static_cast<unsigned char>(i * 8);
  string_writer w;
  // Each CDATA row holds 32 bytes as 64 hex digits, so the 33rd byte starts a second row.
  EXPECT_TRUE(w.write_cdata(bytes.data(), 33));
  const std::string row = "0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0f8";
  EXPECT_EQ(w.out, "<![CDATA[\n" + row + "\n00\n]]>\n");  // 32 * 8 wraps to 0

  string_writer empty;
  // A null pointer with count 0 writes only the markers.
  EXPECT_TRUE(empty.write_cdata(nullptr, 0));
  EXPECT_EQ(empty.out, "<![CDATA[\n]]>\n");
  string_writer exact;
  // Exactly 32 bytes fill one row with no empty row after it.
  exact.write_cdata(bytes.data(), 32);
  EXPECT_EQ(exact.out, "<![CDATA[\n" + row + "\n]]>\n");
}

// Null arguments are refused without output, including null bytes with count 3. Closing on an
// empty stack writes a placeholder tag, and closing the wrong name still closes the open tag under
// its real name.
TEST(XmlWriter, MisuseAndWrongClosingTags) {
  log_capture log;
  string_writer w;
  EXPECT_FALSE(w.write_tag(nullptr, false));
  EXPECT_FALSE(w.write_string(nullptr));
  EXPECT_FALSE(w.write_cdata(nullptr, 3));
  EXPECT_EQ(w.out, "");
  w.end_tag("none", true);
  w.write_tag("a", true);
  w.end_tag("b", true);
  EXPECT_EQ(w.out, "</_BOGUS_ENDING_TAG_>\n<a>\n</a>\n");
  std::string text = log.text();
  EXPECT_NE(text.find("Error in vesk_xml_writer::write_tag(), NULL tag.\n"), std::string::npos);
  EXPECT_NE(text.find("Error in vesk_xml_writer::write_string(), NULL data.\n"), std::string::npos);
  EXPECT_NE(text.find("Error in vesk_xml_writer::end_tag(), tag stack empty.\n"), std::string::npos);
  EXPECT_NE(text.find("Warning in vesk_xml_writer::end_tag(), tried to close wrong tag.\n"),
            std::string::npos);
}

TEST(XmlWriter, FailuresAreReported) {
  log_capture log;
  failing_writer none(0);
  EXPECT_FALSE(none.write_header());
  EXPECT_TRUE(none.failed());

  failing_writer some(3);  // header, indent-free "<", tag name
  EXPECT_TRUE(some.write_header());
  // The fourth write fails, so write_tag returns false and failed() turns true.
  EXPECT_FALSE(some.write_tag("abc", true));
  EXPECT_TRUE(some.failed());
  EXPECT_FALSE(some.write_newline());

  // A writer built on a null FILE logs at construction and fails its first write.
  vesk_xml_file_writer null_file(nullptr);
  EXPECT_FALSE(null_file.write_header());
  EXPECT_NE(log.text().find("Error in vesk_xml_file_writer::vesk_xml_file_writer(), NULL file "
                            "handle."),
            std::string::npos);

  // /dev/full rejects every write with ENOSPC. Turning buffering off makes the failure show at the
  // write call rather than at fclose.
  FILE* full = fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  setvbuf(full, nullptr, _IONBF, 0);
  vesk_xml_file_writer w(full);
  EXPECT_FALSE(w.write_header());
  fclose(full);
}

TEST(XmlReader, ReadsWhatTheWriterWrote) {
  string_writer w;
  w.write_tag("single_config", true);
  w.write_tag("name", false);
  w.write_string("a<b");
  w.end_tag("name", false);
  w.end_tag("single_config", true);
  string_reader r(w.out);
  char buffer[100];
  EXPECT_TRUE(r.read_tag(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "single_config");
  EXPECT_TRUE(r.read_tag(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "name");
  // read_data also takes the closing </name>, leaving depth at 1.
  EXPECT_TRUE(r.read_data(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "a<b");
  EXPECT_EQ(r.depth(), 1);
  // At the outer closing tag read_tag returns false and pops it; a further call at end of input
  // returns false again.
  EXPECT_FALSE(r.read_tag(buffer, sizeof buffer));
  EXPECT_EQ(r.depth(), 0);
  EXPECT_FALSE(r.read_tag(buffer, sizeof buffer));
}

struct walk_case {
  const char* name;
  std::string input;
  std::string trace;
  const char* logged;  // a line the log must hold, or "" for a clean read
};

TEST(XmlReader, WalkTable) {
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i < 1000; ++i) s += "<d>";
    return s;
  }();
  // Damaged inputs show how the reader recovers. Unknown entities and numeric references outside
  // 1..255 or in hex are kept literally. Text holding bytes outside 32..126 fails, and numbers
  // beyond int fail. CDATA ends at ]]>, at a tag or at end of input, and odd digits or a small
  // buffer cut it. Long text is cut to 49 bytes for the 50-byte buffer, and long tags to 99.
  const walk_case cases[] = {
      {"well formed",
       "<a><t1>x&lt;y&gt;&amp;</t1><n1>-42</n1><c1><![CDATA[\n0aFf\n]]></c1>"
       "<s1><x>1</x><y><z>q</z></y></s1><t2></t2></a>",
       "<a><t1>'x<y>&'<n1>-42<c1>#0aff<s1>skipped<t2>''</>", ""},
      {"comment skipped with its line ends",
       "<a><s1><!-- one\ntwo --><![CDATA[\n00\n]]><b>x</b></s1><t1>k</t1></a>",
       "<a><s1>skipped<t1>'k'</>", ""},
      {"truncated text", "<a><t1>abc", "<a><t1>!text</>",
       "Warning in vesk_xml_reader::read_block(), file corruption - got EOF before trailing "
       "bracket."},
      {"truncated tag", "<a><t1", "<a></>", "got EOF before trailing bracket."},
      {"unknown entity kept", "<a><t1>AT&T</t1></a>", "<a><t1>'AT&T'</>",
       "Warning in vesk_xml_reader::compact_string(), unknown '&' conversion found?"},
      {"numeric references", "<a><t1>&#65;&#255;&#0;&#256;&#x41;&#;</t1></a>",
       "<a><t1>'A\xff&#0;&#256;&#x41;&#;'</>", "unknown '&' conversion found?"},
      {"line end in text", "<a><t1>x\ny</t1><t2>ok</t2></a>", "<a><t1>!text</><t2>'ok'",
       "Warning in vesk_xml_reader::read_block(), file corruption - got a byte outside "
       "32..126."},
      {"byte above 126 in text", "<a><t1>\xe9</t1></a>", "<a><t1>!text</>",
       "got a byte outside 32..126."},
      {"not a number", "<a><n1>x12</n1><n2>99999999999</n2><t1>v</t1></a>",
       "<a><n1>!number<n2>!number<t1>'v'</>",
       "Warning in vesk_xml_reader::read_data(int) - got non-number'x12'."},
      {"unterminated cdata", "<a><c1><![CDATA[\n0a0b", "<a><c1>#0a0b</>",
       "Warning in vesk_xml_reader::read_cdata(), unterminated CDATA."},
      {"cdata ended by a tag", "<a><c1><![CDATA[\n0a0b</c1><t1>v</t1></a>",
       "<a><c1>#0a0b<t1>'v'</>", ""},
      {"odd hex digits", "<a><c1><![CDATA[\n0a0b0\n]]></c1><t1>v</t1></a>",
       "<a><c1>#0a0b<t1>'v'</>",
       "Warning in vesk_xml_reader::read_cdata(), odd number of hexadecimal digits"},
      {"cdata larger than the buffer",
       "<a><c1><![CDATA[\n000102030405060708090a\n]]></c1><t1>v</t1></a>",
       "<a><c1>#0001020304050607<t1>'v'</>", "data cut to fit the buffer."},
      {"missing cdata header", "<a><c1><t9>x</t9></c1></a>", "<a><c1>#</>",
       "Warning in vesk_xml_reader::read_cdata(), did not get ![CDATA[ header."},
      {"huge text cut", "<a><t1>" + std::string(1 << 20, 'x') + "</t1><t2>v</t2></a>",
       "<a><t1>'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'<t2>'v'</>", ""},
      {"huge tag cut", "<a><t" + std::string(1 << 20, 'y') + ">v</t></a>",
       "<a><t" + std::string(98, 'y') + ">'v'</>", "did not match expected tag"},
      {"deep nesting", deep, "",
       "Warning in vesk_xml_reader::read_tag(), file corruption - tags nested too deep."},
      {"mismatched closing tag", "<a><b></c></a>", "<a><b></></>",
       "Warning in vesk_xml_reader::pop_stack_entry() - popped tag 'c' did not match expected "
       "tag 'b'."},
      {"second open bracket", "<a<t1>v</t1>", "<a></>",
       "Warning in vesk_xml_reader::read_block(), got second open bracket?"},
      {"second closing bracket", "<a><t1>x>y</t1></a>", "<a><t1>'x'</>",
       "Warning in vesk_xml_reader::read_block(), got second closing bracket?"},
  };
  // Each case gets its own log capture and reader, so messages do not mix across cases.
  for (const walk_case& c : cases) {
    log_capture log;
    string_reader r(c.input);
    std::string trace = walk(r);
    // The deep trace is too long to spell out. The reader stops nesting at vesk_xml_max_depth, and
    // each level adds "<d>" going in and "</>" coming out, three bytes each.
    if (std::string(c.name) == "deep nesting") {
      EXPECT_EQ(trace.substr(0, 9), "<d><d><d>");
      EXPECT_EQ(trace.size(), size_t(vesk_xml_max_depth) * 3 + size_t(vesk_xml_max_depth) * 3);
    } else {
      EXPECT_EQ(trace, c.trace) << c.name;
    }
    // An empty expected line demands that the read logs nothing at all.
    if (*c.logged) EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.name << "\n"
                                                                          << log.text();
    else EXPECT_EQ(log.text(), "") << c.name;
  }
}

// A stray closing tag at top level makes read_tag return false with depth still 0, and reading
// then goes on with the next element.
TEST(XmlReader, ClosingTagWithoutOpenTagIsIgnored) {
  log_capture log;
  string_reader r("</x><a><t1>v</t1></a>");
  char tag[50];
  EXPECT_FALSE(r.read_tag(tag, sizeof tag));
  EXPECT_EQ(r.depth(), 0);
  EXPECT_EQ(walk(r), "<a><t1>'v'</>");
  EXPECT_NE(log.text().find("closing tag '/x' with no open tag, ignored."), std::string::npos);
}

// Each null or zero-sized destination is refused before any byte is read, and so is skip_data
// before any tag. The later reads therefore still see the whole input.
TEST(XmlReader, MisuseIsRefused) {
  log_capture log;
  string_reader r("<a>1</a>");
  char buffer[10];
  unsigned char bytes[4];
  EXPECT_FALSE(r.read_tag(nullptr, 10));
  EXPECT_FALSE(r.read_tag(buffer, 0));
  EXPECT_FALSE(r.read_data(nullptr, 10));
  EXPECT_FALSE(r.read_data(buffer, 0));
  EXPECT_FALSE(r.read_data(static_cast<int*>(nullptr)));
  EXPECT_EQ(r.read_cdata(nullptr, 4), 0);
  EXPECT_EQ(r.read_cdata(bytes, 0), 0);
  EXPECT_FALSE(r.read_block(nullptr, 4, true));
  r.skip_data();
  // None of that consumed anything.
  EXPECT_TRUE(r.read_tag(buffer, sizeof buffer));
  int value = 0;
  EXPECT_TRUE(r.read_data(&value));
  EXPECT_EQ(value, 1);
  const char* expected[] = {
      "Error in vesk_xml_reader::read_tag(), NULL dest?",
      "Error in vesk_xml_reader::read_tag(), dest is too small?",
      "Error in vesk_xml_reader::read_data(char[]), NULL dest?",
      "Error in vesk_xml_reader::read_data(char[]), dest is too small?",
      "Error in vesk_xml_reader::read_data(int), NULL dest?",
      "Error in vesk_xml_reader::read_cdata(), NULL dest?",
      "Error in vesk_xml_reader::read_cdata(), dest is too small?",
      "Error in vesk_xml_reader::read_block(), NULL dest?",
      "Error in vesk_xml_reader::skip_data() - you must read at least the opening tag before "
      "skipping data.",
  };
  for (const char* line : expected) EXPECT_NE(log.text().find(line), std::string::npos) << line;

  vesk_xml_file_reader null_file(nullptr);
  EXPECT_FALSE(null_file.read_tag(buffer, sizeof buffer));
  EXPECT_NE(log.text().find("Error in vesk_xml_file_reader::vesk_xml_file_reader(), NULL file "
                            "handle."),
            std::string::npos);
}

struct header_case {
  const char* line;
  bool ok;
  const char* logged;
};

// The line must begin with the word <?xml, in any case. Version and encoding may come in either
// order, with spaces around '=' and either quote kind, and the closing ?> may be missing. Any
// other attribute is refused, and null is treated like a line without the opening.
TEST(XmlReader, HeaderLine) {
  const header_case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", true, ""},
      {"<?xml encoding=\"ISO-8859-1\" version=\"1.0\"?>", true, ""},
      {"<?XML version = '1.0'   encoding= \"x\" ?>", true, ""},
      {"<?xml version=\"1.0\" encoding=\"x\"", true, ""},
      {"<?xml version=\"1.0\"?>", false, "didn't get encoding."},
      {"<?xml encoding=\"x\"?>", false, "didn't get version."},
      {"<?xml", false, "didn't get either version or encoding."},
      {"<?xml ?>", false, "didn't get either version or encoding."},
      {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"x\"?>", false, "unknown tag found."},
      {"<?xmlx version=\"1.0\" encoding=\"x\"?>", false, "missing opening '<?xml' tag."},
      {" <?xml version=\"1.0\" encoding=\"x\"?>", false, "missing opening '<?xml' tag."},
      {"<single_config>", false, "missing opening '<?xml' tag."},
      {"<?xml version \"1.0\" encoding=\"x\"?>", false, "'version' tag found, but no version."},
      {"<?xml version=1.0 encoding=\"x\"?>", false,
       "'version' tag found, but no opening version quote."},
      {"<?xml version=\"1.0 encoding=x?>", false,
       "'version' tag found, but no closing version quote."},
      {"<?xml version=\"1\" encoding?>", false, "'encoding' tag found, but no encoding."},
      {"<?xml version=\"1\" encoding=x?>", false,
       "'encoding' tag found, but no opening encoding quote."},
      {"<?xml version=\"1\" encoding=\"x?>", false,
       "'encoding' tag found, but no closing encoding quote."},
      {nullptr, false, "missing opening '<?xml' tag."},
  };
  for (const header_case& c : cases) {
    log_capture log;
    const char* shown = c.line ? c.line : "(null)";
    EXPECT_EQ(vesk_xml_reader::check_xml_header_string(c.line), c.ok) << shown;
    if (*c.logged) {
      std::string expected =
          std::string("Warning in vesk_xml_reader::check_xml_header_string(), ") + c.logged;
      EXPECT_NE(log.text().find(expected), std::string::npos) << shown << "\n" << log.text();
    } else {
      EXPECT_EQ(log.text(), "") << shown;
    }
  }
}

// Every byte a C string can hold survives a text round trip, in values and in tag names;
// every byte value survives a CDATA round trip.
TEST(XmlRoundTrip, EveryByteValue) {
  // all holds bytes 1..255, since a C string cannot hold 0; raw holds 0..255 for the CDATA round
  // trip.
  std::string all;
  for (int b = 1; b < 256; ++b) all += char(b);
  std::vector<unsigned char> raw(256);
  for (int b = 0; b < 256; ++b) raw[b] = static_cast<unsigned char>(b);

  string_writer w;
  w.write_tag("list", true);
  for (int b = 1; b < 256; ++b) {
    std::string one(1, char(b));
    // Each byte also goes into a tag name after "k", so tag names are escaped and read back too.
    w.write_tag(("k" + one).c_str(), false);
    w.write_string(one.c_str());
    w.end_tag(nullptr, false);
  }
  w.write_tag("all", false);
  w.write_string(all.c_str());
  w.end_tag("all", false);
  w.write_tag("raw", true);
  w.write_cdata(raw.data(), 256);
  w.end_tag("raw", true);
  w.end_tag("list", true);
  // Writer output may hold only newlines and bytes 32..126, the bytes the reader accepts in text.
  for (char c : w.out) {
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (u >= 32 && u <= 126)) << int(u);
  }

  log_capture log;
  string_reader r(w.out);
  char tag[100];
  char text[2000];
  ASSERT_TRUE(r.read_tag(tag, sizeof tag));
  for (int b = 1; b < 256; ++b) {
    ASSERT_TRUE(r.read_tag(tag, sizeof tag)) << b;
    EXPECT_EQ(std::string(tag), "k" + std::string(1, char(b))) << b;
    ASSERT_TRUE(r.read_data(text, sizeof text)) << b;
    EXPECT_EQ(std::string(text), std::string(1, char(b))) << b;
  }
  ASSERT_TRUE(r.read_tag(tag, sizeof tag));
  ASSERT_TRUE(r.read_data(text, sizeof text));
  EXPECT_EQ(std::string(text), all);
  ASSERT_TRUE(r.read_tag(tag, sizeof tag));
  unsigned char back[300];
  // read_cdata reports the 256 bytes it decoded, not the 300-byte capacity.
  EXPECT_EQ(r.read_cdata(back, sizeof back), 256);
  EXPECT_EQ(std::vector<unsigned char>(back, back + 256), raw);
  // The closing tag of "list" ends the walk at depth 0, with nothing logged along the way.
  EXPECT_FALSE(r.read_tag(tag, sizeof tag));
  EXPECT_EQ(r.depth(), 0);
  EXPECT_EQ(log.text(), "");
}

// The file classes on a real file: the header line through fget_line, then the elements.
TEST(XmlRoundTrip, FileWriterAndReader) {
  test_support::temp_dir dir;
  std::string path = dir.file("quendris.cfg");
  FILE* out = fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  {
    vesk_xml_file_writer w(out);
    EXPECT_TRUE(w.write_header());
    w.write_tag("system_config_list", true);
    w.write_tag("uuid", false);
    w.write_string("DFLT0123");
    w.end_tag("uuid", false);
    w.write_tag("voting_reminders", false);
    w.write_string("7");
    w.end_tag("voting_reminders", false);
    w.end_tag("system_config_list", true);
    // The newline after the last block gives the file its blank final line.
    w.write_newline();
    EXPECT_FALSE(w.failed());
  }
  fclose(out);
  EXPECT_EQ(test_support::read_file(path),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<system_config_list>\n"
            "  <uuid>DFLT0123</uuid>\n  <voting_reminders>7</voting_reminders>\n"
            "</system_config_list>\n\n");

  FILE* in = fopen(path.c_str(), "r");
  ASSERT_NE(in, nullptr);
  char line[10000];
  // The header is taken off the stream as a line and checked on its own; the element reader starts
  // after it.
  ASSERT_GT(fget_line(in, line, sizeof line), 0);
  EXPECT_TRUE(vesk_xml_reader::check_xml_header_string(line));
  vesk_xml_file_reader r(in);
  char tag[100];
  ASSERT_TRUE(r.read_tag(tag, sizeof tag));
  EXPECT_STREQ(tag, "system_config_list");
  ASSERT_TRUE(r.read_tag(tag, sizeof tag));
  // The tag buffer is reused to receive the uuid text.
  EXPECT_TRUE(r.read_data(tag, sizeof tag));
  EXPECT_STREQ(tag, "DFLT0123");
  ASSERT_TRUE(r.read_tag(tag, sizeof tag));
  int value = 0;
  EXPECT_TRUE(r.read_data(&value));
  EXPECT_EQ(value, 7);
  // The first false closes system_config_list; the second meets end of file.
  EXPECT_FALSE(r.read_tag(tag, sizeof tag));
  EXPECT_FALSE(r.read_tag(tag, sizeof tag));
  fclose(in);
}

}  // namespace
