/*
 * Decodes map payloads into a grid of per-cell values, draws them into an off-screen bitmap, and
 * shows that bitmap sliding into place in a square panel with a clickable compass. Payloads arrive
 * through the "map" tag at handle_socket_data, which decodes at once when nothing moves and
 * otherwise queues them. display_socket_data fills the cells and calls rebuild_map, which redraws
 * every layer in a fixed order. tick must be called repeatedly: it shrinks the slide offsets,
 * steps the ring animation and, once all motion stops, pops one queued payload, with catch_up
 * speeding things up while maps pile up. draw and mouse read the same cells, slide and hover
 * state.
 */
#include "display/automap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/glyph_set.h"
#include "display/tag_router.h"
#include "foundation/direction_angle.h"
#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/text.h"

namespace {

// Exclusive bound for every cell coordinate: rooms sit at odd x and odd y, edges where one
// coordinate is odd, and corners where both are even.
constexpr int g = vesk_automap::grid;

// The decorations' own generator, reseeded per room and per path, so a map draws the same
// pixels whatever else used a generator in between. Fifteen-bit results.
struct map_rand {
  uint32_t state;
  explicit map_rand(uint32_t seed) : state(seed) {}
  // Linear congruential step that returns bits 16 to 30 of the updated state, so a given seed
  // always yields the same sequence.
  int next() {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 32767);
  }
};

const vesk_color door_green{0, 128, 0};
const vesk_color door_red{192, 0, 0};
const vesk_color path_dark{92, 51, 23};
const vesk_color path_light{131, 90, 34};

struct sector_entry {
  vesk_color base, dark, light;  // dark and light 0,0,0: derived from the base
};

// Indexed by sector number minus one. Only sectors 19, 24 and 25 give their own dark and light;
// sector 23 is black, so its derived shades are black too.
const sector_entry sector_table[34] = {
    {{96, 96, 96}, {}, {}},       {{128, 90, 34}, {}, {}},      {{0, 255, 0}, {}, {}},
    {{0, 192, 0}, {}, {}},        {{0, 128, 0}, {}, {}},        {{0, 64, 0}, {}, {}},
    {{64, 96, 128}, {}, {}},      {{96, 160, 96}, {}, {}},      {{240, 240, 32}, {}, {}},
    {{192, 192, 192}, {}, {}},    {{128, 128, 128}, {}, {}},    {{240, 240, 64}, {}, {}},
    {{128, 80, 128}, {}, {}},     {{240, 240, 96}, {}, {}},     {{64, 144, 64}, {}, {}},
    {{240, 240, 128}, {}, {}},    {{32, 192, 64}, {}, {}},      {{0, 0, 128}, {}, {}},
    {{0, 240, 240}, {0, 192, 240}, {128, 255, 255}},            {{0, 32, 208}, {}, {}},
    {{0, 0, 96}, {}, {}},         {{48, 48, 48}, {}, {}},       {{0, 0, 0}, {}, {}},
    {{216, 216, 216}, {192, 255, 255}, {216, 255, 255}},        {{255, 32, 0}, {224, 0, 0}, {255, 160, 0}},
    {{128, 96, 96}, {}, {}},      {{64, 64, 64}, {}, {}},       {{144, 112, 64}, {}, {}},
    {{32, 160, 96}, {}, {}},      {{240, 240, 160}, {}, {}},    {{255, 255, 255}, {}, {}},
    {{0, 16, 160}, {}, {}},       {{128, 128, 128}, {}, {}},    {{0, 96, 0}, {}, {}},
};

// Brightens by a fifth. 213 gives 255 by integer division, while 214 would give 256, so anything
// above 213 is capped.
int lighter(int v) { return v > 213 ? 255 : v * 12 / 10; }

// Sideways offset of a path for its wiggle state.
int path_offset(int s) { return s <= 1 ? 0 : (s <= 4 ? 1 : 2); }

const char* const section_names[5] = {"1", "2", "2a", "2b", "3"};

struct compass_arrow {
  int angle, hover, exit_bit;
  const char* label;
  bool diagonal;
};

// Slide offsets in cells for the slide letters "A" to "H".
const int slide_cells[8][2] = {{0, 2}, {-2, 0}, {0, -2}, {2, 0},
                               {-2, 2}, {-2, -2}, {2, -2}, {2, 2}};
// Bump offsets in units of d for the walkfail digits 0 to 7.
const int bump_units[8][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0},
                              {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};

// Moves v by step toward zero without crossing it: 7 with step 3 gives 4, while 2 or -2 with step
// 3 give 0.
int towards_zero(int v, int step) {
  if (v > 0) return std::max(0, v - step);
  if (v < 0) return std::min(0, v + step);
  return 0;
}

}  // namespace

const char* automap_direction_word(int n) {
  static const char* const words[10] = {"east", "southeast", "south", "southwest", "west",
                                        "northwest", "north", "northeast", "down", "up"};
  // Directions run 1 to 10, east and then clockwise to northeast, then down (9) and up (10). 0,
  // the map center, and any other number give null.
  return n >= 1 && n <= 10 ? words[n - 1] : nullptr;
}

// Clamps the size but, unlike set_cell_size, does not force it odd; the bitmap starts black, since
// no layer is drawn before a rebuild.
vesk_automap::vesk_automap(int configured_cell_size)
    : roll(vesk_random_roll),
      cell_size(std::min(std::max(configured_cell_size, min_cell_size), max_cell_size)) {
  update_sizes();
}

