/*
 * Checks that lookup_server_tag maps tag names, including near misses and numbered button tags, to
 * their server_tag values, and that parse_exits_code reads a two-character exits word.
 */
#include "client/server_tags.h"

#include <gtest/gtest.h>

namespace {

// Names must match exactly. A positive number after "bf" or "b" gives a button tag, and text after
// the digits is dropped: "b12x" gives 12. Zero or no digits gives unknown.
TEST(ServerTags, NamesNumberedButtonsAndUnknowns) {
  struct {
    const char* name;
    server_tag tag;
    long number;
  } cases[] = {
      {"login", server_tag::login, 0},     {"map", server_tag::map, 0},
      {"Map", server_tag::unknown, 0},     {"maps", server_tag::unknown, 0},
      {"ma", server_tag::unknown, 0},      {"icons", server_tag::icons, 0},
      {"window_create", server_tag::window_create, 0},
      {"bf3", server_tag::fkey_button, 3}, {"b3", server_tag::hint_button, 3},
      {"bf0", server_tag::unknown, 0},     {"b0", server_tag::unknown, 0},
      {"bx", server_tag::unknown, 0},      {"b", server_tag::unknown, 0},
      {"bclear", server_tag::bclear, 0},   {"", server_tag::unknown, 0},
      {"b12x", server_tag::hint_button, 12},
  };
  for (const auto& c : cases) {
    // Reset for each case, so a case that reports no number must still read 0.
    long number = 0;
    EXPECT_EQ(lookup_server_tag(c.name, &number), c.tag) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
  // A null name, passed without a number pointer, still gives unknown.
  EXPECT_EQ(lookup_server_tag(nullptr), server_tag::unknown);
}

TEST(ServerTags, ExitsCode) {
  int code = -1;
  EXPECT_TRUE(parse_exits_code("AA", &code));
  EXPECT_EQ(code, 0);
  // Each character counts from 'A', and only the first two count: 'B' is 1 and '`' is 31, so the
  // code is (1 << 5) | 31 = 63.
  EXPECT_TRUE(parse_exits_code("B`x", &code));
  EXPECT_EQ(code, (1 << 5) | 31);
  EXPECT_FALSE(parse_exits_code("A", &code));
}

}  // namespace
