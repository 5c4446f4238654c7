// Date and duration texts: a long English date, its short MM/DD/YY form, and durations
// written and read as "3 years, 2 months, 16 days, 7 hours, 4 minutes".
// Layer: foundation (libc only). No shared state; safe from any thread.
//
// Every function appends to a vesk_fixed_string that the caller owns. Day and month names
// are English whatever the process locale is (the toolkit sets it from the environment).
#pragma once

#include <cstdint>

#include "foundation/fixed_string.h"

// Local time as 'Monday, January 5th, 2015 at 03:04:05 pm'.
void vesk_format_long_date(int64_t time, vesk_fixed_string& out);

// Reads a text in the form vesk_format_long_date writes and appends its date as MM/DD/YY.
// An unknown month name appends "(unknown month)" in place of the month number; a missing
// word ends the text where it is.
void vesk_month_name_to_number(const char* text, vesk_fixed_string& out);

// Parses number and unit pairs ("1 hour and 30 min"); units may be abbreviated ("m" is
// minutes, "mo" months) and may carry a trailing comma. On success *seconds (when given)
// holds the sum and true is returned; otherwise *seconds is 0 and a message for the
// person who typed the text is appended to message.
bool vesk_parse_duration(const char* text, int64_t* seconds, vesk_fixed_string& message);

// Writes a duration with at most `precision` units from years down to minutes, the last
// written unit rounded (a rest of three quarters of a unit or more counts as one more),
// then the remaining seconds unless a unit was written and nothing is left. Unit words stay
// plural: 100 seconds at precision 1 is "1 minutes".
void vesk_format_duration(vesk_fixed_string& out, int64_t seconds, int precision);