// Out-of-range coordinates or index read as 0, which the drawing code relies on at the border,
// e.g. value(x, y - 1, 4) at y = 0 in draw_walls.
int32_t vesk_automap::value(int x, int y, int i) const {
  if (x < 0 || y < 0 || x >= g || y >= g || i < 0 || i > 4) return 0;
  return cells[x][y][i];
}

// Absent rooms are black, so gradients and blends toward a missing neighbor fade to black.
vesk_color vesk_automap::room_color(int x, int y) const {
  if (!room_present(x, y)) return vesk_color_black;
  return sector_color(value(x, y, 0)).base;
}

// Sector 2, base {128, 90, 34}, has no own shades, so dark becomes 85% per channel, {108, 76, 28},
// and light becomes lighter() per channel, {153, 108, 40}. Unknown sectors get a fixed gray
// triple.
vesk_sector_colors vesk_automap::sector_color(int sector) {
  if (sector < 1 || sector > 34) return {{54, 54, 54}, {64, 64, 64}, {76, 76, 76}};
  const sector_entry& e = sector_table[sector - 1];
  vesk_sector_colors out;
  out.base = e.base;
  out.dark = e.dark;
  if (out.dark == vesk_color_black)
    out.dark = {e.base.red * 85 / 100, e.base.green * 85 / 100, e.base.blue * 85 / 100};
  out.light = e.light;
  if (out.light == vesk_color_black)
    out.light = {lighter(e.base.red), lighter(e.base.green), lighter(e.base.blue)};
  return out;
}

// ---- sizes ----------------------------------------------------------------------------

void vesk_automap::update_sizes() {
  // The panel shows 18 cells plus a three-pixel margin, while the bitmap holds all 23 cells plus
  // one pixel, so draw can slide it under the panel. The new bitmap has lost the old pixels, so
  // size changes must rebuild.
  frame_size = cell_size * 18 + 3;
  map_size = cell_size * 23;
  map_bitmap = std::make_unique<vesk_bitmap>(map_size + 1, map_size + 1);
  map_bitmap->Clear(vesk_color_black);
}

void vesk_automap::set_cell_size(int n) {
  // The OR makes the size odd (10 becomes 11, 11 stays), and zoom steps of two keep it odd.
  cell_size = std::min(std::max(n, min_cell_size), max_cell_size) | 1;
  update_sizes();
  rebuild_map();
}

void vesk_automap::zoom_in() { set_cell_size(cell_size + 2); }
void vesk_automap::zoom_out() { set_cell_size(std::max(cell_size - 2, min_cell_size)); }

// catch_up is zeroed after rebuild_map, which leaves animating set, so the next tick simply ends
// the animation.
void vesk_automap::reset() {
  slide_x = slide_y = ring = 0;
  std::fill(&cells[0][0][0], &cells[0][0][0] + g * g * 5, 0);
  pending.clear();
  pending_bytes = 0;
  rebuild_map();
  catch_up = 0;
}

// ---- payloads -------------------------------------------------------------------------

void vesk_automap::handle_socket_data(const char* text, int length) {
  // While anything moves or waits the payload queues behind it, so maps keep their order
  // and a tick decodes at most one.
  if (slide_x || slide_y || ring || animating || !pending.empty())
    queue_socket_data(text, length);
  else
    display_socket_data(text, length);
}

// Oversized payloads are cut to max_pending_payload, and the oldest are dropped while the total
// exceeds max_pending_bytes. The newest one always stays, even if it alone passes the limit. Null
// text queues as an empty payload.
void vesk_automap::queue_socket_data(const char* text, int length) {
  if (!text || length < 0) length = 0;
  if (length > max_pending_payload) {
    vesk_log_at_level(2, "queue_socket_data() - automap too big, got len %d.\n", length);
    length = max_pending_payload;
  }
  pending.emplace_back(text ? text : "", static_cast<size_t>(length));
  pending_bytes += static_cast<size_t>(length);
  while (pending_bytes > max_pending_bytes && pending.size() > 1) {
    pending_bytes -= pending.front().size();
    pending.pop_front();
    vesk_log_at_level(1, "queue_socket_data() - automap queue full, dropped the oldest map.\n");
  }
  // tick then runs and decodes the front payload once nothing moves.
  animating = 1;
}

