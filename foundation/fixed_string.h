// vesk_fixed_string: the library's fixed-capacity text buffer.
// Layer: foundation (libc only). Never allocates; lives on the stack or in records.
#pragma once

#include <cstddef>

// 6000 bytes: at most 5999 characters and a NUL. A length of 6000 marks text that was
// cut because an append did not fit; such text holds the first 5999 characters.
class vesk_fixed_string {
public:
  static constexpr int capacity = 6000;
  static constexpr int max_length = capacity - 1;
  static constexpr int cut_length = capacity;

  vesk_fixed_string() { buffer[0] = '\0'; }
  explicit vesk_fixed_string(const char* text) { buffer[0] = '\0'; append(text); }

  void clear() {
    len = 0;
    buffer[0] = '\0';
  }

  // Appends text; a null text appends "(null)". Once cut, further appends do nothing.
  void append(const char* text) {
    if (len >= max_length) {
      // Full: only a non-empty append marks the text as cut.
      if (len == max_length && text && *text) len = cut_length;
      return;
    }
    if (!text) text = "(null)";
    while (*text) {
      if (len == max_length) {
        len = cut_length;
        return;
      }
      buffer[len++] = *text++;
      buffer[len] = '\0';
    }
  }

  // Appends one character; dropped without a mark when the string is full.
  void append(char c) {
    if (len >= max_length) return;
    buffer[len++] = c;
    buffer[len] = '\0';
  }

  const char* text() const { return buffer; }
  int length() const { return len; }
  bool is_cut() const { return len == cut_length; }

private:
  char buffer[capacity];
  int len = 0;
};
