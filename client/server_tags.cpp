#include "client/server_tags.h"

bool parse_exits_code(const char* word, int* code) {
  if (!word || !word[0] || !word[1]) return false;
  // Five bits per letter; other bytes are clamped into that range rather than shifted
  // into the sign bit.
  *code = (((word[0] - 65) & 31) << 5) | ((word[1] - 65) & 31);
  return true;
}
