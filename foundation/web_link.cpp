#include "foundation/web_link.h"

#include <cstring>

namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_nonzero_digit(char c) { return c >= '1' && c <= '9'; }

// A port (a digit 1-9, then digits) at p that ends the text or is followed by "/".
bool is_port_at(const char* p, const char* stop) {
  if (p >= stop || !is_nonzero_digit(*p)) return false;
  while (p < stop && is_digit(*p)) ++p;
  // So ":8080/x" and ":8080" qualify, while ":0", ":80x" and an empty port do not.
  return p == stop || *p == '/';
}

// The host-name test for a link without scheme, over [begin, stop).
bool looks_like_host_name(const char* begin, const char* stop) {
  for (const char* p = begin; p < stop; ++p) {
    // Every colon must start a port, and any ".." refuses the whole text.
    if (*p == ':' && (p + 1 >= stop || !is_nonzero_digit(p[1]))) return false;
    if (*p == '.' && p + 1 < stop && p[1] == '.') return false;
  }
  for (const char* p = begin; p < stop; ++p) {
    if (*p != '.') continue;
    const char* q = p + 1;
    while (q < stop && is_lower(*q)) ++q;
    int letters = int(q - (p + 1));
    // The top-level part is the run of lower-case letters after a dot. "example.com/x" has 3
    // letters after its dot, then "/", so it counts; "v1.2" (0 letters) and "a.c" (1) do not.
    if (letters < 2 || letters > 4) continue;
    if (q == stop || *q == '/') return true;
    if (*q == ':' && is_port_at(q + 1, stop)) return true;
  }
  return false;
}

}  // namespace

bool vesk_is_url_char(int byte) {
  if (byte < '#' || byte > '~') return false;
  return byte != '\'' && byte != '*' && byte != '<' && byte != '>' && byte != '`';
}

bool vesk_has_url_scheme(const char* text) {
  if (!text) return false;
  return strncmp(text, "http://", 7) == 0 || strncmp(text, "https://", 8) == 0 ||
         strncmp(text, "ftp://", 6) == 0;
}

bool vesk_find_url_at_position(vesk_fixed_string& out, const char* text, int position,
                               int* start_out, int* end_out) {
  if (!text || position < 0) return false;
  // strnlen with position + 1 reads no further than needed to learn whether position lies inside
  // the text.
  int length = int(strnlen(text, size_t(position) + 1));
  if (position >= length || !vesk_is_url_char((unsigned char)text[position])) return false;

  int start = position;
  while (!vesk_has_url_scheme(text + start) && start > 0 &&
         vesk_is_url_char((unsigned char)text[start - 1])) {
    --start;
  }
  int end = position;
  while (text[end + 1] && vesk_is_url_char((unsigned char)text[end + 1])) ++end;

  while (start < end && strchr("(),.?[]{}", text[start])) ++start;
  while (end > start && strchr(",.?", text[end])) --end;

  // Brackets are balanced over the path only; the "//" of a scheme does not count as its
  // start.
  int balance_from = start;
  // Counting starts after the first slash that is not the first of a "://" pair. With a scheme
  // that is the second slash, so host and path are both counted.
  for (int i = start; i <= end; ++i) {
    if (text[i] != '/') continue;
    bool scheme_slash = i > 0 && text[i - 1] == ':' && text[i + 1] == '/';
    if (!scheme_slash) {
      balance_from = i + 1;
      break;
    }
  }
  int round = 0, square = 0, curly = 0;
  for (int i = balance_from; i <= end; ++i) {
    char c = text[i];
    int* depth = nullptr;
    if (c == '(' || c == ')') depth = &round;
    else if (c == '[' || c == ']') depth = &square;
    else if (c == '{' || c == '}') depth = &curly;
    if (!depth) continue;
    if (c == '(' || c == '[' || c == '{') {
      ++*depth;
    } else if (*depth == 0) {
      end = i - 1;
      break;
    } else {
      --*depth;
    }
  }
  // Trimming or the bracket cut can leave the clicked character outside the link, which then does
  // not count.
  if (position < start || position > end) return false;

  bool scheme = vesk_has_url_scheme(text + start);
  if (!scheme) {
    for (int i = start; i < end; ++i) {
      if (text[i] == '@') return false;
    }
  }
  int dots = 0;
  for (int i = start; i <= end; ++i) {
    // The candidate is appended before the final checks, which is why out can hold text after a
    // false return.
    out.append(text[i]);
    dots += text[i] == '.';
  }
  if (dots == 0) return false;
  bool www = end - start >= 3 && strncmp(text + start, "www.", 4) == 0;
  if (!scheme && !www &&
      !looks_like_host_name(text + start, text + end + 1)) {
    return false;
  }
  if (start_out) *start_out = start;
  if (end_out) *end_out = end;
  return true;
}
