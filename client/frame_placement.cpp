#include "client/frame_placement.h"

#include <algorithm>

layout_rect keep_frame_on_screen(const layout_rect& frame,
                                 const std::vector<layout_rect>& screens) {
  if (screens.empty()) return frame;
  const int need_width = std::min(frame.width, frame_reachable_width);
  const int need_height = std::min(frame.height, frame_reachable_height);
  for (const layout_rect& screen : screens) {
    // 64-bit: positions read from a file may lie near the ends of int.
    const long long left = std::max<long long>(frame.x, screen.x);
    const long long right = std::min<long long>(0LL + frame.x + frame.width, 0LL + screen.x + screen.width);
    const long long top = std::max<long long>(frame.y, screen.y);
    const long long bottom =
        std::min<long long>(0LL + frame.y + frame.height, 0LL + screen.y + screen.height);
    if (right - left >= need_width && bottom - top >= need_height) return frame;
  }
  const layout_rect& screen = screens.front();
  layout_rect moved = frame;
  moved.x = std::max(screen.x, std::min(frame.x, screen.x + screen.width - frame.width));
  moved.y = std::max(screen.y, std::min(frame.y, screen.y + screen.height - frame.height));
  return moved;
}
