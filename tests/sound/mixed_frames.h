// Frames pulled from the mixer by hand, as the audio thread would, for the tests of the
// mixer and of what plays through it without a device.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sound/audio_output.h"
#include "sound/mixer.h"

namespace mixed_frames {

using frame = std::pair<int16_t, int16_t>;  // left, right

// The next `count` frames. Each starts out other than silence, so a silent frame is one
// the mixer wrote.
inline std::vector<frame> pull(size_t count) {
  std::vector<frame> frames;
  for (size_t i = 0; i < count; ++i) {
    int16_t left = 1;
    int16_t right = 1;
    vesk_mixer::mix_frame(left, right);
    frames.emplace_back(left, right);
  }
  return frames;
}

// A case whose sources all go at its end, with sound switched off again.
class mixing_test : public ::testing::Test {
protected:
  void TearDown() override {
    audio_sound_enabled = 0;
    vesk_mixer::reap_sources();
  }
};

}  // namespace mixed_frames
