// The first play of a soundpack effect: decoding the largest file the soundpack takes (20 s
// of mono or 10 s of stereo at 44100 Hz, 1764000 decoded bytes) and its two 5 ms fades, the
// work the loader thread does once per effect. Compared with the GUI's 20 ms tick, it says
// why that work is kept off the GUI thread. The files are made by oggenc (default quality)
// from a sine with light noise and from loud white noise, the hardest case for the decoder.
// The last cases are a 1 s effect followed, up to the 16 MiB a downloaded file may hold, by
// zeros, by the four bytes "OggS" over and over, each of which the Ogg layer once took for
// the start of a page and checked over thousands of bytes (36 to 54 s), and by "OggS" and 28
// bytes of 0xFF over and over, each pattern the start of a false page of about 60 KB: any
// tail is read through once, so it costs about the time of reading 16 MiB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sound/ogg_decoder.h"

namespace {

// Encodes samples interleaved samples into an Ogg file below /tmp, followed up to length
// bytes by the tail repeated, or by zeros without one; the path, or "" on failure.
std::string make_file(const char* name, int channels, bool white_noise, size_t samples,
                      long length, const std::string& tail) {
  const std::string base = std::string("/tmp/ogg_decode_bench_") + name;
  FILE* raw = fopen((base + ".raw").c_str(), "wb");
  if (!raw) return "";
  uint32_t noise = 1;
  for (size_t i = 0; i < samples; ++i) {
    noise = noise * 1103515245u + 12345u;
    const int random = int((noise >> 8) & 0xFFFF) - 32768;
    const int16_t s = white_noise
                          ? int16_t(random * 3 / 4)
                          : int16_t(12000 * std::sin(double(i / channels) * 2 * M_PI / 90) +
                                    (random >> 4));
    fputc(s & 0xFF, raw);
    fputc((s >> 8) & 0xFF, raw);
  }
  fclose(raw);
  const std::string command = "oggenc -Q -r -B 16 -C " + std::to_string(channels) +
                              " -R 44100 -o " + base + ".ogg " + base + ".raw";
  const int status = system(command.c_str());
  unlink((base + ".raw").c_str());
  if (status != 0) return "";
  FILE* ogg = fopen((base + ".ogg").c_str(), "ab");
  if (!ogg) return "";
  for (long i = 0, at = ftell(ogg); at < length; ++i, ++at)
    fputc(tail.empty() ? 0 : tail[size_t(i) % tail.size()], ogg);
  return fclose(ogg) == 0 ? base + ".ogg" : "";
}

void first_play(benchmark::State& state, const char* name, int channels, bool white_noise,
                size_t samples = 882000 /* 20 s mono, 10 s stereo */, long length = 0,
                const std::string& tail = "") {
  const std::string path = make_file(name, channels, white_noise, samples, length, tail);
  if (path.empty()) {
    state.SkipWithError("oggenc could not make the file");
    return;
  }
  for (auto _ : state) {
    vesk_pcm_buffer buffer;
    if (vesk_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &buffer) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    vesk_pcm_fade_in(&buffer, 5);
    vesk_pcm_fade_out(&buffer, 5);
    benchmark::DoNotOptimize(buffer.pcm);
    free(buffer.pcm);
  }
  unlink(path.c_str());
}

BENCHMARK_CAPTURE(first_play, mono_20s_tone, "mono_tone", 1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(first_play, stereo_10s_tone, "stereo_tone", 2, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(first_play, mono_20s_white_noise, "mono_noise", 1, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(first_play, stereo_10s_white_noise, "stereo_noise", 2, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(first_play, mono_1s_tone_tail_to_16MiB, "mono_tail", 1, false, 44100,
                  16L * 1024 * 1024)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(first_play, mono_1s_tone_OggS_to_16MiB, "mono_patterns", 1, false, 44100,
                  16L * 1024 * 1024, "OggS")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(first_play, mono_1s_tone_long_false_pages_to_16MiB, "mono_long_pages", 1,
                  false, 44100, 16L * 1024 * 1024, "OggS" + std::string(28, '\xff'))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
