// UTF-8 to 7-bit ASCII: the client shows and sends only ASCII, so every Unicode text from
// the toolkit (typed commands, clipboard, file names, configuration values) passes here
// after its conversion to UTF-8.
// Layer: foundation (libc only). No state; safe from any thread.
//
// Code points U+0080..U+2122 with an entry in the fixed table become one to five ASCII
// characters (U+0080..U+009F stand for the Windows-1252 characters of those codes, so
// U+0080 is "EU" and U+0099 "TM"); other code points from U+0080 on become ".". Controls
// go through a small map that keeps TAB, LF and CR.
//
// Malformed UTF-8 never turns into a control character or ends the text early: a stray
// continuation byte, a sequence cut short by a byte that does not continue it, an overlong
// form, a surrogate, a code point above U+10FFFF and the bytes 0xF8..0xFF all decode to
// vesk_utf8_invalid, which becomes ".". The decoder never reads past the terminating NUL.
#pragma once

#include <cstdint>

#include "foundation/fixed_string.h"

constexpr uint32_t vesk_utf8_invalid = 0xFFFD;

// Decodes one sequence at position into code_point and returns the position after it;
// returns null at the terminating NUL (and for a null position). A sequence cut short
// advances past the bytes it used, a stray or impossible byte past itself.
const char* vesk_utf8_decode(const char* position, uint32_t* code_point);

// For codes below 32 and 127: TAB, LF and CR themselves; 17 "-"; 18 and 19 a double
// quote; 20 and 21 "'"; 0 (drop) for the others. Printable ASCII gives itself; anything
// else 0.
char vesk_control_char_to_ascii(uint32_t code);

// The table text of a code point, or null when it has none.
const char* vesk_transliterate_code_point(uint32_t code_point);

// Appends the ASCII form of the whole text. Single characters stop once the string holds
// 5999 characters; a table text that does not fit marks the string as cut.
void vesk_utf8_to_ascii(const char* text, vesk_fixed_string& out);
// The same into a buffer of size bytes, always NUL-terminated when size is at least 1;
// a table text is copied as far as it fits. Returns the length written.
int vesk_utf8_to_ascii_buffer(const char* text, char* buffer, int size);