void vesk_automap::display_socket_data(const char* text, int length) {
  if (!text || length < 0) length = 0;
  slide_x = slide_y = ring = 0;
  // Zeroing is required: the corner sections OR their bits in, and whatever the payload omits must
  // read as empty.
  std::fill(&cells[0][0][0], &cells[0][0][0] + g * g * 5, 0);

  // The first byte picks the slide; section data starts at byte 1.
  const char slide_letter = length > 0 ? text[0] : 0;
  int p = 1;
  // Sections: line count, cells per line, and how a character at (k, i) is stored.
  const int line_counts[5] = {12, 11, 12, 12, 11};
  const int char_counts[5] = {11, 12, 12, 12, 44};
  // A payload of one byte or less decodes nothing and leaves ended set, so no ring starts.
  bool ended = length <= 1;
  // Section 0 fills edges at odd x, even y; section 1 fills edges at even x, odd y; sections 2 and
  // 3 fill bits 0 to 5 and 16 to 21 of the corners; section 4 fills four values per room, one
  // character each.
  for (int section = 0; section < 5 && !ended; ++section) {
    for (int k = 0; k < line_counts[section]; ++k) {
      if (p >= length) {
        ended = true;
        break;
      }
      for (int i = 0; p < length && text[p] != '\n'; ++i, ++p) {
        // Bytes are read as signed, so bytes above 127 give negative values after subtracting 64.
        const int ch = static_cast<signed char>(text[p]);
        // Characters beyond the section's width are logged and the rest of the line is skipped.
        if (i >= char_counts[section]) {
          if (vesk_debug_level >= 2)
            vesk_log_at_level(2,
                              "Error in vesk_automap_renderer::display_socket_data() - bogus "
                              "char '%d' found in section %s.\n",
                              ch, section_names[section]);
          break;
        }
        switch (section) {
          case 0: cells[2 * i + 1][2 * k][4] = ch - 64; break;
          case 1: cells[2 * i][2 * k + 1][4] = ch - 64; break;
          case 2: cells[2 * i][2 * k][4] |= ch & 63; break;
          case 3: cells[2 * i][2 * k][4] |= (ch & 63) << 16; break;
          // Four consecutive characters belong to one room: on line k = 2, i = 5 stores value
          // index 1 of room (3, 5).
          default: cells[2 * (i / 4) + 1][2 * k + 1][i % 4] = ch - 64; break;
        }
      }
      while (p < length && text[p] != '\n') ++p;
      while (p < length && text[p] == '\n') ++p;
    }
  }
  ring_mode = 0;
  ring = 0;
  // An optional byte after the fifth section chooses the ring. 'A' (mode 1) starts a ring at 1
  // that grows, 'B' (mode 2) starts one at 9 that shrinks, and any other byte leaves ring at 0.
  if (!ended && p < length) {
    ring_mode = static_cast<signed char>(text[p]) - 64;
    if (ring_mode == 1) ring = 1;
    if (ring_mode == 2) ring = 9;
  }
  rebuild_map();
  // Set after the rebuild, so the new picture starts displaced and tick walks it back into place;
  // 'A' gives slide_y = 2 * cell_size.
  if (slide_letter >= 'A' && slide_letter <= 'H') {
    slide_x = slide_cells[slide_letter - 'A'][0] * cell_size;
    slide_y = slide_cells[slide_letter - 'A'][1] * cell_size;
  }
}

bool vesk_automap::walk_fail(const char* text) {
  // Refused while a slide or ring runs, so a bump never disturbs a map change. The text must parse
  // to a digit from 0 to 7.
  if (!text || slide_x || slide_y || ring) return false;
  int digit = -1;
  if (!text_to_int(text, &digit) || digit < 0 || digit > 7) return false;
  // The bump is two thirds of a cell: with cell_size 9, d is 6, and digit 1 sets slide_x to 6,
  // which tick returns to 0.
  const int d = 2 * cell_size / 3;
  slide_x = bump_units[digit][0] * d;
  slide_y = bump_units[digit][1] * d;
  animating = 1;
  return true;
}

bool vesk_automap::tick() {
  if (!animating) return false;
  // The step is about a third of a cell plus a random term from roll(3), plus catch_up while maps
  // back up. It is never below 1, so every slide finishes.
  const int step = std::max(1, catch_up + (roll(3) + cell_size - 1) / 3);
  slide_x = towards_zero(slide_x, step);
  slide_y = towards_zero(slide_y, step);
  if (ring) {
    // A ring moves at least one square per tick. Mode 1 ends (ring 0) once the ring passes 9; mode
    // 2 ends at 0.
    const int ring_step = catch_up > 0 ? catch_up : 1;
    if (ring_mode == 1) {
      ring += ring_step;
      if (ring > 9) ring = 0;
    } else if (ring_mode == 2) {
      ring -= ring_step;
      if (ring < 0) ring = 0;
    }
  }
  // Only when everything is still does the next queued payload decode, one per tick.
  if (!slide_x && !slide_y && !ring) {
    if (!pending.empty()) {
      const std::string next = std::move(pending.front());
      pending.pop_front();
      pending_bytes -= next.size();
      display_socket_data(next.c_str(), static_cast<int>(next.size()));
      // catch_up rises while two or more payloads remain after the pop and falls, but not below 1,
      // when one remains. With none left it holds until the idle tick below lowers it.
      if (pending.size() == 1) {
        if (catch_up > 1) --catch_up;
      } else if (pending.size() >= 2) {
        ++catch_up;
      }
    } else {
      // Idle: catch_up decays by one and the animation stops, so later calls return false until
      // new data sets animating.
      if (catch_up > 0) --catch_up;
      animating = 0;
    }
  }
  return true;
}

// ---- the map layers ----------------------------------------------------------------------

void vesk_automap::rebuild_map() {
  // Layers paint over each other in this order, so edge walls and doors end up on top of paths,
  // and paths on top of room fills.
  map_bitmap->Clear(vesk_color_black);
  animating = 0;
  if (playing()) {
    draw_rooms();
    draw_walls();
    draw_paths();
    draw_markers();
    draw_edge_marks();
  }
  // Leaving animating set means every rebuild is followed by at least one tick.
  animating = 1;
}

