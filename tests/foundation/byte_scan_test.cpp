// The byte searches against a plain byte-by-byte reading, for every length around the
// 16-byte steps and every place of the byte looked for, bytes above 127 included.
#include "foundation/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

int first_of4(const std::string& s, unsigned char a, unsigned char b, unsigned char c,
              unsigned char d) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char x = (unsigned char)s[i];
    if (x == a || x == b || x == c || x == d) return (int)i;
  }
  return (int)s.size();
}

int last_of2(const std::string& s, unsigned char a, unsigned char b) {
  for (size_t i = s.size(); i-- > 0;) {
    unsigned char x = (unsigned char)s[i];
    if (x == a || x == b) return (int)i;
  }
  return -1;
}

int span(const std::string& s, unsigned char low, unsigned char high, unsigned char extra) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char x = (unsigned char)s[i];
    if ((x < low || x > high) && x != extra) return (int)i;
  }
  return (int)s.size();
}

TEST(ByteScan, AgreesWithAByteByByteReading) {
  std::mt19937 random(11);
  const unsigned char specials[] = {0, 7, 9, 10, 13, 27, 28, 59, 126, 127, 128, 233, 255};
  for (int length = 0; length <= 70; ++length) {
    for (int place = -1; place < length; ++place) {
      std::string s(length, 'x');
      for (auto& c : s) c = (char)('a' + random() % 26);
      for (unsigned char special : specials) {
        if (place >= 0) s[place] = (char)special;
        const char* p = s.data();
        EXPECT_EQ(vesk_find_first_of4(p, length, 0, 7, 255, ';'), first_of4(s, 0, 7, 255, ';'));
        EXPECT_EQ(vesk_find_last_of2(p, length, '\n', '\r'), last_of2(s, '\n', '\r'));
        EXPECT_EQ(vesk_span_in_range(p, length, 28, 126, '\t'), span(s, 28, 126, '\t'));
      }
    }
  }
  std::string noisy(300, ' ');
  for (auto& c : noisy) c = (char)(random() % 256);
  for (int length = 0; length <= 300; ++length) {
    std::string s = noisy.substr(0, length);
    EXPECT_EQ(vesk_find_first_of4(s.data(), length, 0, 7, 255, ';'), first_of4(s, 0, 7, 255, ';'));
    EXPECT_EQ(vesk_find_last_of2(s.data(), length, '\n', '\r'), last_of2(s, '\n', '\r'));
    EXPECT_EQ(vesk_span_in_range(s.data(), length, 28, 126, '\t'), span(s, 28, 126, '\t'));
  }
}

}  // namespace
