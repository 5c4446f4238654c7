// Small functions the library calls on the application side.
#include <cstdlib>
#include <cstring>

#include "foundation/text.h"

char* vesk_strdup(const char* text) { return text ? strdup(text) : nullptr; }

void vesk_free_and_null(char** pointer) {
  if (!pointer || !*pointer) return;
  free(*pointer);
  *pointer = nullptr;
}

void vesk_file_error_hook() {}
