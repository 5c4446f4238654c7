// Ogg Vorbis loading against real files made by oggenc: exact sample counts, the size limit
// at its edge, files that cannot be used (missing, not Ogg, cut short, damaged, a FIFO),
// chained files, and the fades on buffers built by hand.
#include "sound/ogg_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ogg_files.h"
#include "tests/support/test_support.h"

namespace {

using test_support::tone;
using test_support::write_ogg;

class OggDecode : public ::testing::Test {
protected:
  void TearDown() override { free(out.pcm); }

  std::string ogg(const std::string& name, size_t frames, int channels, int rate = 44100) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(write_ogg(path, tone(frames, channels), channels, rate));
    return path;
  }

  test_support::temp_dir dir;
  test_support::log_capture log;
  vesk_pcm_buffer out;
};

struct count_case {
  size_t frames;
  int channels;
  int rate;
};

TEST_F(OggDecode, GivesBackEverySampleWithTheStreamsRateAndChannels) {
  const count_case cases[] = {
      {1, 1, 44100}, {4410, 1, 44100}, {1000, 2, 44100}, {3000, 1, 48000}, {700, 3, 44100}};
  for (const count_case& c : cases) {
    const std::string path = ogg("c.ogg", c.frames, c.channels, c.rate);
    vesk_pcm_buffer decoded;
    ASSERT_EQ(vesk_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &decoded), 0)
        << c.frames << " " << log.text();
    EXPECT_EQ(decoded.byte_count, int64_t(c.frames) * c.channels * 2) << c.frames;
    EXPECT_EQ(decoded.sample_rate, c.rate);
    EXPECT_EQ(decoded.channels, c.channels);
    free(decoded.pcm);
  }
  // The lossy coding keeps the tone: a sample at a crest stays near 12000.
  const std::string path = ogg("m.ogg", 4410, 1);
  ASSERT_EQ(vesk_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &out), 0);
  const int16_t crest = int16_t(out.pcm[2 * 922] | out.pcm[2 * 922 + 1] << 8);  // sample 922
  EXPECT_NEAR(crest, 12000, 3000);
}

TEST_F(OggDecode, TheLimitHoldsToTheByte) {
  const std::string at_limit = ogg("at.ogg", 882000, 1);
  ASSERT_EQ(vesk_ogg_decode_from_file_to_memory(at_limit.c_str(), 1764000, &out), 0);
  EXPECT_EQ(out.byte_count, 1764000);

  const std::string over = ogg("over.ogg", 882001, 1);
  vesk_pcm_buffer untouched;
  EXPECT_EQ(vesk_ogg_decode_from_file_to_memory(over.c_str(), 1764000, &untouched), 3);
  EXPECT_NE(log.text().find("Warning in vesk_ogg_decode_from_file_to_memory() - file is too "
                            "large for constraint, decoded size reached 1764002.\n"),
            std::string::npos)
      << log.text();
  // A refused file writes nothing into the record.
  EXPECT_EQ(untouched.pcm, nullptr);
  EXPECT_EQ(untouched.byte_count, 0);
  EXPECT_EQ(untouched.sample_rate, 0);
  EXPECT_EQ(untouched.channels, 0);

  // Below 1024 bytes of room the file is not even opened: a missing one says so.
  const std::string small = ogg("small.ogg", 10, 1);
  EXPECT_EQ(vesk_ogg_decode_from_file_to_memory(dir.file("missing.ogg").c_str(), 1023, &untouched),
            3);
  EXPECT_NE(log.text().find("vesk_ogg_decode_from_file_to_memory() - max size smaller than 1024 "
                            "bytes.\n"),
            std::string::npos);
  EXPECT_EQ(log.text().find("unable to open"), std::string::npos);
  vesk_pcm_buffer tiny;
  EXPECT_EQ(vesk_ogg_decode_from_file_to_memory(small.c_str(), 1024, &tiny), 0);
  EXPECT_EQ(tiny.byte_count, 20);
  free(tiny.pcm);
}

