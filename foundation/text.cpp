/*
 * Walks typed command lines in place. A word is a pointer into the original text that runs to the
 * next blank or NUL, and skip_blanks, skip_word and next_arg step between words without copying.
 * Matching builds upward: word_equal_raw and word_abbrev_min compare one word, and the list
 * functions loop them over next_arg. extract_option combines them to pull an option out of a line,
 * and get_option, get_option_value, get_force_option and strip_options wrap it. Beside these sit
 * the heap-copy, integer-parsing and bounded-copy helpers.
 */
#include "foundation/text.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"

char* vesk_strdup(const char* text) { return text ? strdup(text) : nullptr; }

void vesk_free_and_null(char** pointer) {
  if (!pointer || !*pointer) return;
  free(*pointer);
  *pointer = nullptr;
}

void free_and_null(void** pointer) {
  if (!pointer || !*pointer) return;
  free(*pointer);
  *pointer = nullptr;
}

namespace {

// Two words longer than this never compare equal; bounds the work on hostile input.
constexpr int max_word_positions = 400;

inline bool is_word_end(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n'; }
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
inline bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

const char* skip_word(const char* p) {
  while (!is_word_end(*p)) ++p;
  return p;
}

// First word of the list, or null when the list holds no word.
const char* first_word(const char* list) {
  const char* p = skip_blanks(list);
  return *p ? p : nullptr;
}

// Appends the word starting at p (up to its end) to out.
void append_word(vesk_fixed_string& out, const char* p) {
  for (; !is_word_end(*p); ++p) out.append(*p);
}

}  // namespace

// The first characters are checked by hand because strtol skips leading blanks and yields 0 for a
// text with no digits. Whatever follows the number is ignored, so "12abc" gives 12. Values that
// fit a long but not an int are refused.
bool text_to_int(const char* text, int* out) {
  if (!text) return false;
  bool ok = (text[0] >= '0' && text[0] <= '9') || text[0] == '+' ||
            (text[0] == '-' && text[1] >= '0' && text[1] <= '9');
  if (!ok) return false;
  errno = 0;
  long value = strtol(text, nullptr, 10);
  if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return false;
  if (out) *out = int(value);
  return true;
}

bool safe_strcpy(char* dest, const char* src, int size) {
  if (!dest) {
    vesk_log_message("Error in safe_strcpy(), NULL dest.", VESK_LOG_MISUSE, VESK_MODULE_STRINGS);
    return false;
  }
  if (size < 1) {
    vesk_log_message("Error in safe_strcpy(), dest too short.", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return false;
  }
  if (!src) {
    dest[0] = '\0';
    vesk_log_message("Error in safe_strcpy(), NULL src.", VESK_LOG_MISUSE, VESK_MODULE_STRINGS);
    return false;
  }
  // Copies at most size bytes, stopping after the NUL. With size 4, "abc" copies four bytes and
  // returns true. "abcd" fills all four, and the last is then overwritten with NUL, leaving "abc"
  // and returning false.
  for (int i = 0; i < size; ++i) {
    dest[i] = src[i];
    if (!src[i]) return true;
  }
  dest[size - 1] = '\0';
  // The source may be a password or key: report only the lengths.
  vesk_log_messagef(VESK_LOG_MISUSE, VESK_MODULE_STRINGS,
                    "Error in safe_strcpy(), src overflow. Source length %zu, destination size %d.",
                    strlen(src), size);
  return false;
}

const char* next_arg(const char* text) {
  if (!text) {
    vesk_log_message("Error in next_arg(), NULL pointer passed in.", VESK_LOG_VERBOSE,
                     VESK_MODULE_STRINGS);
    return nullptr;
  }
  const char* p = skip_blanks(skip_word(skip_blanks(text)));
  return *p ? p : nullptr;
}

const char* next_arg_eol(const char* text) {
  if (!text) {
    vesk_log_message("Error in next_arg_eol(), NULL pointer passed in.", VESK_LOG_VERBOSE,
                     VESK_MODULE_STRINGS);
    return nullptr;
  }
  // Only spaces separate words here, so a TAB stays inside a word. An LF ends the search:
  // "say\nhi" gives null because the next word lies on another line.
  const char* p = text;
  while (*p == ' ') ++p;
  while (*p && *p != ' ' && *p != '\n') ++p;
  while (*p == ' ') ++p;
  return (*p && *p != '\n') ? p : nullptr;
}

const char* last_arg(const char* text) {
  if (!text) {
    vesk_log_message("Error in last_arg(), NULL pointer passed in.", VESK_LOG_VERBOSE,
                     VESK_MODULE_STRINGS);
    return nullptr;
  }
  const char* last = text;
  for (const char* p = next_arg(text); p; p = next_arg(p)) last = p;
  return last;
}

// Folds ASCII letters and compares until both words end at the same position. "Look north" equals
// "look" because the space ends the word. Words of max_word_positions characters or more leave the
// loop and compare unequal.
bool word_equal_raw(const char* a, const char* b) {
  for (int i = 0; i < max_word_positions; ++i) {
    bool a_end = is_word_end(a[i]);
    bool b_end = is_word_end(b[i]);
    if (a_end && b_end) return true;
    if (a_end || b_end || fold(a[i]) != fold(b[i])) return false;
  }
  return false;
}

bool word_equal(const char* a, const char* b) {
  if (!a || !b) return false;
  return word_equal_raw(a, b);
}

int word_abbrev_min(const char* word, const char* keyword, int minimum) {
  if (!word || !keyword || !*word || !*keyword) return 0;
  if (fold(word[0]) != fold(keyword[0])) return 0;
  int count = 0;
  while (!is_word_end(word[count])) {
    if (fold(word[count]) != fold(keyword[count])) return 0;
    if (++count >= max_word_positions) return 0;
  }
  // A typed prefix shorter than minimum counts only when it is the whole keyword. With minimum 2,
  // "-f" against "-force" gives 2 and "-" gives 0, while "-" against "-" gives 1.
  if (count >= minimum || minimum < 1) return count;
  return is_word_end(keyword[count]) ? count : 0;
}

int word_abbrev(const char* word, const char* keyword) { return word_abbrev_min(word, keyword, 0); }

bool word_in_list(const char* word, const char* list) {
  if (!word || !list) return false;
  for (const char* p = first_word(list); p; p = next_arg(p)) {
    if (word_equal_raw(word, p)) return true;
  }
  return false;
}

bool list_has_word(const char* list, const char* word) { return word_in_list(word, list); }

bool word_abbrev_in_list_raw(const char* list, const char* word) {
  for (const char* p = first_word(list); p; p = next_arg(p)) {
    if (word_abbrev(word, p) > 0) return true;
  }
  return false;
}

bool word_abbrev_in_list(const char* list, const char* word) {
  if (!list || !word) return false;
  return word_abbrev_in_list_raw(list, word);
}

bool word_abbrev_min_in_list(const char* word, const char* list, int minimum) {
  if (!word || !list) return false;
  for (const char* p = first_word(list); p; p = next_arg(p)) {
    if (word_abbrev_min(word, p, minimum) > 0) return true;
  }
  return false;
}

bool all_words_in_list(const char* list, const char* words) {
  if (!words || !list) return false;
  for (const char* w = first_word(words); w; w = next_arg(w)) {
    if (!word_in_list(w, list)) return false;
  }
  return true;
}

bool all_words_abbrev_in_list(const char* list, const char* words) {
  if (!words) return true;
  if (!list) return false;
  for (const char* w = first_word(words); w; w = next_arg(w)) {
    if (!word_abbrev_in_list_raw(list, w)) return false;
  }
  return true;
}

bool all_words_in_colour_text(const char* text, const char* words) {
  if (!text || !words) return false;
  for (const char* w = first_word(words); w; w = next_arg(w)) {
    bool found = false;
    // Each search word is tried at every letter or digit of the text, mid-word positions included,
    // so "ord" is found in "sword".
    for (const char* p = text; *p && !found; ++p) {
      if (p[0] == '~' && p[1] >= 'A' && p[1] <= 'Z') {
        ++p;  // a colour code "~X" is no text
        continue;
      }
      if (is_alnum(*p) && word_abbrev(w, p) > 0) found = true;
    }
    if (!found) return false;
  }
  return true;
}

// Only "*" is special, and the comparison is case-sensitive. On a mismatch after a star, the star
// swallows one more text character and matching restarts just after it. For "abcbd" against
// "a*bd", c first meets d and fails; the star is then retried from "cbd" and "bd" and succeeds.
bool wildcard_match(const char* text, const char* pattern) {
  if (!text || !pattern) return false;
  const char* star = nullptr;  // last "*" seen in the pattern
  const char* resume = nullptr;  // where the text resumes when that star takes one more
  while (*text) {
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern == *text) {
      ++pattern;
      ++text;
    } else if (star) {
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool option_match(const char* word, const char* option, int flags) {
  if (!word || !option) return false;
  // For a dash option, a typed word also counts when everything after its first character equals
  // the option, so "--force" matches "-force". An abbreviation needs two typed characters unless
  // the whole option is typed.
  if (option[0] == '-') {
    if (word[0] && word_equal_raw(word + 1, option)) return true;
    if (flags & VESK_OPTION_ABBREV) return word_abbrev_min(word, option, 2) > 0;
    return word_equal_raw(word, option);
  }
  if (flags & VESK_OPTION_ABBREV) return word_abbrev(word, option) > 0;
  return word_equal_raw(word, option);
}

// Tries three places in turn, appending to out without clearing it. A match on the first word
// gives everything after that word. A match on the last word gives the text before it. With
// VESK_OPTION_ANYWHERE a middle word may match: out gets the earlier words joined by single
// spaces, then a space and the rest unchanged. For example, "give -force sword bob" gives "give
// sword bob".
bool extract_option(const char* text, vesk_fixed_string& out, const char* option, int flags) {
  if (!text || !option) return false;
  const char* first = first_word(text);
  if (!first) return false;
  if ((flags & (VESK_OPTION_FIRST | VESK_OPTION_ANYWHERE)) && option_match(first, option, flags)) {
    const char* rest = next_arg(first);
    if (rest) out.append(rest);
    return true;
  }
  const char* last = last_arg(first);
  if ((flags & (VESK_OPTION_LAST | VESK_OPTION_ANYWHERE)) && option_match(last, option, flags)) {
    // The text before the last word, without the spaces and TABs around it.
    const char* end = last;
    while (end > first && (end[-1] == ' ' || end[-1] == '\t')) --end;
    for (const char* p = first; p < end; ++p) out.append(*p);
    return true;
  }
  if (!(flags & VESK_OPTION_ANYWHERE)) return false;
  for (const char* w = next_arg(first); w && w != last; w = next_arg(w)) {
    if (!option_match(w, option, flags)) continue;
    bool any = false;
    for (const char* b = first; b != w; b = next_arg(b)) {
      if (any) out.append(' ');
      append_word(out, b);
      any = true;
    }
    out.append(' ');
    out.append(next_arg(w));
    return true;
  }
  return false;
}

bool get_option(const char* text, vesk_fixed_string& out, const char* option, int flags) {
  out.clear();
  if (!text || !option) return false;
  return extract_option(text, out, option, flags);
}

// Found with text left returns out's text, and found with nothing left returns null. Not found
// returns the original text with *found set to 0.
const char* get_option_value(const char* text, vesk_fixed_string& out, const char* option,
                             int* found) {
  if (found) *found = 0;
  if (!text || !*text) return nullptr;
  out.clear();
  if (extract_option(text, out, option, VESK_OPTION_ANYWHERE | VESK_OPTION_ABBREV)) {
    if (found) *found = 1;
    return out.length() > 0 ? out.text() : nullptr;
  }
  return text;
}

const char* get_force_option(const char* text, vesk_fixed_string& out, int* found) {
  if (found) *found = 0;
  if (!text || !*text) return nullptr;
  const char* first = first_word(text);
  const char* last = first ? last_arg(first) : nullptr;
  // A bare trailing "force" (lowercase, no dash) is taken from the end only. Otherwise "-force" is
  // sought anywhere and may be abbreviated.
  if (last && strncmp(last, "force", 5) == 0 && is_word_end(last[5])) {
    out.clear();
    extract_option(text, out, "force", VESK_OPTION_LAST);
    if (found) *found = 1;
    return out.length() > 0 ? out.text() : nullptr;
  }
  return get_option_value(text, out, "-force", found);
}

// Out is appended to, not cleared first. Each option is removed again and again until
// extract_option fails. With "-q", "-q give -q sword" loses the leading copy, then the middle one,
// leaving "give sword".
void strip_options(const char* text, vesk_fixed_string& out, const char* options) {
  out.append(text);
  if (!options) return;
  for (const char* o = first_word(options); o; o = next_arg(o)) {
    vesk_fixed_string stripped;
    for (;;) {
      vesk_fixed_string copy(out.text());
      stripped.clear();
      if (!extract_option(copy.text(), stripped, o, VESK_OPTION_ANYWHERE)) break;
      out.clear();
      out.append(stripped.text());
    }
  }
}

// a must begin with a dash, which is dropped before comparing unless b has one too. The comparison
// is exact, with no folding, and stops where a's word ends, so a needs only be a prefix of b:
// "-fo" equals both "force" and "-force".
bool dash_option_equal(const char* a, const char* b) {
  if (!a || !b || a[0] != '-') return false;
  const char* p = (b[0] == '-') ? a : a + 1;
  for (; !is_word_end(*p); ++p, ++b) {
    if (*p != *b) return false;
  }
  return true;
}

// The word "NULL", in any case, deletes the whole list. Otherwise only keyword's first word is
// used. If present, every list word equal to it (ignoring case) is dropped, and an emptied list is
// freed to null. A new word goes to the front: adding "green" to "red blue" gives "green red
// blue".
const char* add_remove_keyword_line(const char* keyword, char** list) {
  if (!keyword || !list) {
    vesk_log_message("Error in add_remove_keyword_line(), null dest?", VESK_LOG_MISUSE,
                     VESK_MODULE_STRINGS);
    return nullptr;
  }
  if (word_equal(keyword, "NULL")) {
    if (!*list) return "List is already empty.";
    vesk_free_and_null(list);
    return "List deleted.";
  }
  const char* word = skip_blanks(keyword);
  vesk_fixed_string joined;
  if (*list && word_in_list(word, *list)) {
    for (const char* p = first_word(*list); p; p = next_arg(p)) {
      if (word_equal_raw(word, p)) continue;
      if (joined.length() > 0) joined.append(' ');
      append_word(joined, p);
    }
    vesk_free_and_null(list);
    if (joined.length() > 0) *list = vesk_strdup(joined.text());
    return "Keyword removed.";
  }
  append_word(joined, word);
  if (*list && **list) {
    joined.append(' ');
    joined.append(*list);
  }
  vesk_free_and_null(list);
  *list = vesk_strdup(joined.text());
  return "Keyword added.";
}
