// Feeds arbitrary bytes to the automap as "map" payloads: no read past the payload, the
// grid only ever holds what one payload can put there, and every queued map decodes.
#include <cstdlib>
#include <cstring>

#include "display/automap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vesk_automap map(5);
  static bool ready = false;
  if (!ready) {
    map.phase = [] { return connection_phase::playing; };
    map.roll = [](int) { return 2; };
    ready = true;
  }
  // An exact-size copy without a NUL, so the sanitizer catches any read past the end.
  char* text = static_cast<char*>(malloc(size ? size : 1));
  memcpy(text, data, size);
  map.reset();
  map.display_socket_data(text, static_cast<int>(size));
  if (map.ring < 0 || map.ring > 9) abort();
  for (int x = 0; x < vesk_automap::grid; ++x)
    for (int y = 0; y < vesk_automap::grid; ++y)
      if ((x % 2 == 0 || y % 2 == 0) && (map.cells[x][y][0] || map.cells[x][y][2])) abort();
  // The same bytes queued behind a slide, then replayed by the ticks.
  map.handle_socket_data(text, static_cast<int>(size));
  for (int i = 0; i < 200 && map.tick(); ++i) {
  }
  free(text);
  return 0;
}