struct bad_case {
  const char* what;
  int result;
  const char* logged;
};

TEST_F(OggDecode, UnusableFilesAreRefusedWithNothingWritten) {
  const std::string good = ogg("good.ogg", 200000, 1);
  const std::string whole = test_support::read_file(good);
  test_support::write_file(dir.file("text.ogg"), "just some text, not a sound\n");
  // The headers (with the codebooks) fill the first few kilobytes.
  test_support::write_file(dir.file("headers_cut.ogg"), whole.substr(0, 2000));
  std::string damaged = whole;
  for (size_t i = whole.size() / 2; i < whole.size() / 2 + 400; ++i) damaged[i] ^= 0x5a;
  test_support::write_file(dir.file("damaged.ogg"), damaged);
  mkfifo(dir.file("fifo.ogg").c_str(), 0600);
  mkdir(dir.file("directory.ogg").c_str(), 0700);
  const bad_case cases[] = {
      {"missing.ogg", 1, "unable to open file '"},
      {"fifo.ogg", 1, "fifo.ogg' is not a regular file."},
      {"directory.ogg", 1, "directory.ogg' is not a regular file."},
      {"text.ogg", 2, "not an Ogg bitstream?"},
      {"headers_cut.ogg", 2, "not an Ogg bitstream?"},
      {"damaged.ogg", 2, "error in ogg bitstream."},
  };
  for (const bad_case& c : cases) {
    const size_t before = log.text().size();
    vesk_pcm_buffer refused;
    EXPECT_EQ(vesk_ogg_decode_from_file_to_memory(dir.file(c.what).c_str(), 1764000, &refused),
              c.result)
        << c.what;
    EXPECT_NE(log.text().find(c.logged, before), std::string::npos) << c.what << log.text();
    EXPECT_EQ(refused.pcm, nullptr) << c.what;
    EXPECT_EQ(refused.sample_rate, 0) << c.what;
  }
  // Every descriptor was closed: a hundred refusals leave the count where it was.
  const int open_before = test_support::count_entries("/proc/self/fd");
  for (int i = 0; i < 100; ++i) {
    vesk_pcm_buffer refused;
    vesk_ogg_decode_from_file_to_memory(dir.file("text.ogg").c_str(), 1764000, &refused);
    vesk_ogg_decode_from_file_to_memory(dir.file("damaged.ogg").c_str(), 1764000, &refused);
  }
  EXPECT_EQ(test_support::count_entries("/proc/self/fd"), open_before);
}

struct chain_case {
  std::vector<test_support::ogg_link> links;
  const char* logged;  // null: decoded whole
};