void vesk_automap::draw_rooms() {
  vesk_bitmap& b = *map_bitmap;
  const int c = cell_size, h = c / 2;
  // M(n) is the middle pixel of row or column n: with c = 9, M(1) is 14, the middle of the room
  // square spanning pixels 6 to 23.
  auto M = [&](int n) { return c * n + h + 1; };
  // Each room is a 2c-pixel square around its center, reaching into its surrounding edge and
  // corner cells.
  for (int x = 1; x < g; x += 2)
    for (int y = 1; y < g; y += 2)
      if (room_present(x, y))
        b.DrawFilledRectangle(c * x - h + 1, c * y - h + 1, c * x - h + 2 * c, c * y - h + 2 * c,
                              room_color(x, y));
  // Three-pixel strips on even rows blend from the room above to the room below; even columns
  // below do the same left to right.
  for (int y = 2; y <= 20; y += 2)
    for (int x = 1; x < g; x += 2)
      if (room_present(x, y - 1) || room_present(x, y + 1))
        b.DrawYGradientRectangle(M(x) - c + 2, M(y) - 1, M(x) + c - 2, M(y) + 1,
                                 room_color(x, y - 1), room_color(x, y + 1));
  for (int x = 2; x <= 20; x += 2)
    for (int y = 1; y < g; y += 2)
      if (room_present(x - 1, y) || room_present(x + 1, y))
        b.DrawXGradientRectangle(M(x) - 1, M(y) - c + 2, M(x) + 1, M(y) + c - 2,
                                 room_color(x - 1, y), room_color(x + 1, y));
  // A 3 by 3 patch at each corner blends the four diagonal rooms, skipped when all four are
  // absent.
  for (int x = 2; x <= 20; x += 2) {
    for (int y = 2; y <= 20; y += 2) {
      if (!room_present(x - 1, y - 1) && !room_present(x + 1, y - 1) &&
          !room_present(x - 1, y + 1) && !room_present(x + 1, y + 1))
        continue;
      const vesk_color nw = room_color(x - 1, y - 1), ne = room_color(x + 1, y - 1);
      const vesk_color sw = room_color(x - 1, y + 1), se = room_color(x + 1, y + 1);
      // A bilinear blend in quarter steps, each step truncated first: with nw 0, sw 100 and r = 0,
      // left is 25. Columns then step from left toward right the same way.
      auto blend = [](int a_nw, int a_ne, int a_sw, int a_se, int k, int r) {
        const int left = a_nw + (r + 1) * ((a_sw - a_nw) / 4);
        const int right = a_ne + (r + 1) * ((a_se - a_ne) / 4);
        return left + (k + 1) * ((right - left) / 4);
      };
      for (int r = 0; r <= 2; ++r)
        for (int k = 0; k <= 2; ++k)
          b.SetPixel(c * x + h + k, c * y + h + r, blend(nw.red, ne.red, sw.red, se.red, k, r),
                     blend(nw.green, ne.green, sw.green, se.green, k, r),
                     blend(nw.blue, ne.blue, sw.blue, se.blue, k, r));
    }
  }
  // Speckles: span * span / 32 pixels per color inside the square, light first, then dark. With c
  // = 9, span is 15 and each pass sets 7 pixels. Seeding from room value 2 repeats the pattern on
  // every rebuild.
  const int span = 2 * c - 3;
  const int n = span * span / 32;
  for (int x = 1; x < g; x += 2) {
    for (int y = 1; y < g; y += 2) {
      if (!room_present(x, y)) continue;
      const vesk_sector_colors colors = sector_color(value(x, y, 0));
      map_rand rng(static_cast<uint32_t>(value(x, y, 2)));
      for (int pass = 0; pass < 2; ++pass) {
        const vesk_color& color = pass == 0 ? colors.light : colors.dark;
        for (int i = 0; i < n; ++i) {
          const int px = c * x - h + 2 + (span * (rng.next() & 32767)) / 32768;
          const int py = c * y - h + 2 + (span * (rng.next() & 32767)) / 32768;
          b.SetPixel(px, py, color);
        }
      }
    }
  }
}

