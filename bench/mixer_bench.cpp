// One buffer of the output stream (1024 frames) filled by the stream callback from the
// mixer, with a number of long stereo PCM sources playing: the work the audio thread does
// every 23 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/audio_output.h"
#include "sound/mixer.h"

namespace {

void BM_StreamBuffer(benchmark::State& state) {
  audio_sound_enabled = 1;
  // Long enough that no source runs out while measured: a minute of stereo samples.
  std::vector<unsigned char> pcm(44100 * 60 * 4, 0x11);
  const int sources = int(state.range(0));
  std::vector<int16_t> buffer(2 * 1024);
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Fresh sources whenever the played ones near their end.
    if (frames % (44100 * 50) < 1024) {
      audio_sound_enabled = 0;
      vesk_mixer::reap_sources();
      audio_sound_enabled = 1;
      for (int i = 0; i < sources; ++i) {
        new vesk_pcm_stereo_source(pcm.data(), int64_t(pcm.size()), nullptr);
      }
    }
    state.ResumeTiming();
    audio_stream_callback(nullptr, buffer.data(), 1024, nullptr, 0, nullptr);
    benchmark::DoNotOptimize(buffer.data());
    frames += 1024;
  }
  state.SetItemsProcessed(state.iterations() * 1024);
  audio_sound_enabled = 0;
  vesk_mixer::reap_sources();
}
BENCHMARK(BM_StreamBuffer)->Arg(0)->Arg(1)->Arg(4)->Arg(16);

}  // namespace

BENCHMARK_MAIN();
