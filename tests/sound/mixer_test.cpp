// The mixer without a device: frames are pulled with vesk_mixer::mix_frame as the audio
// thread would, with the sound-enabled flag set by hand.
#include "sound/mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <utility>
#include <vector>

#include "sound/audio_output.h"
#include "tests/sound/mixed_frames.h"
#include "tests/sound/reference_sounds.h"

namespace {

using mixed_frames::frame;
using mixed_frames::pull;

std::vector<frame> both_channels(const std::vector<int16_t>& samples) {
  std::vector<frame> frames;
  for (int16_t s : samples) frames.emplace_back(s, s);
  return frames;
}

std::vector<unsigned char> little_endian(const std::vector<int16_t>& samples) {
  std::vector<unsigned char> bytes;
  for (int16_t s : samples) {
    bytes.push_back(uint16_t(s) & 0xFF);
    bytes.push_back(uint16_t(s) >> 8);
  }
  return bytes;
}

// Sound switched on as far as the mixer can tell; every source goes at the end.
class mixer_fixture : public mixed_frames::mixing_test {
protected:
  void SetUp() override { audio_sound_enabled = 1; }
};

TEST_F(mixer_fixture, SilenceWithoutSources) {
  EXPECT_EQ(pull(3), std::vector<frame>(3, frame(0, 0)));
}

TEST_F(mixer_fixture, ClickPlaysItsFilteredNoiseFor351Frames) {
  new vesk_click_source;
  const std::vector<frame> frames = pull(353);
  std::vector<frame> expected = both_channels(reference_sounds::click());
  ASSERT_EQ(expected.size(), 351u);
  // Spot values, so the reference itself is pinned too.
  EXPECT_EQ(expected[0], frame(-813, -813));
  EXPECT_EQ(expected[1], frame(-574, -574));
  EXPECT_EQ(expected[10], frame(53, 53));
  EXPECT_EQ(expected[350], frame(-2, -2));
  expected.emplace_back(0, 0);  // the exhausting call is not mixed
  expected.emplace_back(0, 0);
  EXPECT_EQ(frames, expected);
}

TEST_F(mixer_fixture, BeepIsA660FrameTriangle) {
  new vesk_beep_source;
  const std::vector<frame> frames = pull(661);
  const std::vector<int16_t> beep = reference_sounds::beep();
  ASSERT_EQ(beep.size(), 660u);
  EXPECT_EQ(std::vector<int16_t>(beep.begin(), beep.begin() + 3),
            (std::vector<int16_t>{74, 148, 222}));
  EXPECT_EQ(beep[110], 8214);
  EXPECT_EQ(*std::min_element(beep.begin(), beep.end()), -8214);
  std::vector<frame> expected = both_channels(beep);
  expected.emplace_back(0, 0);
  EXPECT_EQ(frames, expected);
}

TEST_F(mixer_fixture, NoiseLastsItsDurationAndCountsAreClamped) {
  vesk_noise_source* noise = new vesk_noise_source(1000);
  EXPECT_EQ(noise->remaining, 44100);
  for (const frame& f : pull(44099)) {
    EXPECT_TRUE(f.first >= -2048 && f.first <= 2047 && f.second >= -2048 && f.second <= 2047);
  }
  EXPECT_EQ(noise->remaining, 1);  // still on the active list: nothing reaps here
  EXPECT_EQ(pull(2), std::vector<frame>(2, frame(0, 0)));

  // Out-of-range durations stop at the ends instead of overflowing the count.
  EXPECT_EQ((new vesk_noise_source(-5))->remaining, 0);
  EXPECT_EQ((new vesk_noise_source(INT_MAX))->remaining, INT32_MAX);
}

TEST_F(mixer_fixture, PcmPlaysWholeSamplesAndFramesOnly) {
  const std::vector<unsigned char> bytes = little_endian({1000, -2, 300, 7});
  struct pcm_case {
    bool stereo;
    const void* data;
    int64_t count;
    std::vector<frame> played;
  };
  const std::vector<pcm_case> cases = {
      {false, bytes.data(), 5, {{1000, 1000}, {-2, -2}}},  // odd trailing byte
      {false, bytes.data(), 8, {{1000, 1000}, {-2, -2}, {300, 300}, {7, 7}}},
      {true, bytes.data(), 6, {{1000, -2}}},                // part frame
      {true, bytes.data(), 8, {{1000, -2}, {300, 7}}},
      {false, bytes.data(), 0, {}},
      {true, bytes.data(), 0, {}},
      {false, bytes.data(), -4, {}},                        // clamped to empty
      {true, nullptr, 8, {}},                               // no bytes: empty
  };
  for (const pcm_case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.stereo ? "stereo " : "mono ") << c.count);
    if (c.stereo) {
      new vesk_pcm_stereo_source(c.data, c.count, nullptr);
    } else {
      new vesk_pcm_mono_source(c.data, c.count, nullptr);
    }
    std::vector<frame> expected = c.played;
    expected.emplace_back(0, 0);
    EXPECT_EQ(pull(expected.size()), expected);
  }
}

TEST(Mixer, SoftClipBands) {
  const std::vector<std::pair<int32_t, int16_t>> cases = {
      {0, 0},           {0x3FFF, 0x3FFF},   {0x4000, 0x4000},     {0x7FFF, 0x4FFF},
      {0x8000, 0x5000}, {0xFFFF, 0x5FFF},   {0x10000, 0x6000},    {0x1FFFF, 0x6FFF},
      {0x20000, 0x7000}, {0x3FFFF, 0x7FFF}, {0x40000, 0x7FFF},    {INT32_MAX, 0x7FFF},
      {-0x3FFF, -0x3FFF}, {-0x4000, -0x4000}, {-0x7FFF, -0x4FFF}, {-0x8000, -0x5000},
      {-0x10000, -0x6000}, {-0x20000, -0x6FFF}, {-0x3FFFF, -0x7FFE}, {-0x40000, -0x7FFF},
      {INT32_MIN, -0x7FFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vesk_mixer::soft_clip(c.first), c.second) << "sum " << c.first;
  }
}