void vesk_automap::draw_walls() {
  vesk_bitmap& b = *map_bitmap;
  const vesk_color& white = vesk_color_white;
  const int c = cell_size, h = c / 2, q = c / 4;
  // At each even corner, X and Y give the center pixel, T and L the top and left of its cell, and
  // R and B reach half a cell past the center.
  for (int x = 0; x < g; x += 2) {
    for (int y = 0; y < g; y += 2) {
      const int X = c * x + h, Y = c * y + h, T = c * y + 1, L = c * x + 1;
      const int R = X + 1 + h, B = Y + 1 + h;
      const bool NW = room_present(x - 1, y - 1), NE = room_present(x + 1, y - 1);
      const bool SW = room_present(x - 1, y + 1), SE = room_present(x + 1, y + 1);
      // Any nonzero edge value counts as closed on that side.
      const int N = value(x, y - 1, 4), E = value(x + 1, y, 4);
      const int S = value(x, y + 1, 4), W = value(x - 1, y, 4);
      // The low field governs the NW-SE diagonal and the high field the NE-SW one; a value of 4
      // suppresses that diagonal.
      const int first = value(x, y, 4) & 63, second = (value(x, y, 4) >> 16) & 63;
      const vesk_color nw = room_color(x - 1, y - 1), ne = room_color(x + 1, y - 1);
      const vesk_color sw = room_color(x - 1, y + 1), se = room_color(x + 1, y + 1);
      bool passage = false;
      if (first != 4 && (NW || SE)) {
        passage = true;
        // A side room is cut off by a white diagonal and a triangle shaded from nw to se when it
        // is absent or both of its edges beside the corner are closed.
        const bool block_a = !NE || (N && E), block_b = !SW || (S && W);
        if (block_a) {
          b.DrawLine(X + 1, T, R, Y + 1, white);
          b.DrawLine(X + 2, T, R, Y, white);
          b.DrawLine(X + 3, T, R, Y - 1, white);
          b.DrawLine(X + 3, T - 1, R + 1, Y - 1, white);
          for (int yy = T; yy <= Y; ++yy) b.DrawGradientLine(X, yy, R - (yy - T), Y + 2, nw, se);
        }
        if (block_b) {
          b.DrawLine(L, Y + 1, X + 1, B, white);
          b.DrawLine(L, Y + 2, X, B, white);
          b.DrawLine(L, Y + 3, X - 1, B, white);
          b.DrawLine(L - 1, Y + 3, X - 1, B + 1, white);
          for (int xx = L; xx <= X; ++xx) b.DrawGradientLine(xx, Y, X + 2, B - (xx - L), nw, se);
        }
        // A door is drawn only when both sides are cut off: green for 2, red for 3.
        if (block_a && block_b && (first == 2 || first == 3)) {
          const vesk_color& door = first == 2 ? door_green : door_red;
          b.DrawLine(X + q, Y - q + 2, X - q + 2, Y + q, door);
          b.DrawLine(X + q + 1, Y - q + 2, X - q + 2, Y + q + 1, door);
        }
      }
      if (second != 4 && (NE || SW)) {
        passage = true;
        const bool block_c = !NW || (N && W), block_d = !SE || (S && E);
        if (block_c) {
          b.DrawLine(L, Y + 1, X + 1, T, white);
          b.DrawLine(L, Y, X, T, white);
          b.DrawLine(L, Y - 1, X - 1, T, white);
          b.DrawLine(L - 1, Y - 1, X - 1, T - 1, white);
          for (int xx = L; xx <= X; ++xx) b.DrawGradientLine(xx, Y + 2, X + 2, T - L + xx, sw, ne);
        }
        if (block_d) {
          b.DrawLine(X + 1, B, R, Y + 1, white);
          b.DrawLine(X + 2, B, R, Y + 2, white);
          b.DrawLine(X + 3, B, R, Y + 3, white);
          b.DrawLine(X + 3, B + 1, R + 1, Y + 3, white);
          for (int xx = R; xx >= X + 2; --xx) b.DrawGradientLine(X, B - R + xx, xx, Y, sw, ne);
        }
        if (block_c && block_d && (second == 2 || second == 3)) {
          const vesk_color& door = second == 2 ? door_green : door_red;
          b.DrawLine(X - q + 2, Y - q + 2, X + q, Y + q, door);
          b.DrawLine(X - q + 2, Y - q + 1, X + q + 1, Y + q, door);
        }
      }
      // Straight stubs appear only at corners with no diagonal, and the x and y limits keep them
      // from pointing past the outer border.
      if (passage) continue;
      if (N && y > 0) {
        b.DrawLine(X, T, X, Y + 1, white);
        b.DrawLine(X + 1, T - 1, X + 1, Y + 2, white);
        b.DrawLine(X + 2, T, X + 2, Y + 1, white);
      }
      if (S && y < 22) {
        b.DrawLine(X, Y + 1, X, B, white);
        b.DrawLine(X + 1, Y, X + 1, B + 1, white);
        b.DrawLine(X + 2, Y + 1, X + 2, B, white);
      }
      if (W && x > 0) {
        b.DrawLine(L, Y, X + 1, Y, white);
        b.DrawLine(L - 1, Y + 1, X + 2, Y + 1, white);
        b.DrawLine(L, Y + 2, X + 1, Y + 2, white);
      }
      if (E && x < 22) {
        b.DrawLine(X + 1, Y, R, Y, white);
        b.DrawLine(X, Y + 1, R + 1, Y + 1, white);
        b.DrawLine(X + 1, Y + 2, R, Y + 2, white);
      }
    }
  }
}

// A random walk of the wiggle state within 0 to 6. Four of the 16 roll values step down and four
// step up (from 3, down gives 2 and up gives 4), and the rest keep the state. state advances so
// successive calls continue one sequence.
int vesk_automap::vary_path_offset(int s, uint32_t& state) {
  map_rand rng(state);
  const int r = rng.next() & 15;
  state = rng.state;
  if (r <= 3 && s > 0) {
    static const int down[7] = {0, 0, 0, 2, 3, 3, 5};
    return down[s];
  }
  if (r >= 12 && s <= 5) {
    static const int up[6] = {1, 3, 3, 4, 6, 6};
    return up[s];
  }
  return s;
}

