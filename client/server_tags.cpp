#include "client/server_tags.h"

namespace {

// The five bits of one exits letter, or -1 for a byte outside "A".."`".
int exits_letter(char c) {
  const unsigned value = static_cast<unsigned char>(c) - 65u;
  return value < 32u ? static_cast<int>(value) : -1;
}

}  // namespace

bool parse_exits_code(const char* word, int* code) {
  if (!word || !word[0]) return false;
  const int high = exits_letter(word[0]);
  const int low = exits_letter(word[1]);
  if (high < 0 || low < 0) return false;
  *code = static_cast<int>((static_cast<unsigned>(high) << 5) | static_cast<unsigned>(low));
  return true;
}