TEST_F(OggDecode, AChainedFileDecodesWholeOnlyWhenEveryLinkHasTheFirstOnesFormat) {
  const chain_case cases[] = {
      {{{4410, 1, 44100}, {800, 2, 8000}},
       "chains streams of different formats: link 2 has 8000 Hz and 2 channels, the first "
       "44100 Hz and 1 channels."},
      {{{800, 2, 8000}, {4410, 1, 44100}},
       "link 2 has 44100 Hz and 1 channels, the first 8000 Hz and 2 channels."},
      {{{1000, 1, 44100}, {1000, 1, 22050}}, "link 2 has 22050 Hz and 1 channels"},
      {{{1000, 1, 44100}, {1000, 2, 44100}}, "link 2 has 44100 Hz and 2 channels"},
      {{{1000, 2, 44100}, {1000, 2, 44100}, {500, 1, 44100}}, "link 3 has 44100 Hz and 1 channels"},
      {{{4410, 1, 44100}, {1000, 1, 44100}, {7, 1, 44100}}, nullptr},
      {{{3000, 2, 44100}, {2000, 2, 44100}}, nullptr},
  };
  for (const chain_case& c : cases) {
    const std::string path = dir.file("chained.ogg");
    ASSERT_TRUE(test_support::write_chained_ogg(path, c.links));
    const size_t before = log.text().size();
    vesk_pcm_buffer decoded;
    const int result = vesk_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &decoded);
    if (c.logged) {
      EXPECT_EQ(result, 2) << c.logged;
      EXPECT_NE(log.text().find("Warning in vesk_ogg_decode_from_file_to_memory() - '" + path +
                                    "' chains streams",
                                before),
                std::string::npos)
          << log.text();
      EXPECT_NE(log.text().find(c.logged, before), std::string::npos) << log.text();
      EXPECT_EQ(decoded.pcm, nullptr);
      EXPECT_EQ(decoded.sample_rate, 0);
      EXPECT_EQ(decoded.channels, 0);
      continue;
    }
    ASSERT_EQ(result, 0) << log.text();
    int64_t frames = 0;
    for (const test_support::ogg_link& l : c.links) frames += int64_t(l.frames);
    EXPECT_EQ(decoded.byte_count, frames * c.links[0].channels * 2);
    EXPECT_EQ(decoded.channels, c.links[0].channels);
    EXPECT_EQ(decoded.sample_rate, 44100);
    // Nothing cut or short: the links' totals are what was read.
    EXPECT_EQ(log.text().find("Warning", before), std::string::npos) << log.text();
    free(decoded.pcm);
  }
}

TEST_F(OggDecode, AFileCutInsideItsAudioGivesItsWholePages) {
  const std::string path = ogg("long.ogg", 200000, 1);
  const std::string whole = test_support::read_file(path);
  test_support::write_file(path, whole.substr(0, whole.size() / 2));
  ASSERT_EQ(vesk_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &out), 0) << log.text();
  EXPECT_GT(out.byte_count, 0);
  EXPECT_LT(out.byte_count, 400000);
  EXPECT_EQ(out.byte_count % 2, 0);
}

// What follows the stream (zeros up to the 16 MiB a downloaded file may hold, bytes that
// are no Ogg pages, or a run of the capture pattern "OggS", each of which the Ogg layer
// took for the start of a page and checked over up to 64 KiB) is read through once, not
// searched over and over: the file is read once, the search for pages goes over it less
// than twice however long the false pages would be, only the stream's pages reach the Ogg
// layer, and the decode gives the stream's samples.
TEST_F(OggDecode, WhatFollowsTheStreamIsReadOnce) {
  const std::string path = ogg("tailed.ogg", 44100, 1);
  const std::string stream = test_support::read_file(path);
  vesk_pcm_buffer alone;
  ASSERT_EQ(vesk_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &alone), 0);
  const std::vector<unsigned char> samples(alone.pcm, alone.pcm + alone.byte_count);
  free(alone.pcm);
  const size_t length = 16 * 1024 * 1024;
  std::string noise(length - stream.size(), '\0');
  uint32_t seed = 1;
  for (char& c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 24);
  std::string patterns;
  while (patterns.size() < length - stream.size()) patterns += "OggS";
  // Each pattern begins a false page of about 60 KB: 255 segments, nearly all of 255 bytes.
  std::string long_pages;
  while (long_pages.size() < length - stream.size())
    long_pages += "OggS" + std::string(28, '\xff');
  long_pages.resize(length - stream.size());
  const struct {
    const char* label;
    std::string tail;
  } rows[] = {{"zeros", std::string(length - stream.size(), '\0')},
              {"noise", noise},
              {"capture patterns", patterns},
              {"capture patterns of long false pages", long_pages}};
  for (const auto& row : rows) {
    const std::string file = stream + row.tail;
    test_support::write_file(path, file);
    const int64_t before = test_support::bytes_read_by_process();
    ASSERT_GE(before, 0);
    vesk_pcm_buffer decoded;
    vesk_ogg_decode_costs costs;
    ASSERT_EQ(vesk_ogg_decode_from_descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC),
                                              path.c_str(), 1764000, &decoded, &costs),
              0)
        << row.label << log.text();
    EXPECT_LE(test_support::bytes_read_by_process() - before, int64_t(2 * file.size()))
        << row.label;
    EXPECT_EQ(costs.bytes_read, int64_t(file.size())) << row.label;
    EXPECT_EQ(costs.bytes_to_ogg_layer, int64_t(stream.size())) << row.label;
    EXPECT_LT(costs.bytes_examined, int64_t(2 * file.size())) << row.label;
    EXPECT_EQ(std::vector<unsigned char>(decoded.pcm, decoded.pcm + decoded.byte_count), samples)
        << row.label;
    free(decoded.pcm);
  }
}

