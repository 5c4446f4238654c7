/*
 * Turns times into text and typed durations into seconds. The long date uses the local time zone
 * and the fixed name tables. vesk_month_name_to_number reads a month name and the day and year
 * words after it into digits. Durations use two unit tables, parse_units for reading and
 * format_units for writing. Both give a month 2629728 seconds and a year exactly twelve such
 * months.
 */
#include "foundation/time_text.h"

#include <time.h>

#include <cinttypes>
#include <cstdio>

#include "foundation/log.h"
#include "foundation/text.h"

namespace {

const char* const day_names[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char* const month_names[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};

const char* day_suffix(int day) {
  // 11, 12 and 13 are not listed, so they fall to the default and take "th".
  switch (day) {
    case 1: case 21: case 31: return "st";
    case 2: case 22: return "nd";
    case 3: case 23: return "rd";
    default: return "th";
  }
}

bool is_word_end(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n'; }

// The word at text, or null when text is null or holds no more words.
const char* word_at(const char* text) {
  if (!text) return nullptr;
  while (*text == ' ' || *text == '\t' || *text == '\n') ++text;
  return *text ? text : nullptr;
}

struct duration_unit {
  const char* keyword;  // as typed, with the trailing comma that a list may carry
  int64_t seconds;
};

// Tried in this order, so "m" is minutes and "mo" months.
const duration_unit parse_units[] = {
    {"seconds,", 1},       {"minutes,", 60},        {"hours,", 3600},
    {"days,", 86400},      {"weeks,", 604800},      {"months,", 2629728},
    {"years,", 31556736},
};

struct written_unit {
  const char* format;
  int64_t seconds;
};

const written_unit format_units[] = {
    {"%" PRId64 " years", 31556736}, {"%" PRId64 " months", 2629728},
    {"%" PRId64 " days", 86400},     {"%" PRId64 " hours", 3600},
    {"%" PRId64 " minutes", 60},
};

}  // namespace

void vesk_format_long_date(int64_t time, vesk_fixed_string& out) {
  time_t t = time_t(time);
  struct tm local;
  if (!localtime_r(&t, &local)) {
    vesk_log_message("Error in vesk_format_long_date(), time out of range.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return;
  }
  // Hour 0 shows as 12 am, 12 as 12 pm, and 15 as 3 pm.
  int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char buffer[160];
  snprintf(buffer, sizeof buffer, "%s, %s %d%s, %d at %02d:%02d:%02d %s",
           day_names[local.tm_wday], month_names[local.tm_mon], local.tm_mday,
           day_suffix(local.tm_mday), local.tm_year + 1900, hour12, local.tm_min, local.tm_sec,
           local.tm_hour < 12 ? "am" : "pm");
  out.append(buffer);
}

void vesk_month_name_to_number(const char* text, vesk_fixed_string& out) {
  const char* first = word_at(text);
  const char* month = first ? next_arg(first) : nullptr;
  // The month is the second word, after one leading word such as a weekday. Out then reads
  // month/day/year as two digits each, for example "09" for the ninth month.
  if (!month) return;
  bool known = false;
  for (int i = 0; i < 12 && !known; ++i) {
    if (word_equal(month, month_names[i])) {
      char number[3] = {char('0' + (i + 1) / 10), char('0' + (i + 1) % 10), '\0'};
      out.append(number);
      known = true;
    }
  }
  if (!known) out.append("(unknown month)");
  out.append('/');

  const char* day = next_arg(month);
  if (!day) return;
  // A day word whose second character is not a digit, such as "3rd,", is padded to "03", while
  // "21st" keeps "21".
  if (day[1] >= '0' && day[1] <= '9') {
    out.append(day[0]);
    out.append(day[1]);
  } else {
    out.append('0');
    out.append(day[0]);
  }
  out.append('/');

  const char* year = next_arg(day);
  if (!year) return;
  // The last two digits of a four-digit year; a shorter word gives what it has.
  for (int i = 0; i < 4 && !is_word_end(year[i]); ++i) {
    if (i >= 2) out.append(year[i]);
  }
}

bool vesk_parse_duration(const char* text, int64_t* seconds, vesk_fixed_string& message) {
  if (seconds) *seconds = 0;
  if (!text) {
    message.append("You must specify a time string.");
    return false;
  }
  int64_t sum = 0;
  const char* word = word_at(text);
  // Reads number-and-unit pairs until the words run out, skipping any "and" between pairs. "1 hour
  // and 30 m" gives 3600 + 1800 = 5400.
  for (;;) {
    int number = 0;
    if (!text_to_int(word, &number)) {
      message.append("Invalid time specified.  Format should be similar to:");
      message.append("\n3 years, 2 months, 16 days, 7 hours, 4 minutes");
      return false;
    }
    const char* unit = next_arg(word);
    if (!unit) {
      message.append("Invalid time specified.  Don't know if you means hours, minutes, etc.");
      return false;
    }
    const duration_unit* found = nullptr;
    for (const duration_unit& candidate : parse_units) {
      // The first unit that the typed word abbreviates wins. Keywords carry a trailing comma, so a
      // typed "days," matches whole and "day" still matches as a prefix.
      if (word_abbrev(unit, candidate.keyword) > 0) {
        found = &candidate;
        break;
      }
    }
    if (!found) {
      message.append("What time period would you like?  I can handle seconds, minutes,");
      message.append("\nhour, days, weeks, months, and years.");
      return false;
    }
    // A long list of large numbers must not wrap the sum.
    int64_t amount = int64_t(number) * found->seconds;
    if (__builtin_add_overflow(sum, amount, &sum)) {
      message.append("Sorry, that time period is too long.");
      return false;
    }
    word = next_arg(unit);
    while (word && word_equal(word, "and")) word = next_arg(word);
    if (!word) break;
  }
  // Negative numbers pass pair by pair; only a negative total is refused, so "-3 days" fails.
  if (sum < 0) {
    message.append("Sorry, you may only specify positive time periods.");
    return false;
  }
  if (seconds) *seconds = sum;
  return true;
}

// Writes each unit with a nonzero count, using up one step of precision per unit written. At
// precision 1 or less, the unit is rounded by adding a quarter unit, and writing stops. With
// precision 2, 90061 seconds gives "1 days" (rest 3661), then 1 hour with (61 + 900) / 3600 = 0
// extra, so "1 days, 1 hours". Seconds are written only when something remains or nothing else was
// written.
void vesk_format_duration(vesk_fixed_string& out, int64_t seconds, int precision) {
  int64_t rest = seconds;
  bool written = false;
  char buffer[64];
  for (const written_unit& unit : format_units) {
    bool last_allowed = precision <= 1;
    // The rounding of the last unit is split up so that a rest near the limit cannot wrap.
    int64_t count = rest / unit.seconds;
    if (last_allowed) count += (rest % unit.seconds + unit.seconds / 4) / unit.seconds;
    if (count < 1) continue;
    if (written) out.append(", ");
    snprintf(buffer, sizeof buffer, unit.format, count);
    out.append(buffer);
    // Done: the rest is not needed, and a rounded-up count times its unit may not fit it.
    if (last_allowed) return;
    written = true;
    rest -= count * unit.seconds;
    --precision;
  }
  if (written && rest < 1) return;
  if (written) out.append(", ");
  snprintf(buffer, sizeof buffer, "%" PRId64 " seconds", rest);
  out.append(buffer);
}
