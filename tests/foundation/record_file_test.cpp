/*
 * Checks the record-file readers and writers over in-memory streams. These cover line, tag, hash,
 * tilde, long and semicolon field readers, blocks of twelve ints or doubles, extra_desc lists
 * written as #E/#A/#S/#L tagged lines and read back, name-value lists, and numbered int and byte
 * array rows. input serves a stream over its own copy of the text, and output collects what is
 * written into a growing buffer. log_capture gathers the warnings and errors, which are then
 * matched by their text.
 */
#include "foundation/record_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/text.h"
#include "tests/support/test_support.h"

namespace {

using test_support::log_capture;

// A read-only file over a copy of the text.
class input {
public:
  // data is a member declared before file, so it is built first and the buffer fmemopen reads
  // stays alive as long as the stream.
  explicit input(const std::string& text) : data(text) {
    file = fmemopen(&data[0], data.size(), "r");
  }
  ~input() {
    if (file) fclose(file);
  }
  // The conversion lets an input or output be passed straight to the readers and writers that take
  // a FILE*.
  operator FILE*() const { return file; }
  // Returns what the reader left unread, to show exactly where it stopped.
  std::string rest() {
    std::string out;
    for (int c = getc(file); c != EOF; c = getc(file)) out += char(c);
    return out;
  }

private:
  std::string data;
  FILE* file;
};

// A file whose content can be taken as a string.
class output {
public:
  // open_memstream owns and grows buffer, updating buffer and size on flush and close, so the
  // destructor closes the stream before freeing buffer.
  output() { file = open_memstream(&buffer, &size); }
  ~output() {
    if (file) fclose(file);
    free(buffer);
  }
  operator FILE*() const { return file; }
  std::string text() {
    // Without the flush, buffer and size may not yet hold the latest writes.
    fflush(file);
    return std::string(buffer, size);
  }

private:
  char* buffer = nullptr;
  size_t size = 0;
  FILE* file;
};

TEST(RecordFile, LineReader) {
  input in("abc\r\nd");
  char buffer[100];
  // The return is the stored length plus one, and 0 once nothing is left. The '\r' ends "abc" and
  // the '\n' after it yields a separate empty line.
  EXPECT_EQ(fget_line(in, buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(fget_line(in, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(fget_line(in, buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "d");
  EXPECT_EQ(fget_line(in, buffer, sizeof buffer), 0);

  log_capture log;
  input cut("abcdef\nnext\nabc\n");
  char small[4];
  // Only three characters fit; the rest of "abcdef" up to its newline is dropped, since the next
  // read gets "next".
  EXPECT_EQ(fget_line(cut, small, sizeof small), 4);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(fget_line(cut, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "next");
  EXPECT_EQ(fget_line(cut, small, sizeof small), 4);  // exactly size-1 warns too
  EXPECT_EQ(log.text(), "Warning in fget_line(), string overflow.  String was:\nabc\n"
                        "Warning in fget_line(), string overflow.  String was:\nabc\n");

  // A null file, a null buffer and a zero size each return 0; only the null-file message is
  // checked.
  EXPECT_EQ(fget_line(nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(fget_line(in, nullptr, 10), 0);
  EXPECT_EQ(fget_line(in, buffer, 0), 0);
  EXPECT_NE(log.text().find("Error in fget_line(), NULL file."), std::string::npos);

  input equals("version 2\n");
  // The line "version 2" counts as equal to "version"; a null text gives false.
  EXPECT_TRUE(fget_line_equals(equals, "version"));
  EXPECT_FALSE(fget_line_equals(equals, nullptr));
}

TEST(RecordFile, FieldReaders) {
  char buffer[100];
  input tag("  #E 1 2\n#LongTag\tx");
  // fget_tag skips the leading blanks and '#' and stops after the tag, leaving "1 2" on the line
  // for fget_block.
  EXPECT_EQ(fget_tag(tag, buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "E");
  int values[12];
  EXPECT_EQ(fget_block(tag, values), 2);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 2);
  {
    log_capture log;
    char small[4];
    // The tag is cut to "Lon", and the rest of the tag with its tab is still consumed, so only "x"
    // is left.
    EXPECT_EQ(fget_tag(tag, small, sizeof small), 4);
    EXPECT_STREQ(small, "Lon");
    EXPECT_EQ(tag.rest(), "x");
    EXPECT_EQ(log.text(), "Warning in fget_tag(), string overflow.  String was:\nLon\n");
  }
  input no_tag("no hash here");
  EXPECT_EQ(fget_tag(no_tag, buffer, sizeof buffer), 0);

  input hash_line("junk #hello world\r\nnext");
  // Everything before '#' is skipped and "\r\n" is not kept; 12 is the eleven characters plus one.
  EXPECT_EQ(fget_hash_line(hash_line, buffer, sizeof buffer), 12);
  EXPECT_STREQ(buffer, "hello world");
  input hash_full("#abcdef\n");
  char small[4];
  EXPECT_EQ(fget_hash_line(hash_full, small, sizeof small), 4);
  // Unlike fget_tag, the characters that did not fit stay in the stream.
  EXPECT_EQ(hash_full.rest(), "def\n");  // the rest of the line stays

  input tilde("red~Rtext~ next");
  // A '~' followed by another character, as in "~R", stays in the text. The closing '~' and the
  // blank or newline after it are consumed.
  EXPECT_EQ(fget_tilde_string(tilde, buffer, sizeof buffer), 10);
  EXPECT_STREQ(buffer, "red~Rtext");
  EXPECT_EQ(tilde.rest(), "next");
  input doubled("a~~b~\nc");
  fget_tilde_string(doubled, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "a~~b");
  EXPECT_EQ(doubled.rest(), "c");
  input tiny("abcdef~");
  // Only size-3 characters are kept: a 4-byte buffer gets "a" and returns 2, and a 3-byte buffer
  // gets nothing and returns 1.
  EXPECT_EQ(fget_tilde_string(tiny, small, sizeof small), 2);  // keeps size-3
  EXPECT_STREQ(small, "a");
  char three[3];
  EXPECT_EQ(fget_tilde_string(tiny, three, sizeof three), 1);
  EXPECT_STREQ(three, "");

  input long_text("two\nlines;\nrest");
  // fget_long reads across newlines up to ';' and drops the ';' and the newline after it; 10 is
  // nine characters plus one. Empty input gives 0.
  EXPECT_EQ(fget_long(long_text, buffer, sizeof buffer), 10);
  EXPECT_STREQ(buffer, "two\nlines");
  EXPECT_EQ(long_text.rest(), "rest");
  input empty_long("");
  EXPECT_EQ(fget_long(empty_long, buffer, sizeof buffer), 0);

  input semicolon(" abc;Xrest");
  // The leading blank is skipped, and the character right after ';' (here 'X') is consumed as
  // well.
  EXPECT_EQ(fget_semicolon_string(semicolon, buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(semicolon.rest(), "rest");
}

struct block_case {
  const char* text;
  int count;
  int first, second, last;  // values[0], values[1], values[11]
  const char* rest;
  const char* logged;
};

TEST(RecordFile, NumberBlocks) {
  // These cases cover the following behaviour. A line ending just after a blank goes on to the
  // next line. Numbers past the twelfth are read and dropped. A non-number stops the block and
  // stays in the stream. EOF is logged but keeps what was read. Out-of-range values are clamped to
  // the int limits.
  const block_case cases[] = {
      {"5 -3\nnext", 2, 5, -3, 0, "next", ""},
      {"5 \n7\nnext", 2, 5, 7, 0, "next", ""},  // a blank lets the line continue
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14\nnext", 12, 1, 2, 12, "next", ""},
      {"\nnext", 0, 0, 0, 0, "next", ""},
      {"4 x\n", 1, 4, 0, 0, "x\n", ""},
      {"8", 1, 8, 0, 0, "", "Error in fget_block(), EOF encountered."},
      {"99999999999999999999 -99999999999 2", 3, 2147483647, -2147483647 - 1, 0, "",
       "Warning in fget_block(), number out of range, clamped."},
  };
  for (const block_case& c : cases) {
    log_capture log;
    input in(c.text);
    int values[12];
    // 77 marks untouched slots; the expected 0 in unused slots shows fget_block clears all twelve.
    for (int& v : values) v = 77;
    EXPECT_EQ(fget_block(in, values), c.count) << c.text;
    EXPECT_EQ(values[0], c.first) << c.text;
    EXPECT_EQ(values[1], c.second) << c.text;
    EXPECT_EQ(values[11], c.last) << c.text;
    EXPECT_EQ(in.rest(), c.rest) << c.text;
    if (*c.logged) EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.text;
    else EXPECT_EQ(log.text(), "") << c.text;
  }

  input doubles("1.5 -2e3 inf\n");
  double d[12];
  log_capture log;
  EXPECT_EQ(fget_dblock(doubles, d), 3);
  EXPECT_DOUBLE_EQ(d[0], 1.5);
  EXPECT_DOUBLE_EQ(d[1], -2000);
  // inf is counted but stored as 0, with a warning.
  EXPECT_DOUBLE_EQ(d[2], 0);  // not finite: refused
  EXPECT_NE(log.text().find("Warning in fget_dblock(), number out of range"), std::string::npos);
}

TEST(RecordFile, StrEqual) {
  // The test passes when the second string is a start of the first; case matters, and a null on
  // either side gives false.
  EXPECT_TRUE(vesk_str_equal("abc", "ab"));
  EXPECT_TRUE(vesk_str_equal("abc", ""));
  EXPECT_FALSE(vesk_str_equal("abc", "aB"));
  EXPECT_FALSE(vesk_str_equal("ab", "abc"));
  EXPECT_FALSE(vesk_str_equal(nullptr, "a"));
  EXPECT_FALSE(vesk_str_equal("a", nullptr));
}

// A null text stays null through vesk_strdup, as the golden list shows with no field printed for
// it.
extra_desc* make(int e1, int e2, int e3, int e4, const char* a, const char* s, const char* l) {
  extra_desc* r = vesk_extra_desc_alloc();
  r->e1 = e1;
  r->e2 = e2;
  r->e3 = e3;
  r->e4 = e4;
  r->A = vesk_strdup(a);
  r->S = vesk_strdup(s);
  r->L = vesk_strdup(l);
  return r;
}

// Prints each record's numbers and present texts, so lists can be compared by content rather than
// by pointer.
std::string describe(const extra_desc* list) {
  std::string out;
  for (; list; list = list->next) {
    out += "[" + std::to_string(list->e1) + " " + std::to_string(list->e2) + " " +
           std::to_string(list->e3) + " " + std::to_string(list->e4);
    if (list->A) out += " A=" + std::string(list->A);
    if (list->S) out += " S=" + std::string(list->S);
    if (list->L) out += " L=" + std::string(list->L);
    out += "]";
  }
  return out;
}

TEST(RecordFile, ExtraListWriteGolden) {
  extra_desc* list = nullptr;
  vesk_extra_desc_append(&list, make(7, 0, 3, 0, nullptr, "x", nullptr));
  vesk_extra_desc_append(&list, make(0, 0, 0, 5, "only e4", nullptr, nullptr));
  vesk_extra_desc_append(&list, make(1, 2, 3, 4, "a", "s", "two\nlines"));
  vesk_extra_desc_append(&list, make(0, 0, 0, 0, nullptr, nullptr, nullptr));
  vesk_extra_desc_append(&list, make(0, 9, 0, 0, nullptr, "name", "value"));
  vesk_extra_desc_append(&list, make(0, 0, 0, 0, nullptr, "text only", nullptr));
  output out;
  EXPECT_TRUE(fput_extra_list(out, list));
  // An #E line lists numbers up to the last nonzero one and is left out when all are zero and a
  // text is present. A record with no numbers and no text still writes "#E 0". #L ends with ';'
  // and may span lines, and "#end" closes the list.
  const std::string expected =
      "#E 7 0 3\n#S x\n"
      "#E 0 0 0 5\n#A only e4\n"
      "#E 1 2 3 4\n#A a\n#S s\n#L two\nlines;\n"
      "#E 0\n"
      "#E 0 9\n#S name\n#L value;\n"
      "#S text only\n"
      "#end\n";
  EXPECT_EQ(out.text(), expected);

  input in(expected);
  extra_desc* back = nullptr;
  EXPECT_EQ(fget_extra_list(in, &back), 6);
  EXPECT_EQ(describe(back), describe(list));

  extra_desc* copy = nullptr;
  vesk_extra_desc_append(&copy, make(1, 1, 1, 1, nullptr, nullptr, nullptr));
  // The record already in copy is replaced by the list's records, and the call returns the new
  // head.
  EXPECT_EQ(vesk_extra_desc_copy_list(&copy, list), copy);
  EXPECT_EQ(describe(copy), describe(list));
  EXPECT_NE(copy->S, list->S);  // texts are duplicated
  vesk_extra_desc_free_list(&list);
  vesk_extra_desc_free_list(&back);
  vesk_extra_desc_free_list(&copy);
  // free_list sets the head it is given to null.
  EXPECT_EQ(list, nullptr);
}

TEST(RecordFile, ExtraListTextsTheFormatCannotHoldAreCut) {
  log_capture log;
  extra_desc* list = nullptr;
  // Each text is cut at a character the format uses: the newline before "#E 5", the '\r', and the
  // ';' that would end #L early.
  vesk_extra_desc_append(&list, make(0, 0, 0, 0, "a\n#E 5", "s\rt", "semi;colon"));
  output out;
  EXPECT_TRUE(fput_extra_list(out, list));
  EXPECT_EQ(out.text(), "#A a\n#S s\n#L semi;\n#end\n");
  EXPECT_NE(log.text().find("Warning in fput_extra_list(), text cut"), std::string::npos);
  vesk_extra_desc_free_list(&list);

  FILE* full = fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Unbuffered, so the write to /dev/full fails inside fput_extra_list rather than at fclose.
  setvbuf(full, nullptr, _IONBF, 0);
  extra_desc* one = make(1, 0, 0, 0, nullptr, nullptr, nullptr);
  EXPECT_FALSE(fput_extra_list(full, one));
  EXPECT_FALSE(fput_extra_list(nullptr, one));
  EXPECT_NE(log.text().find("Error in fput_extra_list(), write failed."), std::string::npos);
  vesk_extra_desc_free(one);
  fclose(full);
}

struct list_case {
  const char* text;
  int count;
  const char* records;
  const char* logged;
};

TEST(RecordFile, ExtraListReadTable) {
  // These cases cover the following behaviour. #E starts a new record and keeps only four numbers.
  // "#END" also ends the list and later lines are ignored. A list without an end marker is kept.
  // An unknown tag stops reading but keeps the records before it.
  const list_case cases[] = {
      {"#S a\n#S b\n#end\n", 2, "[0 0 0 0 S=a][0 0 0 0 S=b]", ""},
      {"#A x\n#E 2\n#L y;\n#END\n#S ignored\n", 2, "[0 0 0 0 A=x][2 0 0 0 L=y]", ""},
      {"#E 1 2 3 4 5 6\n#S a\n", 1, "[1 2 3 4 S=a]", ""},
      {"#L no end", 1, "[0 0 0 0 L=no end]", ""},
      {"#S a\n#Q bad\n#S b\n", 1, "[0 0 0 0 S=a]",
       "Error in fget_extra_list(), invalid tag 'Q' found."},
      {"#E\n", 1, "[0 0 0 0]", "Error in fget_block(), EOF encountered."},
      {"", 0, "", ""},
  };
  for (const list_case& c : cases) {
    log_capture log;
    input in(c.text[0] ? c.text : "\n");
    // The old record must not appear in any result: reading replaces what the head held.
    extra_desc* list = make(9, 9, 9, 9, "old", nullptr, nullptr);
    EXPECT_EQ(fget_extra_list(in, &list), c.count) << c.text;
    EXPECT_EQ(describe(list), c.records) << c.text;
    if (*c.logged) EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.text;
    else EXPECT_EQ(log.text(), "") << c.text;
    vesk_extra_desc_free_list(&list);
  }
}

TEST(RecordFile, NameValueList) {
  // Names go to S and tilde-ended values to L. "#End" stops the list, so the later pair is
  // ignored, and "~R" and "~~" stay in the value.
  input in("#first\nvalue one~\n#colour\nred~Rtext~~x~\n#End\n#after\nz~\n");
  extra_desc* list = make(1, 0, 0, 0, nullptr, "old", nullptr);
  EXPECT_EQ(fget_name_value_list(in, &list), 2);
  EXPECT_EQ(describe(list), "[0 0 0 0 S=first L=value one][0 0 0 0 S=colour L=red~Rtext~~x]");
  vesk_extra_desc_free_list(&list);
}

TEST(RecordFile, NumberArrays) {
  int values[12];
  for (int i = 0; i < 12; ++i) values[i] = i - 2;
  output out;
  EXPECT_TRUE(fput_int_array(out, "R", values, 12));
  // Ten values per line, each line prefixed with the name and row number, and a blank line ends
  // the array.
  EXPECT_EQ(out.text(), "R0 -2 -1 0 1 2 3 4 5 6 7\nR1 8 9\n\n");

  signed char bytes[3] = {-128, 0, 127};
  output byte_out;
  EXPECT_TRUE(fput_byte_array(byte_out, "B", bytes, 3));
  EXPECT_EQ(byte_out.text(), "B0 -128 0 127\n\n");

  input in(" -2 -1 0 1 2 3 4 5 6 7\n 8 9\n 1 2\n 3\n 4\n");
  int back[12] = {};
  // Row 0 fills indices 0..9 and row 1 continues at index 10.
  EXPECT_TRUE(fget_int_array_row(in, "0", back, 12));
  EXPECT_TRUE(fget_int_array_row(in, "1", back, 12));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(back[i], values[i]) << i;

  log_capture log;
  int small[11] = {};
  // The row " 1 2" stores only index 10 before reaching count. Row 2 would start at index 20, past
  // 11, so it fails, as do an overflowing and a negative row number.
  EXPECT_TRUE(fget_int_array_row(in, "1", small, 11));  // stops at count
  EXPECT_EQ(small[10], 1);
  EXPECT_FALSE(fget_int_array_row(in, "2", small, 11));
  EXPECT_FALSE(fget_int_array_row(in, "999999999", small, 11));  // row * 10 would overflow
  EXPECT_FALSE(fget_int_array_row(in, "-1", small, 11));
  EXPECT_NE(log.text().find("Warning in fget_int_array_row(), bad row number."),
            std::string::npos);

  input byte_in(" -128 0 300\n");
  signed char byte_back[3] = {};
  EXPECT_TRUE(fget_byte_array_row(byte_in, "0", byte_back, 3));
  EXPECT_EQ(byte_back[0], -128);
  // 300 does not fit a signed byte and is stored as 300-256, that is 44.
  EXPECT_EQ(byte_back[2], 44);  // cut to a byte
}

}  // namespace
