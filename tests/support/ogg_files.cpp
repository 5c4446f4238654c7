/*
 * Makes Ogg Vorbis test files: samples go as raw little-endian 16-bit bytes to a scratch file
 * beside the target, which oggenc encodes; a chained file is each link encoded to a scratch file
 * and its bytes appended in turn.
 */
#include "tests/support/ogg_files.h"

#include <unistd.h>

#include <cmath>

#include "tests/support/test_support.h"

namespace test_support {

std::vector<int16_t> tone(size_t frames, int channels) {
  std::vector<int16_t> samples;
  samples.reserve(frames * size_t(channels));
  uint32_t noise = 1;
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // A linear congruential step; bits 16 to 27 give 0..4095, less 2048, so noise lies in
      // -2048..2047 and a sample stays within 12000+2047, short of int16 overflow.
      noise = noise * 1103515245u + 12345u;
      samples.push_back(int16_t(12000 * std::sin(double(i) * 2 * M_PI / 90 + c) +
                                int((noise >> 16) & 0xFFF) - 2048));
    }
  }
  return samples;
}

bool write_ogg(const std::string& path, const std::vector<int16_t>& samples, int channels,
               int rate, long serial) {
  std::string raw;
  raw.reserve(samples.size() * 2);
  for (int16_t s : samples) {
    raw.push_back(char(s & 0xFF));
    raw.push_back(char((s >> 8) & 0xFF));
  }
  const std::string raw_path = path + ".raw";
  write_file(raw_path, raw);
  std::vector<std::string> command{"oggenc", "-Q", "-r", "-B", "16", "-C",
                                   std::to_string(channels), "-R", std::to_string(rate),
                                   "-o", path, raw_path};
  // The serial option goes right after the program name.
  if (serial >= 0) command.insert(command.begin() + 1, {"-s", std::to_string(serial)});
  const process_result result = run_process(command);
  // The raw scratch file goes whether or not oggenc succeeded.
  unlink(raw_path.c_str());
  return result.exit_status == 0 && access(path.c_str(), F_OK) == 0;
}

bool write_chained_ogg(const std::string& path, const std::vector<ogg_link>& links) {
  std::string chained;
  const std::string link_path = path + ".link";
  for (size_t i = 0; i < links.size(); ++i) {
    const ogg_link& l = links[i];
    // The first link that fails ends the write with false, before path is written.
    if (!write_ogg(link_path, tone(l.frames, l.channels), l.channels, l.rate, long(i + 1)))
      return false;
    chained += read_file(link_path);
  }
  unlink(link_path.c_str());
  write_file(path, chained);
  return true;
}

}  // namespace test_support
