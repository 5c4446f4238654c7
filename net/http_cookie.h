// HTTP cookies of the message processor (net/http_processor.h): the cookies it sends as
// "Set-Cookie: " lines in every message it builds, and the cookies it reads from a
// request's "Cookie:" header. Only the library's server role fills them; a client
// processor keeps both lists empty and writes no cookie line.
// Layer: net (foundation only). Diagnostics: module 3, VESK_LOG_ERROR.
// Threads: a jar belongs to its processor's thread and takes no lock.
//
// Cookie values never reach the log: a refused value is reported by its length.
#pragma once

#include <cstdint>

#include "foundation/fixed_string.h"

struct vesk_http_cookie;

// The processor's two cookie lists (new cookies go to the front) and the name prefix that
// received cookies must carry.
struct vesk_http_cookie_jar {
  vesk_http_cookie* received = nullptr;
  vesk_http_cookie* to_send = nullptr;
  char prefix[32] = {};

  vesk_http_cookie_jar() = default;
  ~vesk_http_cookie_jar() { clear(); }
  vesk_http_cookie_jar(const vesk_http_cookie_jar&) = delete;
  vesk_http_cookie_jar& operator=(const vesk_http_cookie_jar&) = delete;
  void clear();  // frees both lists; keeps the prefix
};

struct vesk_http_cookie {
  static constexpr int max_key = 63;
  static constexpr int max_domain = 63;
  static constexpr int max_value = 255;
  // The received list never holds more; a request can name no more cookies than this.
  static constexpr int max_received = 64;

  vesk_http_cookie* next = nullptr;
  int secure = 1;          // nonzero adds "; Secure"
  int32_t max_age = 300;   // seconds
  char key[max_key + 1] = {};
  char domain[max_domain + 1] = {};
  char value[max_value + 1] = {};

  // 1 when stored; 0, with the field unchanged and an error logged, for a text longer
  // than the field or one holding a control character (it would break the header line).
  // A null text empties the field.
  int set_key(const char* text);
  int set_domain(const char* text);
  int set_value(const char* text);

  // 1, or 0 (logged) for a prefix longer than 31 characters; null clears it.
  static int set_cookie_prefix(vesk_http_cookie_jar& jar, const char* text);
  // Finds the cookie of the key in the send list (first word, ignoring case) or makes one
  // at the front, then sets value, domain, max-age and the secure flag. The cookie, or
  // null when the key was refused.
  static vesk_http_cookie* set_cookie(vesk_http_cookie_jar& jar, const char* key,
                                      const char* value, const char* domain, int32_t max_age,
                                      int secure);
  // The same with an empty value, max-age 0 and no secure flag: tells the peer to drop it.
  static vesk_http_cookie* expire_cookie(vesk_http_cookie_jar& jar, const char* key,
                                         const char* domain);
  // Into the received list: empty domain, max-age 0, flag 0. Null, with an error logged,
  // for a new key when the list already holds max_received cookies.
  static vesk_http_cookie* add_received_cookie(vesk_http_cookie_jar& jar, const char* key,
                                               const char* value);
  // The value of the key's cookie in a list, or null.
  static const char* find_value(const vesk_http_cookie* list, const char* key);
  // Removes the key's cookie from the received list; true when there was one.
  static bool remove_received_cookie(vesk_http_cookie_jar& jar, const char* key);
  // Appends one "Set-Cookie: k=v; Domain=d; Path=/; Max-Age=n; HttpOnly[; Secure]\r\n"
  // line per cookie to send, in list order.
  static void write_set_cookie_lines(const vesk_http_cookie_jar& jar, vesk_fixed_string& out);
  // Reads the pairs of a "Cookie:" value ("a=1; b=2"); with a prefix set only names that
  // begin with it are taken, without it. Once the received list is full, the pairs with
  // new keys are dropped with one error line. The number of cookies added.
  static int parse_cookie_header(vesk_http_cookie_jar& jar, const char* text);
};
