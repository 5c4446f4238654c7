/*
 * Keeps a jar's cookies in two singly linked lists of fixed-size records. received is filled from
 * a Cookie header by parse_cookie_header and bounded by max_received. to_send is filled by
 * set_cookie and expire_cookie and written out as Set-Cookie lines. store keeps one cookie per key
 * as word_equal matches them, adding a new one at the front. Each text is checked before it is
 * stored, so a refused key, value or domain is logged and leaves the list as it was.
 */
#include "net/http_cookie.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/log.h"
#include "foundation/text.h"

namespace {

void log_error(const char* text) { vesk_log_message(text, VESK_LOG_ERROR, VESK_MODULE_HTTP); }

bool has_control_character(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p < 0x20 || *p == 0x7f) return true;
  return false;
}

// Stores text into a field of limit characters. show_text says whether a refused text may
// be quoted in the log (keys and domains) or only its length (values).
int set_field(char* field, int limit, const char* text, const char* setter, bool show_text) {
  if (!text) {
    field[0] = '\0';
    return 1;
  }
  // strnlen stops at limit + 1, so an overlong text is found without reading further: with limit
  // 3, "abcd" gives 4 and is refused. The field needs limit + 1 bytes for the copy and its
  // terminator.
  int length = int(strnlen(text, size_t(limit) + 1));
  if (length > limit) {
    if (show_text)
      vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_HTTP,
                        "Error in vesk_http_cookie::%s() - incoming string '%.900s' too long.",
                        setter, text);
    else
      vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_HTTP,
                        "Error in vesk_http_cookie::%s() - incoming string of length %zu too "
                        "long.",
                        setter, strlen(text));
    return 0;
  }
  if (has_control_character(text)) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_HTTP,
                      "Error in vesk_http_cookie::%s() - incoming string holds a control "
                      "character.",
                      setter);
    return 0;
  }
  memcpy(field, text, size_t(length) + 1);
  return 1;
}

vesk_http_cookie* find_in(vesk_http_cookie* list, const char* key) {
  for (vesk_http_cookie* cookie = list; cookie; cookie = cookie->next)
    if (word_equal(cookie->key, key)) return cookie;
  return nullptr;
}

int count_of(const vesk_http_cookie* list) {
  int count = 0;
  for (; list; list = list->next) ++count;
  return count;
}

// A new key would pass the received list's bound.
bool received_list_full(const vesk_http_cookie_jar& jar, const char* key) {
  // Full only for a key not yet received, so at the bound an existing key's value can still be
  // replaced.
  return count_of(jar.received) >= vesk_http_cookie::max_received && !find_in(jar.received, key);
}

void log_received_list_full() {
  vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_HTTP,
                    "Error in vesk_http_cookie::add_received_cookie() - more than %d cookies, "
                    "the rest dropped.",
                    vesk_http_cookie::max_received);
}

void free_list(vesk_http_cookie** list) {
  while (*list) {
    vesk_http_cookie* next = (*list)->next;
    delete *list;
    *list = next;
  }
}

// The cookie of the key in the list, or a new one at its front; null when the key is
// refused (too long) or memory is short.
vesk_http_cookie* find_or_make(vesk_http_cookie** list, const char* key) {
  if (!key) return nullptr;
  // An existing cookie is returned as it stands. Only a new one's key is checked, and it is linked
  // in only after that check passes.
  if (vesk_http_cookie* found = find_in(*list, key)) return found;
  vesk_http_cookie* cookie = new (std::nothrow) vesk_http_cookie;
  if (!cookie) return nullptr;
  if (!cookie->set_key(key)) {
    delete cookie;
    return nullptr;
  }
  cookie->next = *list;
  *list = cookie;
  return cookie;
}

// Sets the key's cookie in the list; the value and domain are checked first, so a refused
// one leaves the list as it was.
vesk_http_cookie* store(vesk_http_cookie** list, const char* key, const char* value,
                        const char* domain, int32_t max_age, int secure) {
  // Value and domain are checked on a scratch cookie first, so a refused one neither makes a new
  // entry nor changes an existing one. Whole arrays are then copied.
  vesk_http_cookie checked;
  if (!checked.set_value(value) || !checked.set_domain(domain)) return nullptr;
  vesk_http_cookie* cookie = find_or_make(list, key);
  if (!cookie) return nullptr;
  memcpy(cookie->value, checked.value, sizeof cookie->value);
  memcpy(cookie->domain, checked.domain, sizeof cookie->domain);
  cookie->max_age = max_age;
  cookie->secure = secure;
  return cookie;
}

}  // namespace

void vesk_http_cookie_jar::clear() {
  free_list(&received);
  free_list(&to_send);
}

int vesk_http_cookie::set_key(const char* text) {
  return set_field(key, max_key, text, "set_key", true);
}

int vesk_http_cookie::set_domain(const char* text) {
  return set_field(domain, max_domain, text, "set_domain", true);
}

int vesk_http_cookie::set_value(const char* text) {
  return set_field(value, max_value, text, "set_value", false);
}

