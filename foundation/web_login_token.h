// The web-login token store: the name and key pair the server sends over the packet link,
// and the session path on the game's web site that they give.
// Layer: foundation (libc, /dev/urandom). GUI thread only.
//
// The token lives in memory only: it is never written to a file or the log, and clearing
// or replacing it overwrites the old bytes. The three fields are either all set or all
// empty.
#pragma once

#include "foundation/fixed_string.h"

// Clears the store, then keeps the three texts when all are non-null and non-empty, at
// most 5999 characters long, and the name and public key (which become parts of a web
// path) hold only link characters other than "/", "?" and "#". Returns true when stored;
// a refusal is logged without the values.
bool vesk_client_set_web_login_token(const char* name, const char* public_key,
                                     const char* private_key);
void vesk_client_clear_web_login_token();
// The stored name; empty when no token is stored.
const char* vesk_client_get_web_login_name();

// Appends "session/" + public key + "/" + the first 12 hexadecimal digits of SHA-256 of
// (private key + ":" + r) + "/" + r + "/" + name, where r is 12 fresh characters of 0-9a-v.
// False, with nothing appended, when no token is stored, no random characters could be
// read or out lacks room.
bool vesk_client_make_web_session_path(vesk_fixed_string& out);
