#include "display/pattern_match.h"

#include <cstring>
#include <string>

namespace {

// The length of the literal part that starts at pattern (up to the next asterisk or end).
size_t literal_length(const char* pattern) { return strcspn(pattern, "*"); }

// Appending a whole text cuts it at 5999 characters and marks it as cut.
void capture(vesk_fixed_string* captures, int index, const char* text, size_t length) {
  if (!captures || index >= vesk_pattern_capture_count) return;
  captures[index].append(std::string(text, length).c_str());
}

}  // namespace

bool vesk_pattern_match(const char* text, const char* pattern, vesk_fixed_string* captures) {
  if (captures)
    for (int i = 0; i < vesk_pattern_capture_count; ++i) captures[i].clear();
  if (!text || !pattern) return false;
  int index = 0;
  for (;;) {
    size_t literal = literal_length(pattern);
    if (strncmp(text, pattern, literal) != 0) return false;
    text += literal;
    pattern += literal;
    if (*pattern == '\0') return true;
    ++pattern;  // the asterisk
    size_t next = literal_length(pattern);
    const char* end;
    if (next == 0 && *pattern == '\0') {
      end = strchr(text, '\n');
      if (!end) end = text + strlen(text);
    } else if (next == 0) {
      end = text;  // another asterisk follows at once: this one captures nothing
    } else {
      std::string part(pattern, next);
      end = strstr(text, part.c_str());
      if (!end) return false;
    }
    capture(captures, index++, text, size_t(end - text));
    text = end;
  }
}
