/*
 * Tests for date and duration text: the long English date, reading its month name back into a
 * numeric date, and formatting and parsing durations from years down to seconds. The long-date
 * tests set TZ to UTC and compare against the system date command or fixed strings, so the
 * machine's zone and locale do not matter. Duration formatting and parsing are checked on their
 * own and then together, where a formatted text must parse back to the same seconds.
 */
#include "foundation/time_text.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using test_support::temp_dir;

// tzset makes the C library reread TZ after setenv changes it.
void use_utc() {
  setenv("TZ", "UTC", 1);
  tzset();
}

std::string long_date(int64_t time) {
  vesk_fixed_string out;
  vesk_format_long_date(time, out);
  return out.text();
}

// 2015-01-01 00:00:00 UTC.
constexpr int64_t january_2015 = 1420070400;

TEST(LongDate, EveryDayOfAMonthMatchesTheSystemDate) {
  use_utc();
  // Ordinal suffixes by day of month, with index 0 unused: 11, 12 and 13 take th while 21, 22, 23
  // and 31 take st, nd and rd.
  const char* suffixes[32] = {"",   "st", "nd", "rd", "th", "th", "th", "th", "th", "th", "th",
                              "th", "th", "th", "th", "th", "th", "th", "th", "th", "th", "st",
                              "nd", "rd", "th", "th", "th", "th", "th", "th", "th", "st"};
  // One time per day, its hour moving round the clock so midnight, noon, am and pm all occur.
  temp_dir dir;
  std::ostringstream dates;
  int64_t times[32];
  for (int day = 1; day <= 31; ++day) {
    // For day 3 this is midnight of January 3 plus 15 hours from 3*5 % 24, 3 minutes from 3*60
    // seconds and 6 seconds from 3*2 % 60.
    times[day] = january_2015 + (day - 1) * 86400 + (day * 5 % 24) * 3600 + day * 60 + day * 2 % 60;
    dates << "@" << times[day] << "\n";
  }
  test_support::write_file(dir.file("dates"), dates.str());
  // date cannot print a suffix, so the format puts a bar where it goes and the suffix is spliced
  // in there; %-d drops the leading zero and %P gives lower-case am or pm.
  test_support::process_result system_date = test_support::run_process(
      {"date", "-u", "-f", dir.file("dates"), "+%A, %B %-d|, %Y at %I:%M:%S %P"},
      {"LC_ALL=C", "TZ=UTC"});
  ASSERT_EQ(system_date.exit_status, 0) << system_date.output;
  std::istringstream lines(system_date.output);
  for (int day = 1; day <= 31; ++day) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    size_t bar = line.find('|');
    std::string expected = line.substr(0, bar) + suffixes[day] + line.substr(bar + 1);
    EXPECT_EQ(long_date(times[day]), expected) << "day " << day;
  }
}

// Midnight shows as 12 am and noon as 12 pm, never as 00.
TEST(LongDate, NoonMidnightAndTheDocumentedExample) {
  use_utc();
  EXPECT_EQ(long_date(1420470245), "Monday, January 5th, 2015 at 03:04:05 pm");
  EXPECT_EQ(long_date(january_2015), "Thursday, January 1st, 2015 at 12:00:00 am");
  EXPECT_EQ(long_date(january_2015 + 12 * 3600), "Thursday, January 1st, 2015 at 12:00:00 pm");
}

// A German locale is built in a temporary directory; exit statuses 0 and 1 are both taken as a
// usable build, and anything else skips the test.
TEST(LongDate, NamesStayEnglishUnderAnotherLocale) {
  use_utc();
  temp_dir dir;
  test_support::process_result made = test_support::run_process(
      {"localedef", "-i", "de_DE", "-f", "UTF-8", dir.file("de_DE.UTF-8")});
  if (made.exit_status != 0 && made.exit_status != 1) GTEST_SKIP() << made.output;
  setenv("LOCPATH", dir.path().c_str(), 1);
  if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "German locale not available";
  EXPECT_EQ(long_date(1420470245), "Monday, January 5th, 2015 at 03:04:05 pm");
  // Restore the C locale so later tests are unaffected.
  setlocale(LC_ALL, "C");
}

// The result is month/day/two-digit year, matched case-insensitively; a missing year leaves its
// slot empty, an unknown month name is spelled out instead of a number, and text without a month
// gives nothing.
TEST(MonthNameToNumber, ReadsTheLongDateBack) {
  use_utc();
  struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Monday, January 5th, 2015 at 03:04:05 pm", "01/05/15"},
      {"Friday, december 25th, 1998 at 11:00:00 am", "12/25/98"},
      {"Sunday, May 31st", "05/31/"},
      {"Sunday, Mayday 3rd, 2020", "(unknown month)/03/20"},
      {"Sunday,", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    vesk_fixed_string out;
    vesk_month_name_to_number(c.text, out);
    EXPECT_STREQ(out.text(), c.expected) << c.text;
  }
  vesk_fixed_string out;
  vesk_month_name_to_number(long_date(1420470245).c_str(), out);
  EXPECT_STREQ(out.text(), "01/05/15");
  // Cleared so the null case is checked against an empty string.
  out.clear();
  vesk_month_name_to_number(nullptr, out);
  EXPECT_STREQ(out.text(), "");
}

