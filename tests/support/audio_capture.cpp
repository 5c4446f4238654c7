/*
 * Captures the sound a test plays. The ALSA configuration sends the default device's output into a
 * FIFO, and a reader thread started in the constructor drains it, turning each 4 bytes into a
 * left/right frame. expect() sets up a recording under the mutex, and recorded() waits on the
 * condition variable until the reader has kept the wanted count. The destructor sets stopping and
 * joins the reader before it closes the descriptor.
 */
#include "tests/support/audio_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/test_support.h"

namespace test_support {

void write_null_device_config(const std::string& home) {
  write_file(home + "/.asoundrc", "pcm.!default { type file slave.pcm { type null } file \"" +
                                      home + "/capture.raw\" format \"raw\" }\n");
}

audio_capture::audio_capture(const std::string& home) {
  const std::string path = home + "/capture.raw";
  mkfifo(path.c_str(), 0600);
  // Read and write: the open never waits, and the plugin's closes bring no end of file.
  fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
  reader = std::thread([this] { run(); });
}

audio_capture::~audio_capture() {
  stopping = true;
  reader.join();
  close(fd);
}

void audio_capture::expect(size_t frames) {
  std::lock_guard<std::mutex> lock(mutex);
  kept.clear();
  wanted = frames;
}

std::vector<audio_frame> audio_capture::recorded() {
  std::unique_lock<std::mutex> lock(mutex);
  done.wait_for(lock, std::chrono::seconds(60), [this] { return kept.size() >= wanted; });
  return kept;
}

void audio_capture::run() {
  unsigned char buffer[65536];
  unsigned char part[4];
  size_t part_length = 0;
  while (!stopping) {
    pollfd p{fd, POLLIN, 0};
    // The 20 ms poll bound lets the loop see stopping soon after the destructor sets it, even when
    // no data comes.
    if (poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    std::lock_guard<std::mutex> lock(mutex);
    for (ssize_t i = 0; i < n; ++i) {
      // A frame can be split across reads, so bytes collect in part from one read to the next: a
      // 6-byte read gives one frame and leaves 2 bytes waiting.
      part[part_length++] = buffer[i];
      if (part_length < 4) continue;
      part_length = 0;
      // Each channel is little-endian: the bytes 0x34 0x12 give 0x1234.
      const audio_frame f(int16_t(part[0] | part[1] << 8), int16_t(part[2] | part[3] << 8));
      // Frames are dropped until the first non-silent one, and again once wanted is reached, until
      // expect() clears kept.
      if (kept.size() >= wanted || (kept.empty() && f == audio_frame(0, 0))) continue;
      kept.push_back(f);
      if (kept.size() == wanted) done.notify_all();
    }
  }
}

std::vector<audio_frame> both_channels(const std::vector<int16_t>& samples, int silent_after) {
  std::vector<audio_frame> frames;
  for (int16_t s : samples) frames.emplace_back(s, s);
  frames.insert(frames.end(), silent_after, audio_frame(0, 0));
  return frames;
}

}  // namespace test_support
