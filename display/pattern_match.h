// The pattern matcher beside the main display: a line of text against a pattern whose
// asterisks capture text. Nothing in the client calls it yet; it is kept for triggers on
// the main output.
// Layer: display model (foundation only). No state; any thread.
//
// Matching starts at the first character of the text and compares the pattern's literal
// parts byte for byte. Each asterisk captures the text up to the first place where the
// literal part after it matches; an asterisk at the end of the pattern captures up to the
// next newline (not included) or the end of the text. Text after the pattern's end is not
// looked at. The first four asterisks fill the four captures in order (each cut at 5999
// characters, the fixed string's mark); further ones match the same way and store nothing.
#pragma once

#include "foundation/fixed_string.h"

constexpr int vesk_pattern_capture_count = 4;

// True when the text matches. captures (null allowed) is an array of
// vesk_pattern_capture_count strings, emptied first; after a failed match they hold what
// was captured before the failure. A null text or pattern never matches.
bool vesk_pattern_match(const char* text, const char* pattern, vesk_fixed_string* captures);