void vesk_automap::draw_paths() {
  vesk_bitmap& b = *map_bitmap;
  const int c = cell_size, h = c / 2;
  auto M = [&](int n) { return c * n + h + 1; };
  auto flags = [&](int x, int y) { return value(x, y, 1); };
  // Kind of path between two rooms across an edge or diagonal value: 0 none, 1 trail, 2 road.
  auto path_kind = [&](int x1, int y1, int x2, int y2, int edge) {
    // A missing room or a wall value of 4 stops a path.
    if (!room_present(x1, y1) || !room_present(x2, y2) || edge == 4) return 0;
    // Both rooms need flag value 2 or 4 (mask 6); the path is a road only when both have 2.
    if (!(flags(x1, y1) & 6) || !(flags(x2, y2) & 6)) return 0;
    return (flags(x1, y1) & 2) && (flags(x2, y2) & 2) ? 2 : 1;
  };
  // A straight path along one axis; set(a, s) sets the pixel at position a along the path
  // and s across it.
  auto straight = [&](int kind, uint32_t seed, int along0, int across, bool extra_start,
                      auto set) {
    uint32_t state = seed;
    int s = 3;
    // The path runs from one room center to the other, one cell either side of the edge.
    const int a0 = along0 - c, a1 = along0 + c;
    // Roads are three pixels wide, light on both sides of a dark middle, and wiggle all along. The
    // end is set back on the center line so it meets the room.
    if (kind == 2) {
      if (extra_start) set(a0 - 1, across, path_dark);
      for (int p = a0; p < a1; ++p) {
        const int w = across + 1 - path_offset(s);
        set(p, w - 1, path_light);
        set(p, w + 1, path_light);
        set(p, w, path_dark);
        s = vary_path_offset(s, state);
      }
      set(a1, across - 1, path_light);
      set(a1, across + 1, path_light);
      set(a1, across, path_dark);
      set(a1 + 1, across, path_dark);
    } else {
      for (int p = a0; p < a1; ++p) {
        // Trails are one pixel wide and wiggle only away from their ends. A pixel is left out when
        // bits 4 to 7 of its roll are all zero, which breaks the line up.
        const int w = (a0 + 1 < p && p < a1 - 2) ? across + 1 - path_offset(s) : across;
        map_rand rng(state);
        const int r = rng.next();
        state = rng.state;
        if (r & 240) set(p, w, path_dark);
        s = vary_path_offset(s, state);
      }
    }
  };
  // Horizontal links XOR both rooms' value 2, so each link draws the same pixels on every rebuild.
  for (int x = 2; x <= 20; x += 2)
    for (int y = 1; y < g; y += 2)
      if (int kind = path_kind(x - 1, y, x + 1, y, value(x, y, 4)))
        straight(kind, uint32_t(value(x + 1, y, 2)) ^ uint32_t(value(x - 1, y, 2)), M(x), M(y),
                 true, [&](int a, int s, const vesk_color& col) { b.SetPixel(a, s, col); });
  // Vertical links swap the coordinates in set and double one room's seed before mixing.
  for (int x = 1; x < g; x += 2)
    for (int y = 2; y <= 20; y += 2)
      if (int kind = path_kind(x, y - 1, x, y + 1, value(x, y, 4)))
        straight(kind, uint32_t(value(x, y + 1, 2)) ^ (uint32_t(value(x, y - 1, 2)) * 2u), M(y),
                 M(x), false, [&](int a, int s, const vesk_color& col) { b.SetPixel(s, a, col); });
  for (int x = 2; x <= 20; x += 2) {
    for (int y = 2; y <= 20; y += 2) {
      const int cx = M(x), cy = M(y);
      const int32_t corner = value(x, y, 4);
      // Both diagonals of a corner start from the same seed.
      const uint32_t seed =
          uint32_t(value(x - 1, y + 1, 2)) ^ (uint32_t(value(x + 1, y - 1, 2)) * 2u);
      // dir -1: north-east to south-west; +1: north-west to south-east.
      for (int dir : {-1, 1}) {
        const int kind = dir < 0 ? path_kind(x + 1, y - 1, x - 1, y + 1, corner & 63)
                                 : path_kind(x - 1, y - 1, x + 1, y + 1, (corner >> 16) & 63);
        if (!kind) continue;
        map_rand rng(seed);
        if (kind == 2) {
          // Roads add two light lines, one pixel to each side of the diagonal, under the dark
          // staircase.
          b.DrawLine(cx + dir * (c + 1), cy + c, cx - dir * c, cy - c - 1, path_light);
          b.DrawLine(cx + dir * c, cy + c + 1, cx - dir * (c + 1), cy - c, path_light);
        }
        // Starting at the south end, the staircase moves one pixel up and one across per step for
        // 2c steps. The parity of each roll adds a pixel beside or above to thicken it, and the
        // far end pixel is set after the loop.
        int px = cx + dir * c, py = cy + c;
        for (int i = 0; i < 2 * c; ++i) {
          const int r = rng.next();
          if (r % 2 == 0)
            b.SetPixel(px - dir, py, path_dark);
          else
            b.SetPixel(px, py - 1, path_dark);
          b.SetPixel(px, py, path_dark);
          px -= dir;
          --py;
        }
        b.SetPixel(cx - dir * c, cy - c, path_dark);
      }
    }
  }
}

void vesk_automap::draw_markers() {
  vesk_bitmap& b = *map_bitmap;
  const vesk_color& black = vesk_color_black;
  const int c = cell_size, h = c / 2, e = c - 2, t = c / 3;
  for (int x = 1; x < g; x += 2) {
    for (int y = 1; y < g; y += 2) {
      if (!room_present(x, y)) continue;
      const int X1 = c * x + h + 1, Y1 = c * y + h + 1, f = value(x, y, 1);
      // Flag 1 draws an eight-pointed star of radius c - 2 and skips the up and down marks. Eight
      // 135-degree steps visit each point once and return to the start, since 8 * 135 = 1080.
      if (f & 1) {
        auto point = [&](int k, int* px, int* py) {
          const double a = 135.0 * k * 3.1415926536 / 180.0;
          *px = X1 - static_cast<int>(e * std::sin(a));
          *py = Y1 - static_cast<int>(e * std::cos(a));
        };
        for (int k = 0; k < 8; ++k) {
          int ax, ay, bx, by;
          point(k, &ax, &ay);
          point(k + 1, &bx, &by);
          b.DrawLine(ax, ay, bx, by, black);
        }
        continue;
      }
      // The up mark points up from the room's top, the down mark down from its bottom.
      for (int dir : {-1, 1}) {
        // Flag 8 gives the up chevron and 16 the down one, each drawn twice one pixel apart for
        // thickness.
        if (!(f & (dir < 0 ? 8 : 16))) continue;
        const int tip = Y1 + dir * e;
        for (int j = 0; j < 2; ++j) {
          const int yy = tip - dir * j;
          b.DrawLine(X1, yy, X1 - t, yy - dir * t, black);
          b.DrawLine(X1, yy, X1 + t, yy - dir * t, black);
        }
      }
    }
  }
}