int vesk_http_cookie::set_cookie_prefix(vesk_http_cookie_jar& jar, const char* text) {
  if (!text) {
    jar.prefix[0] = '\0';
    return 1;
  }
  size_t length = strlen(text);
  if (length >= sizeof jar.prefix) {
    vesk_fixed_string message("Error in vesk_http_cookie::set_cookie_prefix() - incoming string '");
    message.append(text);
    message.append("' too long.");
    log_error(message.text());
    return 0;
  }
  memcpy(jar.prefix, text, length + 1);
  return 1;
}

vesk_http_cookie* vesk_http_cookie::set_cookie(vesk_http_cookie_jar& jar, const char* key,
                                               const char* value, const char* domain,
                                               int32_t max_age, int secure) {
  return store(&jar.to_send, key, value, domain, max_age, secure);
}

vesk_http_cookie* vesk_http_cookie::expire_cookie(vesk_http_cookie_jar& jar, const char* key,
                                                  const char* domain) {
  // An empty value with Max-Age=0 in the Set-Cookie line asks the client to drop the cookie.
  return set_cookie(jar, key, "", domain, 0, 0);
}

vesk_http_cookie* vesk_http_cookie::add_received_cookie(vesk_http_cookie_jar& jar,
                                                        const char* key, const char* value) {
  // A null key skips the bound and then fails in find_or_make. Received cookies keep no domain,
  // age or secure flag.
  if (key && received_list_full(jar, key)) {
    log_received_list_full();
    return nullptr;
  }
  return store(&jar.received, key, value, "", 0, 0);
}

const char* vesk_http_cookie::find_value(const vesk_http_cookie* list, const char* key) {
  if (!key) return nullptr;
  for (const vesk_http_cookie* cookie = list; cookie; cookie = cookie->next)
    if (word_equal(cookie->key, key)) return cookie->value;
  return nullptr;
}

bool vesk_http_cookie::remove_received_cookie(vesk_http_cookie_jar& jar, const char* key) {
  if (!key) return false;
  // Walking the links themselves unlinks the head like any other cookie. Only the first match is
  // removed.
  for (vesk_http_cookie** link = &jar.received; *link; link = &(*link)->next) {
    if (!word_equal((*link)->key, key)) continue;
    vesk_http_cookie* gone = *link;
    *link = gone->next;
    delete gone;
    return true;
  }
  return false;
}

void vesk_http_cookie::write_set_cookie_lines(const vesk_http_cookie_jar& jar,
                                              vesk_fixed_string& out) {
  for (const vesk_http_cookie* cookie = jar.to_send; cookie; cookie = cookie->next) {
    char age[48];
    // Key sid, value x, domain d, age 60 and secure give "Set-Cookie: sid=x; Domain=d; Path=/;
    // Max-Age=60; HttpOnly; Secure" and CR LF.
    snprintf(age, sizeof age, " Max-Age=%d;", int(cookie->max_age));
    out.append("Set-Cookie: ");
    out.append(cookie->key);
    out.append("=");
    out.append(cookie->value);
    out.append("; Domain=");
    out.append(cookie->domain);
    out.append("; Path=/;");
    out.append(age);
    out.append(" HttpOnly");
    if (cookie->secure) out.append("; Secure");
    out.append("\r\n");
  }
}

int vesk_http_cookie::parse_cookie_header(vesk_http_cookie_jar& jar, const char* text) {
  if (!text) return 0;
  constexpr int part_limit = 5998;
  int added = 0;
  bool dropped = false;
  const char* p = text;
  size_t prefix_length = strlen(jar.prefix);
  while (*p) {
    vesk_fixed_string name, value;
    bool in_value = false;
    int name_length = 0, value_length = 0;
    // Parts are split at spaces and semicolons, and the first = ends the name. So "a=1; b=x=y"
    // gives a with 1 and b with x=y, and a part with no = gets an empty value. Characters past
    // part_limit are dropped.
    for (; *p && *p != ' ' && *p != ';'; ++p) {
      if (!in_value && *p == '=') {
        in_value = true;
      } else if (in_value) {
        if (value_length++ < part_limit) value.append(*p);
      } else if (name_length++ < part_limit) {
        name.append(*p);
      }
    }
    while (*p == ';' || *p == ' ') ++p;
    const char* key = name.text();
    if (prefix_length) {
      // With a prefix, only names that start with it in any case are taken, and the key is what
      // follows: with prefix "app_", "APP_id=5" stores id.
      if (strncasecmp(key, jar.prefix, prefix_length) != 0) continue;
      key += prefix_length;
    }
    // An empty name, as from a lone "=" or a name that is only the prefix, is skipped.
    if (!*key) continue;
    // Checked here too, so a full list is logged once after the loop rather than once per dropped
    // cookie.
    if (received_list_full(jar, key)) {
      dropped = true;
      continue;
    }
    // added counts new keys and replaced values alike. A key or value the setters refuse is logged
    // there and not counted.
    if (add_received_cookie(jar, key, value.text())) ++added;
  }
  if (dropped) log_received_list_full();
  return added;
}
