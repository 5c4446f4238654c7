// ALSA's null device as the default output, with the file plugin writing the raw samples
// into a FIFO that a reader thread drains: the stream runs unpaced and nothing piles up
// on disk. Tests compare the captured samples, never timing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

using audio_frame = std::pair<int16_t, int16_t>;  // left, right

// Writes HOME/.asoundrc so that ALSA's default device is the null device behind the file
// plugin, writing into the FIFO HOME/capture.raw.
void write_null_device_config(const std::string& home);

// Reads the stream's bytes from the FIFO HOME/capture.raw, which it creates.
class audio_capture {
public:
  explicit audio_capture(const std::string& home);
  ~audio_capture();
  audio_capture(const audio_capture&) = delete;
  audio_capture& operator=(const audio_capture&) = delete;

  // Starts a new recording of `frames` frames, taken from the first frame that is not
  // silence on.
  void expect(size_t frames);
  // The recording once complete, or what there is after a minute without it.
  std::vector<audio_frame> recorded();

private:
  void run();

  int fd = -1;
  std::atomic<bool> stopping{false};
  std::mutex mutex;  // guards kept and wanted, shared with the reader thread
  std::condition_variable done;
  std::vector<audio_frame> kept;
  size_t wanted = 0;
  std::thread reader;
};

// The frames of a sound played alike on both channels, then `silent_after` silent ones.
std::vector<audio_frame> both_channels(const std::vector<int16_t>& samples, int silent_after);

}  // namespace test_support
