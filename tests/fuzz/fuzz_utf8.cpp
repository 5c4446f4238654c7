// Feeds arbitrary bytes to the UTF-8 transliterator: no read past the text, output only
// printable ASCII, TAB, LF and CR, and the buffer form agreeing with the string form.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/transliterate.h"

namespace {

bool allowed(char c) { return c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c < 127); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so the sanitizer catches any read past the NUL.
  char* text = static_cast<char*>(malloc(size + 1));
  memcpy(text, data, size);
  text[size] = '\0';

  static vesk_fixed_string out;
  out.clear();
  vesk_utf8_to_ascii(text, out);
  for (int i = 0; i < out.length() && i < vesk_fixed_string::max_length; ++i) {
    if (!allowed(out.text()[i])) abort();
  }

  int buffer_size = size > 0 ? data[0] % 64 : 0;
  char* buffer = static_cast<char*>(malloc(size_t(buffer_size) + 1));
  int length = vesk_utf8_to_ascii_buffer(text, buffer, buffer_size);
  if (buffer_size >= 1 && (length > buffer_size - 1 || int(strlen(buffer)) != length)) abort();
  if (strncmp(buffer, out.text(), size_t(length)) != 0 && buffer_size >= 1) abort();

  free(buffer);
  free(text);
  return 0;
}
