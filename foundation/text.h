// Text and number helpers, argument splitting and word matching.
// Layer: foundation (libc only). Diagnostics go to vesk_log_message with module 1.
//
// A word ends at NUL, space, TAB or LF (CR is an ordinary character). Comparisons fold
// only the ASCII letters A-Z; every other byte compares exactly.
#pragma once

#include "foundation/fixed_string.h"

// Heap copies of text that the library frees again.
char* vesk_strdup(const char* text);            // heap copy; null gives null
void vesk_free_and_null(char** pointer);        // free and null; null-safe
// Frees the block a pointer variable points to and clears the variable; null-safe.
void free_and_null(void** pointer);

// Numbers and copies.
// Leading number in base 10 ("+" or "-" sign allowed, no leading blanks). Fails on a
// text that does not start with a digit or sign+digit ("+" alone is 0) and on overflow.
bool text_to_int(const char* text, int* out = nullptr);
// Bounded copy; on overflow the destination holds size-1 characters and false is
// returned (the log names the lengths, never the text).
bool safe_strcpy(char* dest, const char* src, int size);

// Argument splitting: a blank is space, TAB or LF.
const char* next_arg(const char* text);      // start of the second word, or null
const char* next_arg_eol(const char* text);  // same within one line (only space separates)
const char* last_arg(const char* text);      // start of the last word (text itself for one word)

// Word comparison: a is what the user typed, b the keyword.
bool word_equal_raw(const char* a, const char* b);
bool word_equal(const char* a, const char* b);
int word_abbrev(const char* word, const char* keyword);
int word_abbrev_min(const char* word, const char* keyword, int minimum);
bool word_in_list(const char* word, const char* list);
bool list_has_word(const char* list, const char* word);
bool word_abbrev_in_list_raw(const char* list, const char* word);
bool word_abbrev_in_list(const char* list, const char* word);
bool word_abbrev_min_in_list(const char* word, const char* list, int minimum);
bool all_words_in_list(const char* list, const char* words);
bool all_words_abbrev_in_list(const char* list, const char* words);
bool all_words_in_colour_text(const char* text, const char* words);
bool wildcard_match(const char* text, const char* pattern);

// Option extraction. Flags: where the option may stand and whether it may be abbreviated.
enum : int {
  VESK_OPTION_FIRST = 1,
  VESK_OPTION_LAST = 2,
  VESK_OPTION_ANYWHERE = 4,
  VESK_OPTION_ABBREV = 8,
};
bool option_match(const char* word, const char* option, int flags);
bool extract_option(const char* text, vesk_fixed_string& out, const char* option, int flags);
bool get_option(const char* text, vesk_fixed_string& out, const char* option, int flags);
const char* get_option_value(const char* text, vesk_fixed_string& out, const char* option,
                             int* found);
const char* get_force_option(const char* text, vesk_fixed_string& out, int* found);
void strip_options(const char* text, vesk_fixed_string& out, const char* options);
bool dash_option_equal(const char* a, const char* b);
// Adds or removes keyword in an owned, space-separated list; returns a message for the user.
const char* add_remove_keyword_line(const char* keyword, char** list);