// At most precision units are shown, largest first, with zero units left out, and precision 0 acts
// as 1; the last unit rounds up when the remainder is at least three quarters of it, so 1 day and
// 18 hours becomes 2 days, since 18 is three quarters of 24.
TEST(FormatDuration, UnitsPrecisionAndRounding) {
  struct {
    int64_t seconds;
    int precision;
    const char* expected;
  } cases[] = {
      {100, 1, "1 minutes"},   // 40 s of rest is under three quarters of a minute
      {105, 1, "2 minutes"},   // 45 s is three quarters: rounds up
      {40, 1, "40 seconds"},
      {0, 1, "0 seconds"},
      {0, 3, "0 seconds"},
      {3700, 2, "1 hours, 1 minutes"},
      {3700, 3, "1 hours, 1 minutes, 40 seconds"},
      {7200, 3, "2 hours"},
      {86400 + 3600 + 60 + 1, 5, "1 days, 1 hours, 1 minutes, 1 seconds"},
      {86400 + 3 * 3600, 1, "1 days"},
      {86400 + 18 * 3600, 1, "2 days"},
      {31556736 + 2629728 * 2 + 86400 * 3, 2, "1 years, 2 months"},
      {31556736 + 2629728 * 2 + 86400 * 3, 0, "1 years"},
      {59, 4, "59 seconds"},
  };
  for (const auto& c : cases) {
    vesk_fixed_string out;
    vesk_format_duration(out, c.seconds, c.precision);
    EXPECT_STREQ(out.text(), c.expected) << c.seconds << " s at precision " << c.precision;
  }
}

// INT64_MAX over the 31556736-second year these rows use is 292279025209, printed without
// wrapping.
TEST(FormatDuration, HugeValuesDoNotWrap) {
  vesk_fixed_string out;
  vesk_format_duration(out, INT64_MAX, 1);
  EXPECT_STREQ(out.text(), "292279025209 years");
}

// Units may be abbreviated ("5 m" is minutes, "5 mo" months) and written in any case, terms may be
// joined by commas or repeated "and", a trailing "and" is ignored, and a negative term is allowed
// while the total stays positive.
TEST(ParseDuration, AcceptedTexts) {
  struct {
    const char* text;
    int64_t seconds;
  } cases[] = {
      {"1 hour and 30 min", 5400},
      {"3 years, 2 months, 16 days, 7 hours, 4 minutes",
       3 * 31556736LL + 2 * 2629728LL + 16 * 86400LL + 7 * 3600LL + 4 * 60LL},
      {"5 m", 300},
      {"5 mo", 2629728LL * 5},
      {"2 W AND 1 d and and 10 s", 2 * 604800 + 86400 + 10},
      {"  90 seconds and", 90},
      {"2 days -1 days", 86400},
  };
  for (const auto& c : cases) {
    int64_t seconds = -1;
    vesk_fixed_string message;
    EXPECT_TRUE(vesk_parse_duration(c.text, &seconds, message)) << c.text << ": " << message.text();
    EXPECT_EQ(seconds, c.seconds) << c.text;
    EXPECT_STREQ(message.text(), "") << c.text;
  }
  vesk_fixed_string message;
  // A null output pointer is allowed; only success is reported.
  EXPECT_TRUE(vesk_parse_duration("1 day", nullptr, message));
}

// Every refusal sets seconds to 0 and puts its own explanation in message; a number without a
// unit, an unknown unit and a word left after "and" each get a different text.
TEST(ParseDuration, RefusedTextsExplainThemselves) {
  const char* format_help =
      "Invalid time specified.  Format should be similar to:\n"
      "3 years, 2 months, 16 days, 7 hours, 4 minutes";
  const char* units_help =
      "What time period would you like?  I can handle seconds, minutes,\n"
      "hour, days, weeks, months, and years.";
  const char* missing_unit =
      "Invalid time specified.  Don't know if you means hours, minutes, etc.";
  // One term is about 6.3e16 seconds, so 150 of them pass INT64_MAX, about 9.2e18.
  std::string too_long;  // 2^63 seconds and more
  for (int i = 0; i < 150; ++i) too_long += "2000000000 years and ";
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {nullptr, "You must specify a time string."},
      {"", format_help},
      {"soon", format_help},
      {"5", missing_unit},
      {"1 hour and 5", missing_unit},
      {"5 fortnights", units_help},
      {"5 secondsx", units_help},
      {"1 hour and then", format_help},
      {"-2 days", "Sorry, you may only specify positive time periods."},
      {too_long.c_str(), "Sorry, that time period is too long."},
  };
  for (const auto& c : cases) {
    int64_t seconds = -1;
    vesk_fixed_string message;
    EXPECT_FALSE(vesk_parse_duration(c.text, &seconds, message)) << (c.text ? c.text : "null");
    EXPECT_EQ(seconds, 0);
    EXPECT_STREQ(message.text(), c.message) << (c.text ? c.text : "null");
  }
}

// At precision 6 none of these values loses a unit to rounding, so each text must parse back
// exactly.
TEST(Duration, WrittenDurationsReadBack) {
  for (int64_t seconds : {0LL, 59LL, 3700LL, 90061LL, 40000000LL}) {
    vesk_fixed_string text;
    vesk_format_duration(text, seconds, 6);
    int64_t parsed = -1;
    vesk_fixed_string message;
    ASSERT_TRUE(vesk_parse_duration(text.text(), &parsed, message)) << text.text();
    EXPECT_EQ(parsed, seconds) << text.text();
  }
}

}  // namespace