void vesk_automap::draw_edge_marks() {
  vesk_bitmap& b = *map_bitmap;
  const vesk_color& white = vesk_color_white;
  const int c = cell_size, h = c / 2;
  // Edges at odd x and even y lie across a cell's width. 2 or 3 draws a one-pixel door, 4 a
  // three-pixel wall, and other values draw nothing.
  for (int x = 1; x < g; x += 2) {
    for (int y = 0; y < g; y += 2) {
      const int v = value(x, y, 4), my = c * y + h;
      if (v == 2 || v == 3) {
        b.DrawLine(c * x + 1, my + 1, c * x + c, my + 1, v == 2 ? door_green : door_red);
      } else if (v == 4) {
        b.DrawLine(c * x + 1, my, c * x + c, my, white);
        b.DrawLine(c * x, my + 1, c * x + c + 1, my + 1, white);
        b.DrawLine(c * x + 1, my + 2, c * x + c, my + 2, white);
      }
    }
  }
  // The same for edges at even x and odd y, drawn vertically.
  for (int x = 0; x < g; x += 2) {
    for (int y = 1; y < g; y += 2) {
      const int v = value(x, y, 4), mx = c * x + h;
      if (v == 2 || v == 3) {
        b.DrawLine(mx + 1, c * y + 1, mx + 1, c * y + c, v == 2 ? door_green : door_red);
      } else if (v == 4) {
        b.DrawLine(mx, c * y + 1, mx, c * y + c, white);
        b.DrawLine(mx + 1, c * y, mx + 1, c * y + c + 1, white);
        b.DrawLine(mx + 2, c * y + 1, mx + 2, c * y + c, white);
      }
    }
  }
}

// ---- the panel's picture and the mouse -------------------------------------------------------

void vesk_automap::draw(vesk_bitmap& target, const vesk_glyph_set* font) const {
  // While a ring runs, only three nested white squares of half-width ring * c are drawn, in place
  // of the map.
  target.Clear(vesk_color_black);
  if (!playing()) return;
  const int a = frame_size / 2, c = cell_size;
  const vesk_color& white = vesk_color_white;
  if (ring) {
    const int n = ring * c, s0 = a - n, e0 = s0 + 2 * n;
    for (int j = 0; j <= 2; ++j) {
      const int s = s0 + j, e = e0 - j;
      target.DrawLine(s, s, e, s, white);
      target.DrawLine(s, s, s, e, white);
      target.DrawLine(s, e, e + 1, e, white);
      target.DrawLine(e, s, e, e + 1, white);
    }
    return;
  }
  // Offsetting against the slide shows the map displaced until tick brings the slide back to 0.
  target.DrawBitmapIgnoreAlpha(*map_bitmap, a - map_size / 2 - slide_x - 1,
                               a - map_size / 2 - slide_y - 1);
  vesk_color marker = white;
  // Room (11, 11) lands exactly at the panel center. Its marker takes 255 per channel below 176
  // and 0 otherwise, so base {240, 240, 32} gives {0, 0, 255}; an absent room keeps a white
  // marker.
  if (room_present(11, 11)) {
    const vesk_color base = room_color(11, 11);
    marker = {base.red < 176 ? 255 : 0, base.green < 176 ? 255 : 0, base.blue < 176 ? 255 : 0};
  }
  // Two diamonds one pixel apart make a two-pixel outline.
  for (int gg : {c / 2, c / 2 - 1}) {
    target.DrawLine(a, a - gg, a + gg, a, marker);
    target.DrawLine(a + gg, a, a, a + gg, marker);
    target.DrawLine(a, a + gg, a - gg, a, marker);
    target.DrawLine(a - gg, a, a, a - gg, marker);
  }
  if (compass_shown) draw_compass(target, font);
}

