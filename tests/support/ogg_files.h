// Ogg Vorbis files for the sound tests, encoded by oggenc from samples the test chooses:
// the encoder keeps the exact count of samples, so a decode must give back that many.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// frames frames of a loud sine (period 90 samples) with noise of up to +-2048 mixed in (so
// the file is not trivially small), the channels of a frame in different phases,
// interleaved.
std::vector<int16_t> tone(size_t frames, int channels);

// Encodes interleaved 16-bit samples at rate with oggenc; true when the file was written.
// The stream's serial number is oggenc's random one unless serial is given (files chained
// one after another need serials of their own).
bool write_ogg(const std::string& path, const std::vector<int16_t>& samples, int channels,
               int rate = 44100, long serial = -1);

// One stream of a chained file: frames of tone() at rate.
struct ogg_link {
  size_t frames;
  int channels;
  int rate;
};

// A chained file: each link encoded as its own stream, with serials 1, 2, ..., and the
// streams written one after another; true when the file was written.
bool write_chained_ogg(const std::string& path, const std::vector<ogg_link>& links);

}  // namespace test_support