// Bytes between the pages of a stream are left out as the Ogg layer leaves them out: a run
// of capture patterns, a page cut short or a damaged page between two pages changes no
// sample; the pages of a chained file all reach it. (The bytes that follow the inserted
// ones are more than a page can hold, as a false page running past the end of the file
// ends the pages, in the Ogg layer too.)
TEST_F(OggDecode, OnlyWholePagesReachTheOggLayer) {
  const std::string path = ogg("paged.ogg", 400000, 1);
  const std::string stream = test_support::read_file(path);
  vesk_pcm_buffer alone;
  ASSERT_EQ(vesk_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &alone), 0);
  const std::vector<unsigned char> samples(alone.pcm, alone.pcm + alone.byte_count);
  free(alone.pcm);
  // The start of the third page, the first of the audio.
  const size_t at = stream.find("OggS", stream.find("OggS", 1) + 1);
  ASSERT_NE(at, std::string::npos);
  ASSERT_GT(stream.size() - at, 70000u);
  std::string patterns;
  while (patterns.size() < 100000) patterns += "OggS";
  const struct {
    const char* label;
    std::string between;
  } rows[] = {{"capture patterns", patterns},
              {"a page cut short", stream.substr(at, 40)},
              {"a damaged page", stream.substr(at, 27) + std::string(60, 'x')}};
  for (const auto& row : rows) {
    const std::string file = stream.substr(0, at) + row.between + stream.substr(at);
    test_support::write_file(path, file);
    vesk_pcm_buffer decoded;
    vesk_ogg_decode_costs costs;
    ASSERT_EQ(vesk_ogg_decode_from_descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC),
                                              path.c_str(), 1764000, &decoded, &costs),
              0)
        << row.label << log.text();
    EXPECT_EQ(costs.bytes_to_ogg_layer, int64_t(stream.size())) << row.label;
    EXPECT_EQ(std::vector<unsigned char>(decoded.pcm, decoded.pcm + decoded.byte_count), samples)
        << row.label;
    free(decoded.pcm);
  }
  ASSERT_TRUE(test_support::write_chained_ogg(path, {{4410, 1, 44100}, {1000, 1, 44100}}));
  vesk_pcm_buffer decoded;
  vesk_ogg_decode_costs costs;
  ASSERT_EQ(vesk_ogg_decode_from_descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC),
                                            path.c_str(), 1764000, &decoded, &costs),
            0);
  EXPECT_EQ(costs.bytes_to_ogg_layer, int64_t(test_support::read_file(path).size()));
  EXPECT_EQ(decoded.byte_count, 2 * 5410);
  free(decoded.pcm);
}

// A buffer of `samples` interleaved samples, each `value`.
vesk_pcm_buffer constant(std::vector<unsigned char>& bytes, size_t samples, int16_t value,
                         int channels) {
  bytes.clear();
  for (size_t i = 0; i < samples; ++i) {
    bytes.push_back(uint8_t(value & 0xFF));
    bytes.push_back(uint8_t((value >> 8) & 0xFF));
  }
  vesk_pcm_buffer b;
  b.pcm = bytes.data();
  b.byte_count = int64_t(bytes.size());
  b.sample_rate = 44100;
  b.channels = channels;
  return b;
}