void vesk_automap::draw_compass(vesk_bitmap& target, const vesk_glyph_set* font) const {
  // Arrows sit 41% of the frame from the center, diagonals at 71% of that on each axis, and U and
  // D in the right-hand corners. hover numbers follow automap_direction_word, and exit_bit selects
  // the arrow's bit in exits.
  const int F = frame_size, a = F / 2, o = F * 41 / 100, d = o * 71 / 100;
  const int small = F * 20 / 250, big = F / 10;
  struct placed {
    int x, y, size, angle, hover, exit_bit;
    const char* label;
    bool diagonal;
  };
  const placed arrows[10] = {
      {a, a - o, small, 0, 7, 1, "N", false},
      {a, a + o, small, 180, 3, 16, "S", false},
      {a + o, a, small, 90, 1, 4, "E", false},
      {a - o, a, small, 270, 5, 64, "W", false},
      {F * 92 / 100, F * 92 / 100, small, 180, 9, 512, "D", false},
      {F * 92 / 100, F * 8 / 100, small, 0, 10, 256, "U", false},
      {a - d, a - d, big, -45, 6, 128, "NW", true},
      {a + d, a - d, big, 45, 8, 2, "NE", true},
      {a - d, a + d, big, -135, 4, 32, "SW", true},
      {a + d, a + d, big, 135, 2, 8, "SE", true},
  };
  auto nearest = [](double w) { return static_cast<int>(std::floor(w + 0.5)); };
  for (const placed& arrow : arrows) {
    const int p = arrow.size / 4;
    const double t = arrow.angle * 3.1415926536 / 180.0;
    const double s = std::sin(t), k = std::cos(t);
    // u runs along the arrow and v across it, each of length size / 4 rounded. At angle 0 the
    // first point, -4v, is straight up, the tip of N.
    const int ux = nearest(p * k), uy = nearest(p * s);
    const int vx = nearest(-p * s), vy = nearest(p * k);
    const int points[14] = {-4 * vx,           -4 * vy,           4 * ux,  4 * uy,
                            2 * ux,            2 * uy,            2 * ux + 3 * vx,
                            2 * uy + 3 * vy,   -2 * ux + 3 * vx,  -2 * uy + 3 * vy,
                            -2 * ux,           -2 * uy,           -4 * ux, -4 * uy};
    static const int shifts[8][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1},
                                     {1, 0}, {-1, 0}, {0, 1},  {0, -1}};
    // Tracing the outline in black at eight one-pixel shifts leaves a dark halo under the colored
    // polygon.
    for (int e = 0; e < 7; ++e) {
      const int n = (e + 1) % 7;
      for (const auto& sh : shifts)
        target.DrawLine(arrow.x + points[2 * e] + sh[0], arrow.y + points[2 * e + 1] + sh[1],
                        arrow.x + points[2 * n] + sh[0], arrow.y + points[2 * n + 1] + sh[1],
                        vesk_color_black);
    }
    // Exits are white and green, brighter green under the mouse; a hovered non-exit gets a red
    // fill; all others stay gray.
    const bool exit = (exits & arrow.exit_bit) != 0;
    const bool over = hover_direction == arrow.hover;
    vesk_color outline{96, 96, 96}, fill{32, 32, 32}, label{96, 96, 96};
    if (exit) {
      outline = vesk_color_white;
      fill = over ? vesk_color{64, 160, 64} : vesk_color{32, 64, 32};
      label = vesk_color_white;
    } else if (over) {
      outline = {128, 128, 128};
      fill = {64, 32, 32};
      label = vesk_color_white;
    }
    target.DrawPolygon(7, points, arrow.x, arrow.y, outline, fill);
    if (font) {
      int w = 0, hh = 0;
      // Labels are centered by the extent of "NW" or "W" rather than their own text, so every
      // label in a group shares one offset.
      vesk_bitmap::GetTextExtent(*font, arrow.diagonal ? "NW" : "W", &w, &hh);
      target.DrawTextTransparent(*font, arrow.label, arrow.x - w / 2, arrow.y - hh / 2, label);
    }
  }
}

int vesk_automap::direction_at(int px, int py) const {
  const int F = frame_size;
  // The right-hand corners win before the angle test: the bottom 16% gives down (9), the top 16%
  // up (10).
  if (px >= F * 84 / 100) {
    if (py >= F * 84 / 100) return 9;
    if (py <= F * 16 / 100) return 10;
  }
  const int dx = px - F / 2, dy = py - F / 2;
  // Within about a cell of the center there is no direction.
  if (std::abs(dx) <= cell_size + 1 && std::abs(dy) <= cell_size + 1) return 0;
  // Buckets are 45 degrees wide, centered on multiples of 45: an angle of 100 gives (100 + 22) /
  // 45 = 2, direction 3, "south". A bucket of 8 wraps to 1.
  const int b = (vesk_direction_angle(dx, dy) + 22) / 45;
  return b + 1 > 8 ? 1 : b + 1;
}

// repaint reports whether the panel needs redrawing; the word is non-null only for a left press on
// a direction.
const char* vesk_automap::mouse(automap_mouse kind, int px, int py, bool* repaint) {
  *repaint = false;
  if (!playing()) return nullptr;
  const int n = direction_at(px, py);
  // Entering or leaving shows or hides the compass and always asks for a repaint.
  if (kind == automap_mouse::enter || kind == automap_mouse::leave) {
    compass_shown = kind == automap_mouse::enter ? 1 : 0;
    hover_direction = n;
    *repaint = true;
    return nullptr;
  }
  // Other kinds only track the hover, asking for a repaint when it changes.
  const char* word = kind == automap_mouse::left_down ? automap_direction_word(n) : nullptr;
  if (hover_direction != n) {
    hover_direction = n;
    *repaint = true;
  }
  return word;
}

void vesk_automap::add_tags(tag_router& tags, std::function<void(bool bumped)> changed) {
  // Map payloads report changed(false); walkfail reports changed(true) only when a bump actually
  // started.
  tags.add("map", [this, changed](const char* data, int length) {
    handle_socket_data(data, length);
    changed(false);
  });
  tags.add("walkfail", [this, changed](const char* data, int) {
    if (walk_fail(data)) changed(true);
  });
}
