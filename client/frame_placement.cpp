#include "client/frame_placement.h"

#include <algorithm>

namespace {

// 64-bit throughout: places read from a file may lie near the ends of int.
long long overlap(long long start, long long length, long long other_start,
                  long long other_length) {
  return std::min(start + length, other_start + other_length) - std::max(start, other_start);
}

// How far a rectangle lies from a screen, along the axis given: 0 when they overlap on it.
long long gap(long long start, long long length, long long other_start, long long other_length) {
  return std::max(0LL, -overlap(start, length, other_start, other_length));
}

// Within [low, high - length], the low end first when the length does not fit.
int clamp_into(int start, int length, int low, int high_length) {
  const long long last = 0LL + low + high_length - length;
  return int(std::max<long long>(low, std::min<long long>(start, last)));
}

}  // namespace

layout_rect keep_frame_on_screen(const layout_rect& frame, const layout_rect& client,
                                 const std::vector<layout_rect>& screens) {
  if (screens.empty()) return frame;
  const long long need_width = std::min(client.width, map_visible_width);
  const long long need_height = std::min(client.height, map_visible_height);
  for (const layout_rect& screen : screens)
    if (overlap(client.x, client.width, screen.x, screen.width) >= need_width &&
        overlap(client.y, client.height, screen.y, screen.height) >= need_height)
      return frame;
  // The screen holding most of the frame, else the nearest.
  const layout_rect* best = &screens.front();
  long long best_area = -1, best_gap = 0;
  for (const layout_rect& screen : screens) {
    const long long across = overlap(frame.x, frame.width, screen.x, screen.width);
    const long long down = overlap(frame.y, frame.height, screen.y, screen.height);
    const long long area = across > 0 && down > 0 ? across * down : 0;
    const long long distance = gap(frame.x, frame.width, screen.x, screen.width) +
                               gap(frame.y, frame.height, screen.y, screen.height);
    if (area > best_area || (area == best_area && area == 0 && distance < best_gap)) {
      best = &screen;
      best_area = area;
      best_gap = distance;
    }
  }
  layout_rect moved = frame;
  moved.x = clamp_into(frame.x, frame.width, best->x, best->width);
  moved.y = clamp_into(frame.y, frame.height, best->y, best->height);
  return moved;
}