int16_t sample(const std::vector<unsigned char>& bytes, size_t index) {
  return int16_t(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

TEST(PcmFade, FiveMillisecondsRampTheEndsOfMonoAndStereo) {
  std::vector<unsigned char> bytes;
  // Mono: 220 samples at each end; sample 110 from either end is halved.
  vesk_pcm_buffer mono = constant(bytes, 1000, -1001, 1);
  vesk_pcm_fade_in(&mono, 5);
  vesk_pcm_fade_out(&mono, 5);
  EXPECT_EQ(sample(bytes, 0), 0);
  EXPECT_EQ(sample(bytes, 110), -500);  // -1001 * 110 / 220, toward zero
  EXPECT_EQ(sample(bytes, 219), -1001 * 219 / 220);
  EXPECT_EQ(sample(bytes, 220), -1001);
  EXPECT_EQ(sample(bytes, 779), -1001);
  EXPECT_EQ(sample(bytes, 999 - 110), -500);
  EXPECT_EQ(sample(bytes, 999), 0);

  // Stereo: the first and last 441 interleaved samples, both channels alike.
  vesk_pcm_buffer stereo = constant(bytes, 2000, 30000, 2);
  vesk_pcm_fade_in(&stereo, 5);
  vesk_pcm_fade_out(&stereo, 5);
  for (size_t i = 0; i < 441; ++i) {
    EXPECT_EQ(sample(bytes, i), int16_t(30000 * int(i) / 441)) << i;
    EXPECT_EQ(sample(bytes, 1999 - i), int16_t(30000 * int(i) / 441)) << i;
  }
  for (size_t i = 441; i < 2000 - 441; ++i) ASSERT_EQ(sample(bytes, i), 30000) << i;

  // An odd trailing byte is no part of a frame: the fade-out ends before it.
  vesk_pcm_buffer odd = constant(bytes, 1000, 1000, 1);
  bytes.push_back(0x7f);
  odd.pcm = bytes.data();
  odd.byte_count = 2001;
  vesk_pcm_fade_out(&odd, 5);
  EXPECT_EQ(sample(bytes, 999), 0);
  EXPECT_EQ(bytes[2000], 0x7f);
}

TEST(PcmFade, ShortOrEmptyBuffersAreLeftAlone) {
  std::vector<unsigned char> bytes;
  // 219 mono frames hold fewer than the 220 samples of the ramp; stereo needs 441 frames.
  vesk_pcm_buffer mono = constant(bytes, 219, 500, 1);
  vesk_pcm_fade_in(&mono, 5);
  vesk_pcm_fade_out(&mono, 5);
  for (size_t i = 0; i < 219; ++i) ASSERT_EQ(sample(bytes, i), 500);
  vesk_pcm_buffer stereo = constant(bytes, 880, 500, 2);  // 440 frames
  vesk_pcm_fade_in(&stereo, 5);
  for (size_t i = 0; i < 880; ++i) ASSERT_EQ(sample(bytes, i), 500);
  // Exactly as many frames as the ramp's samples: faded.
  mono = constant(bytes, 220, 500, 1);
  vesk_pcm_fade_in(&mono, 5);
  EXPECT_EQ(sample(bytes, 0), 0);

  vesk_pcm_buffer none;
  none.sample_rate = 44100;
  none.channels = 1;
  none.byte_count = 1000;
  vesk_pcm_fade_in(&none, 5);
  vesk_pcm_fade_out(&none, 5);
  vesk_pcm_buffer zero_ms = constant(bytes, 1000, 500, 1);
  vesk_pcm_fade_in(&zero_ms, 0);
  EXPECT_EQ(sample(bytes, 0), 500);
  // A hostile rate cannot overflow the ramp's length into a small positive number.
  vesk_pcm_buffer huge_rate = constant(bytes, 1000, 500, 1);
  huge_rate.sample_rate = 0x7fffffff;
  vesk_pcm_fade_in(&huge_rate, 5);
  EXPECT_EQ(sample(bytes, 0), 500);
}

}  // namespace
