// The web-link finder: picks the URL under a clicked character out of a line of text.
// Layer: foundation (libc only). No state; safe from any thread (the client calls it from
// the GUI thread).
#pragma once

#include "foundation/fixed_string.h"

// URL characters: "#" (35) to "~" (126) except the apostrophe, "*", "<", ">" and "`".
bool vesk_is_url_char(int byte);
// True when the text begins with "http://", "https://" or "ftp://" (case-sensitive).
bool vesk_has_url_scheme(const char* text);

// Finds the link that covers text[position]: leading ( ) , . ? [ ] { } and trailing , . ?
// are trimmed, a closing bracket without its opening partner ends the link, and a text
// without a scheme counts only when it starts with "www." or looks like a host name with a
// top-level part of two to four lower-case letters (an optional port of digits not
// starting with 0, then an optional path); mail addresses are refused. On success the link
// is appended to out and start and end (inclusive) are stored when given. On failure out
// may already hold part of the candidate, so a caller wanting an empty result clears it.
bool vesk_find_url_at_position(vesk_fixed_string& out, const char* text, int position,
                               int* start = nullptr, int* end = nullptr);