TEST_F(mixer_fixture, MixingSaturates) {
  const std::vector<unsigned char> loud = little_endian({32767});
  const std::vector<unsigned char> low = little_endian({-32768});
  struct mix_case {
    const std::vector<unsigned char>* sample;
    int sources;
    int16_t mixed;
  };
  // 70000 full-scale sources sum past the 32-bit range.
  const std::vector<mix_case> cases = {
      {&loud, 2, 0x5FFF}, {&low, 2, -0x6000}, {&loud, 70000, 0x7FFF}, {&low, 70000, -0x7FFF}};
  for (const mix_case& c : cases) {
    SCOPED_TRACE(c.sources);
    for (int i = 0; i < c.sources; ++i) new vesk_pcm_mono_source(c.sample->data(), 2, nullptr);
    EXPECT_EQ(pull(2), (std::vector<frame>{{c.mixed, c.mixed}, {0, 0}}));
    vesk_mixer::reap_sources();
  }
}

TEST_F(mixer_fixture, PlayoutGuardCountsSourcesUntilReaped) {
  const std::vector<unsigned char> bytes = little_endian({5, 6});
  vesk_playout_guard guard;
  new vesk_pcm_mono_source(bytes.data(), int64_t(bytes.size()), &guard);
  new vesk_pcm_stereo_source(bytes.data(), int64_t(bytes.size()), &guard);
  EXPECT_EQ(guard.playouts, 2);
  pull(3);  // both exhausted and retired, not yet destroyed
  EXPECT_EQ(guard.playouts, 2);
  vesk_mixer::reap_sources();
  EXPECT_EQ(guard.playouts, 0);
}

TEST(Mixer, SourceStartedWhileSoundIsOffNeverPlays) {
  audio_sound_enabled = 0;
  const std::vector<unsigned char> bytes = little_endian({5, 6});
  vesk_playout_guard guard;
  new vesk_pcm_mono_source(bytes.data(), int64_t(bytes.size()), &guard);
  EXPECT_EQ(guard.playouts, 0);  // destroyed before its constructor returned
  new vesk_beep_source;
  EXPECT_EQ(pull(2), std::vector<frame>(2, frame(0, 0)));
}

// A source that records the thread that destroys it; it plays (1, -1) for its frames.
class counted_source final : public vesk_sound_source {
public:
  counted_source(int frames, std::atomic<int>* alive, std::atomic<int>* destroyed_elsewhere)
      : frames(frames), alive(alive), destroyed_elsewhere(destroyed_elsewhere),
        owner(std::this_thread::get_id()) {
    ++*alive;
    vesk_mixer::add_source(this);
  }
  ~counted_source() override {
    if (std::this_thread::get_id() != owner) ++*destroyed_elsewhere;
    --*alive;
  }
  int next_sample(int16_t& left, int16_t& right) override {
    if (frames == 0) return 0;
    --frames;
    left = 1;
    right = -1;
    return 1;
  }

private:
  int frames;
  std::atomic<int>* alive;
  std::atomic<int>* destroyed_elsewhere;
  std::thread::id owner;
};

// One thread mixes without pause while this one starts sources and reaps: every frame of
// every source is mixed exactly once, and only this thread destroys sources.
TEST_F(mixer_fixture, SourcesRetiredByTheAudioThreadAreFreedByTheGuiThread) {
  std::atomic<bool> mixing{true};
  long long mixed_left = 0;
  long long mixed_right = 0;
  std::thread audio([&] {
    while (mixing.load()) {
      int16_t left = 0;
      int16_t right = 0;
      vesk_mixer::mix_frame(left, right);
      mixed_left += left;
      mixed_right += right;
    }
  });

  std::atomic<int> alive{0};
  std::atomic<int> destroyed_elsewhere{0};
  vesk_playout_guard guard;
  // At most 6000 sources of sample 1 ever overlap, so the sums stay below the clipping.
  const std::vector<unsigned char> pcm = little_endian(std::vector<int16_t>(80, 1));
  long long counted_frames = 0;
  long long pcm_frames = 0;
  for (int i = 0; i < 3000; ++i) {
    const int frames = i % 23;
    new counted_source(frames, &alive, &destroyed_elsewhere);
    counted_frames += frames;
    const int bytes = 2 * (i % 41);
    if (i % 2) {
      new vesk_pcm_mono_source(pcm.data(), bytes, &guard);
      pcm_frames += bytes / 2;
    } else {
      new vesk_pcm_stereo_source(pcm.data(), bytes, &guard);
      pcm_frames += bytes / 4;
    }
    if (i % 7 == 0) vesk_mixer::reap_sources();
  }
  // Reap as the GUI thread does until the audio thread has exhausted every source.
  while (true) {
    vesk_mixer::reap_sources();
    std::lock_guard<std::mutex> lock(guard.mutex);
    if (guard.playouts == 0 && alive.load() == 0) break;
  }
  mixing = false;
  audio.join();
  EXPECT_EQ(mixed_left, counted_frames + pcm_frames);
  EXPECT_EQ(mixed_right, pcm_frames - counted_frames);
  EXPECT_EQ(destroyed_elsewhere.load(), 0);
}

}  // namespace
