// Tagged record files: plain-text data files read and written line by line on a caller's
// standard-I/O file (the caller opens and closes it; for a safe save see atomic_file.h).
// Layer: foundation (libc only). Diagnostics go to vesk_log_message with module 1.
//
// Readers consume what they read. Every reader that fills a buffer keeps the text
// NUL-terminated and never writes past the size it is given; a null file, a null buffer
// or a size below 1 is refused with a log line. Numbers read from a file are clamped to
// the int range before anything uses them.
//
// Threads: the record pool is shared and locked; files and lists belong to their caller.
#pragma once

#include <cstdio>

// Line and field readers. Results are the text length + 1, or 0 where noted.
int fget_line(FILE* file, char* buffer, int size);          // 0 at end of file
int fget_tag(FILE* file, char* buffer, int size);           // "#" tag; 0 at end of file
int fget_hash_line(FILE* file, char* buffer, int size);     // rest of a "#" line; 0 at end
int fget_tilde_string(FILE* file, char* buffer, int size);  // up to a closing "~"
int fget_long(FILE* file, char* buffer, int size);          // up to ";"; 0 at end of file
int fget_semicolon_string(FILE* file, char* buffer, int size);
// Up to twelve numbers from the current line; missing ones are set to 0. Returns the
// count read. A CR or LF where a number should start ends the block.
int fget_block(FILE* file, int values[12]);
int fget_dblock(FILE* file, double values[12]);
// Reads one line (at most 2047 characters kept) and tests that it begins with text.
bool fget_line_equals(FILE* file, const char* text);
// a begins with b, case-sensitive; an empty b matches; false when either is null.
bool vesk_str_equal(const char* a, const char* b);

// One record of a record list: "#E" numbers, "#A", "#S" and "#L" texts. In a name/value
// list S is the name and L the value. Texts are owned (vesk_strdup) or null.
struct extra_desc {
  int e1, e2, e3, e4;
  char* S;
  char* L;
  char* A;
  extra_desc* next;
};

// Records come from a pool and go back to it; they are never returned to the heap.
extra_desc* vesk_extra_desc_alloc();                 // every field zero or null
void vesk_extra_desc_free(extra_desc* record);       // frees its texts, back to the pool
void vesk_extra_desc_free_list(extra_desc** list);   // the list becomes empty
extra_desc* vesk_extra_desc_copy_list(extra_desc** destination, const extra_desc* source);
void vesk_extra_desc_append(extra_desc** list, extra_desc* record);

// Writes the list: per record "#E" (when a number is non-zero or the record has no
// text), "#A", "#S", "#L ...;", then "#end". A text that the format cannot carry (a line
// end in A or S, a ";" in L) is cut there with a warning, so it cannot spill into the
// next record. False when a write failed.
bool fput_extra_list(FILE* file, const extra_desc* list);
// Frees the list, then reads records until "#end" or end of file; returns the count.
// An unknown tag is an error: reading stops and vesk_file_error_hook is called.
int fget_extra_list(FILE* file, extra_desc** list);
// Frees the list, then reads "#name" lines each followed by a value closed by "~", until
// end of file or the name "END"; returns the count. Name in S, value in L.
int fget_name_value_list(FILE* file, extra_desc** list);

// Number arrays: rows "<prefix><row> v v v ..." of up to ten values, then an empty line.
bool fput_int_array(FILE* file, const char* prefix, const int* values, int count);
bool fput_byte_array(FILE* file, const char* prefix, const signed char* values, int count);
// Reads the values of one row (the row number given as text) into values[row*10...],
// stopping at count. False for a row outside 0..count-1 or a row text that is no number.
bool fget_int_array_row(FILE* file, const char* row_text, int* values, int count);
bool fget_byte_array_row(FILE* file, const char* row_text, signed char* values, int count);
