// Salted password hashes in the library's text form, and the common-password check.
// Layer: foundation (libc, /dev/urandom). No state; safe from any thread.
//
// A full hash is "VV:LL:SALT:HASH": version "00", length field "20" (hexadecimal for the 32
// digits of HASH), a salt without ":", and the first 32 lowercase hexadecimal digits of
// SHA-256 of "20:" + SALT + ":" + password. The text before the last ":" is the h1 header;
// a party that knows it and the password can recompute the final hash (the packet login
// does so with a header the server sends).
//
// Only the length field "20" is accepted, in stored hashes and in headers from a peer: a
// shorter declared length would make the secret empty or easy to guess. No message ever
// quotes a hash, a header, a salt or a password; they say what is wrong, not the text.
#pragma once

#include "foundation/fixed_string.h"

// Appends "00:20:" + salt + ":" + 32 digits. A null salt draws a fresh 16-character salt
// of 0-9a-v. Refused (false, nothing appended, a log line): a null or empty password, a
// salt holding ":", a salt and password too long to hash whole, or no room in out.
bool vesk_make_password_hash(vesk_fixed_string& out, const char* salt, const char* password);

// True when the reference is a well-formed full hash and the password matches it.
bool vesk_check_password_hash(const char* reference, const char* password);

// Appends the final hash that the h1 header and the password give; false (nothing
// appended) for a malformed header or when out lacks room.
bool vesk_password_regenerate_final_hash_from_h1(vesk_fixed_string& out, const char* h1,
                                                 const char* password);

// Append the text before / after the last ":" of a full hash; false (nothing appended) for
// a null or malformed hash, and for the final hash also when nothing follows the ":".
bool vesk_password_extract_h1_header(vesk_fixed_string& out, const char* full_hash);
bool vesk_password_extract_final_hash(vesk_fixed_string& out, const char* full_hash);

// False for a null password, one shorter than 6 characters, or one on the built-in list of
// common passwords (compared exactly).
bool vesk_password_is_acceptable(const char* password);
