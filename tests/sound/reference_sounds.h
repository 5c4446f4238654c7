// The generated sounds written out from their definitions, independently of the mixer's
// code: the samples a click and a beep must produce, one per frame, both channels alike.
#pragma once

#include <cstdint>
#include <vector>

namespace reference_sounds {

// Division truncating toward zero, spelled out.
inline int64_t truncated(int64_t a, int64_t b) {
  const int64_t q = (a < 0 ? -a : a) / (b < 0 ? -b : b);
  return (a < 0) != (b < 0) ? -q : q;
}

// A one-pole low-passed noise burst whose gain falls linearly over 352 calls; the call
// that brings the count to 0 is not played, so 351 frames.
inline std::vector<int16_t> click() {
  std::vector<int16_t> samples;
  int64_t accumulator = 0;
  uint64_t state = 689052;
  for (int64_t remaining = 352; remaining > 1; --remaining) {
    state = (state * 1103515245 + 12345) % 4294967296u;
    const int64_t gain = truncated(remaining * 2048, 352);
    const int64_t noise = int64_t(state & 0xFFF) - 2048;
    // accumulator >> 4 is a floor division by 16
    const int64_t shifted = accumulator >= 0 ? accumulator / 16 : -((-accumulator + 15) / 16);
    accumulator = accumulator - shifted + gain * noise;
    samples.push_back(int16_t(truncated(accumulator, 4096)));
  }
  return samples;
}

// A triangle wave rising by 74 a sample, turning at +-8192: 660 frames.
inline std::vector<int16_t> beep() {
  std::vector<int16_t> samples;
  int value = 0;
  int step = 74;
  for (int call = 1; call < 661; ++call) {
    value += step;
    if (value >= 8192) step = -step;
    if (value <= -8192) step = -step;
    samples.push_back(int16_t(value));
  }
  return samples;
}

}  // namespace reference_sounds
