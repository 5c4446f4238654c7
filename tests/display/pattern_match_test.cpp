// The pattern matcher beside the main display: literal parts, captures, the newline end of
// a trailing capture, and the limits of four captures and 5999 characters.
#include "display/pattern_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PatternMatch, CasesOfLiteralsAndCaptures) {
  struct {
    const char* text;
    const char* pattern;
    bool matches;
    std::vector<std::string> captures;
  } cases[] = {
      {"You hit the orc.", "You hit the orc.", true, {}},
      {"You hit the orc. Again.", "You hit the orc.", true, {}},  // the rest is not looked at
      {"You miss the orc.", "You hit *.", false, {}},
      {"Bob tells you 'hi'", "* tells you '*'", true, {"Bob", "hi"}},
      {"Bob says hi\nand more", "* says *", true, {"Bob", "hi"}},  // trailing: up to newline
      {"a-b-c", "*-*", true, {"a", "b-c"}},                        // first place the part fits
      {"abc", "**c", true, {"", "ab"}},
      {"1 2 3 4 5 6", "* * * * * *", true, {"1", "2", "3", "4"}},  // the fifth stores nothing
      {"no colon here", "*: *", false, {}},
      {"", "*", true, {""}},
      {"", "x", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
    vesk_fixed_string captures[vesk_pattern_capture_count];
    EXPECT_EQ(vesk_pattern_match(c.text, c.pattern, captures), c.matches);
    if (!c.matches) continue;
    for (int i = 0; i < vesk_pattern_capture_count; ++i) {
      std::string want = i < (int)c.captures.size() ? c.captures[i] : "";
      EXPECT_EQ(captures[i].text(), want) << "capture " << i;
    }
  }
}

TEST(PatternMatch, LongCaptureIsCutAndNullsNeverMatch) {
  std::string text = "x" + std::string(7000, 'y') + "z";
  vesk_fixed_string captures[vesk_pattern_capture_count];
  ASSERT_TRUE(vesk_pattern_match(text.c_str(), "x*z", captures));
  EXPECT_EQ(captures[0].length(), 6000);  // the cut mark
  EXPECT_TRUE(captures[0].is_cut());
  EXPECT_TRUE(vesk_pattern_match("abc", "a*", nullptr));
  EXPECT_FALSE(vesk_pattern_match(nullptr, "*", captures));
  EXPECT_FALSE(vesk_pattern_match("abc", nullptr, captures));
}

}  // namespace
