// The text pane's hot paths: server text through the escape parser into the scrollback,
// a full repaint of a 1920x1080 pane, the repaint after a few new lines in follow mode,
// re-layout after a resize, the memory 100 000 lines take, and a line of zero-width bytes
// that grows by 16 KiB between repaints, as a hostile server's flood arrives tick by tick.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/coloured_lines.h"
#include "display/ansi_display_model.h"
#include "display/bitmap.h"
#include "display/glyph_set.h"
#include "display/textctrl_render.h"

namespace {

constexpr int glyph_width = 9, glyph_height = 18;

void feed(vesk_ansi_display_model& d, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size(); at += 4096) {
    size_t n = std::min<size_t>(4096, bytes.size() - at);
    d.display_socket_data(bytes.data() + at, (int)n);
  }
}

void setup(vesk_ansi_display_model& d, int width, int height) {
  int widths[256] = {};
  for (int c = 32; c <= 126; ++c) widths[c] = glyph_width;
  d.textctrl.set_char_widths(widths, glyph_height);
  d.textctrl.set_size(width, height);
}

void make_glyphs(vesk_glyph_set& set) {
  for (int c = 32; c <= 126; ++c) {
    auto g = std::make_unique<vesk_bitmap>(glyph_width, glyph_height);
    g->Clear({0, 0, 0});
    for (int y = 3; y < 15; ++y)
      for (int x = 1; x < 8; ++x)
        if ((x + y + c) % 3 == 0) g->SetPixel(x, y, 0, 180, 0);
    set.set_glyph(c, std::move(g));
  }
}

void BM_socket_data_lines(benchmark::State& state) {
  const std::string lines = make_lines(10000);
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<vesk_ansi_display_model>();
    setup(*d, 1900, 1060);
    state.ResumeTiming();
    feed(*d, lines);
    benchmark::DoNotOptimize(d->textctrl.get_last_line());
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  state.counters["lines/s"] =
      benchmark::Counter((double)state.iterations() * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_socket_data_lines)->Unit(benchmark::kMillisecond);

void BM_full_repaint_1080p(benchmark::State& state) {
  vesk_ansi_display_model d;
  setup(d, 1920, 1080);
  feed(d, make_lines(2000));
  vesk_glyph_set glyphs;
  make_glyphs(glyphs);
  vesk_bitmap bitmap(1920, 1080);
  vesk_textctrl_renderer renderer;
  for (auto _ : state) {
    renderer.reset_dirty_rows();
    renderer.repaint(d.textctrl, bitmap, glyphs);
  }
}
BENCHMARK(BM_full_repaint_1080p)->Unit(benchmark::kMillisecond);

// k new lines arrive in follow mode, then one repaint.
void BM_follow_repaint_1080p(benchmark::State& state) {
  vesk_ansi_display_model d;
  setup(d, 1920, 1080);
  const std::string lines = make_lines(4000);
  feed(d, lines);
  vesk_glyph_set glyphs;
  make_glyphs(glyphs);
  vesk_bitmap bitmap(1920, 1080);
  vesk_textctrl_renderer renderer;
  renderer.repaint(d.textctrl, bitmap, glyphs);
  const int k = (int)state.range(0);
  size_t at = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < k; ++i) {
      size_t end = lines.find('\n', at) + 1;
      d.display_socket_data(lines.data() + at, (int)(end - at));
      at = end < lines.size() ? end : 0;
    }
    state.ResumeTiming();
    renderer.repaint(d.textctrl, bitmap, glyphs);
  }
  state.counters["rows"] = renderer.rows_drawn();
}
BENCHMARK(BM_follow_repaint_1080p)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);

// MiB of zero-width bytes in one line, 16 KiB between repaints, into a pane with the main
// display's bound; the figure is the whole flood.
void BM_zero_width_line_repaints(benchmark::State& state) {
  const std::string piece(16 << 10, '\x1c');
  const long long pieces = state.range(0) * 64;
  vesk_glyph_set glyphs;
  make_glyphs(glyphs);
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<vesk_ansi_display_model>();
    setup(*d, 1920, 1080);
    vesk_bitmap bitmap(1920, 1080);
    vesk_textctrl_renderer renderer;
    state.ResumeTiming();
    for (long long i = 0; i < pieces; ++i) {
      d->display_socket_data(piece.data(), (int)piece.size());
      renderer.repaint(d->textctrl, bitmap, glyphs);
    }
    benchmark::DoNotOptimize(d->textctrl.kept_bytes());
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  state.counters["MiB/s"] = benchmark::Counter((double)state.iterations() * state.range(0),
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_zero_width_line_repaints)->Arg(8)->Arg(96)->Unit(benchmark::kMillisecond);

void BM_rewrap_100k(benchmark::State& state) {
  vesk_ansi_display_model d;
  setup(d, 1000, 1000);
  feed(d, make_lines(100000));
  int width = 600;
  for (auto _ : state) {
    d.textctrl.set_size(width, 1000);
    width = width == 600 ? 1000 : 600;
  }
  state.counters["lines"] = d.textctrl.get_last_line();
}
BENCHMARK(BM_rewrap_100k)->Unit(benchmark::kMillisecond);

void BM_memory_100k(benchmark::State& state) {
  for (auto _ : state) {
    vesk_ansi_display_model d;
    setup(d, 1000, 1000);
    feed(d, make_lines(100000));
    state.counters["MB"] = (double)d.memory_bytes() / 1e6;
    state.counters["text_MB"] = (double)d.textctrl.memory_bytes() / 1e6;
  }
}
BENCHMARK(BM_memory_100k)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
