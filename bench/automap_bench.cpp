// The automap's costs: a full redraw of the map bitmap (all five layers over a grid full
// of rooms, walls, doors, diagonals and paths) and one 20 ms animation step of a slide
// (the tick and the panel's picture, compass shown), at the largest menu cell size (13)
// and the largest cell size the map allows.
#include <benchmark/benchmark.h>

#include <string>

#include "display/automap.h"

namespace {

std::string full_payload() {
  std::string text = "B";
  auto add = [&](int lines, int count, auto pick) {
    for (int k = 0; k < lines; ++k) {
      for (int i = 0; i < count; ++i) text += pick(k, i);
      text += '\n';
    }
  };
  add(12, 11, [](int k, int i) { return char('@' + (k + i) % 5); });
  add(11, 12, [](int k, int i) { return char('@' + (k * 3 + i) % 5); });
  add(12, 12, [](int k, int i) { return char('@' + (k + 2 * i) % 5); });
  add(12, 12, [](int k, int i) { return char('@' + (2 * k + i) % 5); });
  add(11, 44, [](int k, int i) {
    const int field = i % 4, room = i / 4;
    if (field == 0) return char('@' + 1 + (k * 11 + room) % 34);
    if (field == 1) return char('@' + (k + room) % 32);
    if (field == 2) return char('@' + 1 + (k * 7 + room) % 60);
    return '@';
  });
  return text;
}

vesk_automap& playing_map(vesk_automap& map) {
  map.phase = [] { return connection_phase::playing; };
  map.roll = [](int) { return 2; };
  return map;
}

void BM_automap_full_render(benchmark::State& state) {
  vesk_automap map(static_cast<int>(state.range(0)));
  playing_map(map);
  const std::string text = full_payload();
  map.display_socket_data(text.c_str(), static_cast<int>(text.size()));
  for (auto _ : state) {
    map.rebuild_map();
    benchmark::DoNotOptimize(map.map_bitmap->pixels());
  }
}
BENCHMARK(BM_automap_full_render)->Arg(13)->Arg(vesk_automap::max_cell_size)
    ->Unit(benchmark::kMicrosecond);

void BM_automap_animation_step(benchmark::State& state) {
  vesk_automap map(static_cast<int>(state.range(0)));
  playing_map(map);
  const std::string text = full_payload();
  map.display_socket_data(text.c_str(), static_cast<int>(text.size()));
  map.compass_shown = 1;
  vesk_bitmap panel(map.frame_size, map.frame_size);
  for (auto _ : state) {
    map.slide_x = -2 * map.cell_size;  // always mid-slide
    map.tick();
    map.draw(panel, nullptr);
    benchmark::DoNotOptimize(panel.pixels());
  }
}
BENCHMARK(BM_automap_animation_step)->Arg(13)->Arg(vesk_automap::max_cell_size)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
