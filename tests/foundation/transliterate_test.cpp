#include "foundation/transliterate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string to_ascii(const std::string& utf8) {
  vesk_fixed_string out;
  vesk_utf8_to_ascii(utf8.c_str(), out);
  return out.text();
}

struct conversion {
  const char* utf8;
  const char* ascii;
};

TEST(Transliterate, Conversions) {
  const conversion cases[] = {
      {"plain text ~!", "plain text ~!"},
      {"Gr\xc3\xbc\xc3\x9f" "e", "Gruesse"},
      {"\xc2\xa9" "2020", "(C)2020"},
      {"wait\xe2\x80\xa6", "wait..."},
      {"\xe4\xb8\xad", "."},                        // U+4E2D, outside the table
      {"\xf0\x9f\x98\x80!", ".!"},                  // U+1F600
      {"\xc3\x84\xc3\x96\xc3\x9c\xc3\xa4\xc3\xb6\xc3\xbc", "AeOeUeaeoeue"},
      {"\xc2\x80\xc2\x99", "EUTM"},                 // Windows-1252 codes
      {"\xc2\xbd\xc2\xbc\xc2\xbe", "1/21/43/4"},
      {"\xc7\x81\xcb\x8d\xcd\x9a", "||_(inf)"},     // U+01C1, U+02CD, U+035A
      {"\xe2\x80\x9cq\xe2\x80\x9d", "\"q\""},
      {"\xe2\x82\xac\xe2\x84\xa2\xe2\x80\xbc", "EUTM!!"},
      {"\xc6\xaa\xe2\x84\xa3", ".."},               // U+01AA and U+2123 have no entry
      // Controls: TAB, LF and CR pass, BEL, ESC and DEL are dropped, a few are mapped.
      {"a\tb\nc\rd", "a\tb\nc\rd"},
      {"x\x07y\x1bz\x7f", "xyz"},
      {"\x11\x12\x13\x14\x15", "-\"\"''"},
      // Malformed input becomes "." and never a control character or an early end.
      {"\xc3" "a", ".a"},                           // lead byte without continuation
      {"\xa9", "."},                                // stray continuation byte
      {"x\xc3", "x."},                              // cut at the end of the text
      {"\xe2\x82", "."},
      {"\xe2\x82X", ".X"},
      {"\xca" "b", ".b"},                           // Latin-1 byte: not a line feed
      {"\xc0\x8a" "b", ".b"},                       // overlong LF
      {"\xc0\x80" "after", ".after"},               // overlong NUL does not end the text
      {"\xe0\x80\xaf", "."},                        // overlong "/"
      {"\xed\xa0\x80", "."},                        // surrogate
      {"\xf4\x90\x80\x80", "."},                    // above U+10FFFF
      {"\xf8\xff" "z", "..z"},
  };
  for (const conversion& c : cases) EXPECT_EQ(to_ascii(c.utf8), c.ascii) << c.utf8;
}

TEST(Transliterate, DecoderPositions) {
  uint32_t code_point = 0;
  const char* text = "\xe2\x82X";
  EXPECT_EQ(vesk_utf8_decode(text, &code_point), text + 2);
  EXPECT_EQ(code_point, vesk_utf8_invalid);
  text = "\xf0\x9f\x98";  // the NUL ends the sequence; nothing past it is read
  EXPECT_EQ(vesk_utf8_decode(text, &code_point), text + 3);
  text = "\xe2\x80\xa6";
  EXPECT_EQ(vesk_utf8_decode(text, &code_point), text + 3);
  EXPECT_EQ(code_point, 0x2026u);
  EXPECT_EQ(vesk_utf8_decode("", &code_point), nullptr);
  EXPECT_EQ(vesk_utf8_decode(nullptr, &code_point), nullptr);
}

TEST(Transliterate, TableBoundsAndSize) {
  int entries = 0;
  for (uint32_t cp = 0; cp < 0x3000; ++cp) {
    if (vesk_transliterate_code_point(cp)) {
      ++entries;
      EXPECT_GE(cp, 0x80u);
      EXPECT_LE(cp, 0x2122u);
    }
  }
  EXPECT_EQ(entries, 643);
  EXPECT_STREQ(vesk_transliterate_code_point(0x80), "EU");
  EXPECT_STREQ(vesk_transliterate_code_point(0x2122), "TM");
  EXPECT_STREQ(vesk_transliterate_code_point(0xA0), " ");
  EXPECT_STREQ(vesk_transliterate_code_point(0x93), "\"");
  EXPECT_EQ(vesk_transliterate_code_point(0x360), nullptr);  // a row without entries
  EXPECT_EQ(vesk_transliterate_code_point(0x10FFFF), nullptr);
  EXPECT_EQ(vesk_control_char_to_ascii(0), '\0');
  EXPECT_EQ(vesk_control_char_to_ascii(127), '\0');
  EXPECT_EQ(vesk_control_char_to_ascii('A'), 'A');
}

TEST(Transliterate, BufferAndStringLimits) {
  char buffer[8];
  EXPECT_EQ(vesk_utf8_to_ascii_buffer("\xc2\xbdx", buffer, 4), 3);
  EXPECT_STREQ(buffer, "1/2");
  EXPECT_EQ(vesk_utf8_to_ascii_buffer("\xc2\xbdx", buffer, 3), 2);  // cut inside the text
  EXPECT_STREQ(buffer, "1/");
  EXPECT_EQ(vesk_utf8_to_ascii_buffer("a\x07" "bc", buffer, 8), 3);
  EXPECT_STREQ(buffer, "abc");
  buffer[0] = 'x';
  EXPECT_EQ(vesk_utf8_to_ascii_buffer("abc", buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(vesk_utf8_to_ascii_buffer("abc", buffer, 0), 0);
  EXPECT_EQ(vesk_utf8_to_ascii_buffer("abc", nullptr, 8), 0);
  EXPECT_EQ(vesk_utf8_to_ascii_buffer(nullptr, buffer, 8), 0);

  // A table text that does not fit marks the string as cut; a single character does not.
  vesk_fixed_string s;
  s.append(std::string(5998, 'x').c_str());
  vesk_utf8_to_ascii("\xc2\xbd", s);
  EXPECT_TRUE(s.is_cut());
  vesk_fixed_string t;
  t.append(std::string(5999, 'x').c_str());
  vesk_utf8_to_ascii("y", t);
  EXPECT_EQ(t.length(), 5999);
}

}  // namespace
