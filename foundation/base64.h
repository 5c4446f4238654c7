// Base64 (RFC 4648 alphabet, "=" padding, no line breaks): the HTTP Basic authorization
// header and other short texts.
// Layer: foundation (libc only). No state; safe from any thread.
#pragma once

#include "foundation/fixed_string.h"

// Appends the base64 text of the bytes, one character at a time. True when the string then
// holds fewer than 5999 characters (so nothing can have been dropped); a length below 1
// appends nothing and gives the same test. Null bytes give false.
bool vesk_base64_encode(vesk_fixed_string& out, const void* bytes, int length);
// The same for a text without its NUL.
bool vesk_base64_encode_string(vesk_fixed_string& out, const char* text);

// Decodes until NUL or "=" into buffer; returns the byte count. 0 for a null or empty text,
// one that begins with "=", one holding a character outside the alphabet, or bytes that do
// not fit into size (the last two with a log line). A trailing group too short to give a
// byte is ignored.
int vesk_base64_decode(void* buffer, int size, const char* text);
// Decodes and appends the bytes. False, with nothing appended, for text that does not
// decode, decodes to a NUL byte, or would leave the string holding 5999 characters or more.
bool vesk_base64_decode_to_string(vesk_fixed_string& out, const char* text);

int vesk_base64_char_value(char c);  // 0..63; a character outside the alphabet gives 0
char vesk_base64_char(int value);    // the alphabet's character; outside 0..63 gives "="
