// The audio output against PortAudio: with no output device, and with ALSA's null device
// behind the file plugin, whose capture must hold exactly the mixed samples. The null
// device takes samples as fast as the callback makes them, so these tests assert samples,
// never timing.
#include "sound/audio_output.h"

#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "sound/mixer.h"
#include "tests/sound/reference_sounds.h"
#include "tests/support/audio_capture.h"
#include "tests/support/test_support.h"

namespace {

using test_support::audio_capture;
using test_support::both_channels;

// A test HOME for ALSA's configuration and the debug log at level 2. PortAudio is
// terminated as often as it was initialised afterwards, so the next case enumerates the
// devices afresh.
class audio_output_fixture : public ::testing::Test {
protected:
  void SetUp() override {
    const char* home_before = getenv("HOME");
    old_home = home_before ? home_before : "";
    setenv("HOME", home.path().c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    old_level = vesk_debug_level;
    vesk_debug_level = 2;
  }
  void TearDown() override {
    if (audio_sound_enabled) stop_audio();
    while (Pa_Terminate() == paNoError) {
    }
    vesk_debug_level = old_level;
    setenv("HOME", old_home.c_str(), 1);
  }

  void use_null_device() { test_support::write_null_device_config(home.path()); }

  void wait_for_first_callback() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (audio_stream_starting && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  test_support::temp_dir home;
  test_support::log_capture log;
  std::string old_home;
  int old_level = 1;
};

TEST_F(audio_output_fixture, WithoutADeviceSoundStaysOff) {
  if (access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has a sound device";
  EXPECT_EQ(start_audio(), 0);
  EXPECT_EQ(log.text(), "Error in start_audio_internal() - no device available.\n");
  EXPECT_EQ(audio_sound_enabled, 0);
  EXPECT_EQ(audio_stream_starting, 0);
  EXPECT_EQ(Pa_Terminate(), paNotInitialized);  // the failure terminated it

  stop_audio();
  EXPECT_EQ(log.text(),
            "Error in start_audio_internal() - no device available.\n"
            "Error in stop_audio(), audio not enabled.\n");

  // A source started now is destroyed before its constructor returns.
  const unsigned char pcm[4] = {1, 0, 2, 0};
  vesk_playout_guard guard;
  new vesk_pcm_mono_source(pcm, 4, &guard);
  EXPECT_EQ(guard.playouts, 0);
}

// Standard error (descriptor 2) into a file while it lives.
class stderr_capture {
public:
  stderr_capture() {
    fflush(stderr);
    saved = dup(2);
    const int file = open(dir.file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
  }
  ~stderr_capture() { restore(); }
  std::string text() {
    restore();
    return test_support::read_file(dir.file("stderr.txt"));
  }

private:
  void restore() {
    if (saved < 0) return;
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    saved = -1;
  }
  test_support::temp_dir dir;
  int saved = -1;
};

// ALSA and JACK print dozens of lines on standard error while PortAudio probes a machine
// without a sound card or a JACK server; they go to the logfile, at debug level 3 only.
TEST_F(audio_output_fixture, WithoutADeviceTheSoundLibrariesProbingStaysOffTheTerminal) {
  if (access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has a sound device";
  vesk_debug_level = 3;
  stderr_capture terminal;
  EXPECT_EQ(start_audio(), 0);
  EXPECT_EQ(terminal.text(), "");
  const std::string logged = log.text();
  EXPECT_NE(logged.find("ALSA lib "), std::string::npos) << logged;
  EXPECT_NE(logged.find("JACK: Cannot connect to server socket"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Error in start_audio_internal() - no device available.\n"),
            std::string::npos)
      << logged;
}

TEST_F(audio_output_fixture, NullDeviceCapturesTheExactMixedSamples) {
  use_null_device();
  audio_capture capture(home.path());

  ASSERT_EQ(start_audio(), 1) << log.text();
  EXPECT_EQ(audio_sound_enabled, 1);
  const std::string started = log.text();
  EXPECT_EQ(started.rfind("Requested output latency = ", 0), 0u) << started;
  EXPECT_NE(started.find(" seconds.\n1024 frames per buffer.\n."), std::string::npos) << started;

  // A second start is refused whether or not the first callback has run yet.
  EXPECT_EQ(start_audio(), 0);
  wait_for_first_callback();
  EXPECT_EQ(start_audio(), 0);
  const std::string refused = log.text().substr(started.size());
  EXPECT_TRUE(refused == "Error in start_audio(), startup already in progress.\n"
                         "Error in start_audio(), audio already enabled.\n" ||
              refused == "Error in start_audio(), audio already enabled.\n"
                         "Error in start_audio(), audio already enabled.\n")
      << refused;
  EXPECT_EQ(audio_sound_enabled, 1);

  capture.expect(351 + 10);
  new vesk_click_source;
  EXPECT_EQ(capture.recorded(), both_channels(reference_sounds::click(), 10));

  const std::string before_stop = log.text();
  stop_audio();
  EXPECT_EQ(log.text(), before_stop);  // stopped and closed without complaint
  EXPECT_EQ(audio_sound_enabled, 0);
  EXPECT_EQ(audio_stream_starting, 0);
  // Terminated, so the next start looks at the devices afresh.
  EXPECT_EQ(Pa_Terminate(), paNotInitialized);

  // A start after a stop opens a new stream.
  capture.expect(660 + 10);
  ASSERT_EQ(start_audio(), 1) << log.text();
  new vesk_beep_source;
  EXPECT_EQ(capture.recorded(), both_channels(reference_sounds::beep(), 10));
  stop_audio();
}

TEST_F(audio_output_fixture, AStreamThatCannotOpenIsReportedWithPortAudiosText) {
  // A one-channel null device: PortAudio refuses a stereo stream on it.
  test_support::write_file(home.file(".asoundrc"),
                           "pcm.!default { type multi slaves.a { pcm { type null } channels 1 }"
                           " bindings.0 { slave a channel 0 } }\n");
  EXPECT_EQ(start_audio(), 0);
  const std::string text = log.text();
  const size_t at = text.find("Error in start_audio_internal(), 'unable to open stream' - err code ");
  ASSERT_NE(at, std::string::npos) << text;
  const int code = atoi(text.c_str() + at + 68);
  EXPECT_NE(code, 0);
  EXPECT_EQ(text.substr(at), "Error in start_audio_internal(), 'unable to open stream' - err code " +
                                 std::to_string(code) + " '" + Pa_GetErrorText(code) + "'.\n");
  EXPECT_EQ(audio_sound_enabled, 0);
  EXPECT_EQ(audio_stream_starting, 0);
  EXPECT_EQ(Pa_Terminate(), paNotInitialized);
}

// A source that counts the frames the audio thread takes from it, and never ends.
class endless_source final : public vesk_sound_source {
public:
  explicit endless_source(std::atomic<long>* taken) : taken(taken) { vesk_mixer::add_source(this); }
  int next_sample(int16_t& left, int16_t& right) override {
    ++*taken;
    left = right = 1;
    return 1;
  }

private:
  std::atomic<long>* taken;
};

std::atomic<long> frames_taken{0};

// Made before the stream starts, so destroyed after everything registered later at exit.
struct static_destruction_probe {
  ~static_destruction_probe() {
    // The stream must be closed by now, so no callback runs during static destruction.
    if (audio_stream_open()) _exit(3);
  }
};

void start_and_exit_without_stopping() {
  static static_destruction_probe probe;
  if (start_audio() != 1) _exit(2);
  new endless_source(&frames_taken);
  while (frames_taken == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  exit(0);
}

TEST_F(audio_output_fixture, ExitClosesTheStreamBeforeStaticDestruction) {
  use_null_device();
  audio_capture capture(home.path());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test's child runs the case afresh and ends in exit(), which removes none of
  // the folders its fixture makes: they are made in this case's home, which goes with it.
  test_support::saved_environment temporary_folder({"TMPDIR"});
  setenv("TMPDIR", home.path().c_str(), 1);
  EXPECT_EXIT(start_and_exit_without_stopping(), ::testing::ExitedWithCode(0), "");
}

TEST(AudioStreamCallback, FillsFramesAndEndsOnceSoundIsOff) {
  audio_sound_enabled = 1;
  audio_stream_starting = 1;
  new vesk_beep_source;
  std::vector<int16_t> buffer(2 * 1024, 7);
  EXPECT_EQ(audio_stream_callback(nullptr, buffer.data(), 1024, nullptr, 0, nullptr), paContinue);
  EXPECT_EQ(audio_stream_starting, 0);
  std::vector<int16_t> expected;
  for (int16_t s : reference_sounds::beep()) expected.insert(expected.end(), {s, s});
  expected.resize(2 * 1024, 0);
  EXPECT_EQ(buffer, expected);

  audio_sound_enabled = 0;
  EXPECT_EQ(audio_stream_callback(nullptr, buffer.data(), 1, nullptr, 0, nullptr), paComplete);
  vesk_mixer::reap_sources();
}

}  // namespace
