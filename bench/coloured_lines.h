// The game text the benchmarks feed: 80-character lines with four colour changes each.
#pragma once

#include <random>
#include <string>

// count lines from a fixed seed, each ending in "\n".
inline std::string make_lines(int count) {
  std::mt19937 random(7);
  const char* colours[] = {"\x1b[31m", "\x1b[32m", "\x1b[1m", "\x1b[0m", "\x1b[36m", "\x1b[33m"};
  std::string out;
  for (int i = 0; i < count; ++i) {
    for (int part = 0; part < 4; ++part) {
      out += colours[random() % 6];
      for (int k = 0; k < 20; ++k) out += (k % 6 == 5) ? ' ' : (char)('a' + random() % 26);
    }
    out += '\n';
  }
  return out;
}
