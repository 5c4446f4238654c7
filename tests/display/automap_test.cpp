// The automap without the toolkit: payload decoding, the animations and their queue, the
// compass, the sector colours and the map layers, with golden pictures of crafted maps.
#include "display/automap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace {

// A payload built line by line: every line starts full of "@" (value 0), and rooms and
// edges are set by grid cell.
struct payload {
  char slide = 'X';
  std::vector<std::string> lines;
  std::string ring;

  payload() {
    for (int k = 0; k < 12; ++k) lines.push_back(std::string(11, '@'));
    for (int k = 0; k < 11; ++k) lines.push_back(std::string(12, '@'));
    // No diagonal passages unless set.
    for (int k = 0; k < 24; ++k) lines.push_back(std::string(12, 'D'));
    for (int k = 0; k < 11; ++k) lines.push_back(std::string(44, '@'));
  }
  // Room at odd (x, y).
  payload& room(int x, int y, int sector, int flags, int seed) {
    std::string& l = lines[47 + y / 2];
    l[4 * (x / 2)] = char(64 + sector);
    l[4 * (x / 2) + 1] = char(64 + flags);
    l[4 * (x / 2) + 2] = char(64 + seed);
    return *this;
  }
  // Edge at (odd x, even y) or (even x, odd y).
  payload& edge(int x, int y, int value) {
    if (x % 2) lines[y / 2][x / 2] = char(64 + value);
    else lines[12 + y / 2][x / 2] = char(64 + value);
    return *this;
  }
  payload& diagonals(int x, int y, int first, int second) {
    lines[23 + y / 2][x / 2] = char(64 + first);
    lines[35 + y / 2][x / 2] = char(64 + second);
    return *this;
  }
  std::string text() const {
    std::string out(1, slide);
    for (const std::string& l : lines) out += l + "\n";
    return out + ring;
  }
};

// A map that is playing, with a fixed roll of 2.
struct playing_map : vesk_automap {
  explicit playing_map(int cell = 7) : vesk_automap(cell) {
    phase = [] { return connection_phase::playing; };
    roll = [](int) { return 2; };
  }
  void show(const std::string& text) { handle_socket_data(text.c_str(), int(text.size())); }
  vesk_color at(int x, int y) const {
    const unsigned char* p = map_bitmap->pixel_at(x, y);
    return {p[vesk_bitmap::red_byte], p[vesk_bitmap::green_byte], p[vesk_bitmap::blue_byte]};
  }
  int ticks_until_idle() {
    int n = 0;
    while (tick()) ++n;
    return n;
  }
};

vesk_color pixel(const vesk_bitmap& b, int x, int y) {
  const unsigned char* p = b.pixel_at(x, y);
  return {p[vesk_bitmap::red_byte], p[vesk_bitmap::green_byte], p[vesk_bitmap::blue_byte]};
}

std::string pixels_of(const vesk_bitmap& b) {
  return std::string(reinterpret_cast<const char*>(b.pixels()), size_t(b.stride()) * b.GetHeight());
}

}  // namespace

TEST(AutomapDecoder, SectionsLandInTheirCells) {
  payload p;
  p.edge(3, 0, 4).edge(0, 5, 2).diagonals(4, 6, 2, 3).room(11, 11, 19, 1, 7);
  playing_map map;
  map.display_socket_data(p.text().c_str(), int(p.text().size()));
  EXPECT_EQ(map.value(3, 0, 4), 4);
  EXPECT_EQ(map.value(0, 5, 4), 2);
  EXPECT_EQ(map.value(4, 6, 4), 2 | (3 << 16));
  EXPECT_EQ(map.value(11, 11, 0), 19);
  EXPECT_EQ(map.value(11, 11, 1), 1);
  EXPECT_EQ(map.value(11, 11, 2), 7);
  EXPECT_TRUE(map.room_present(11, 11));
  EXPECT_FALSE(map.room_present(9, 11));
  // Outside the grid reads 0.
  EXPECT_EQ(map.value(-1, 5, 4), 0);
  EXPECT_EQ(map.value(23, 5, 4), 0);
  EXPECT_EQ(map.value(5, 23, 4), 0);
  EXPECT_EQ(map.ring, 0);
}

TEST(AutomapDecoder, ExtraCharacterIsLoggedAndSkipped) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  payload p;
  p.lines[0] += "Z";      // a twelfth character in section 1
  p.lines[12] = "AAAAAAAAAAAA";  // section 2 still starts on the next line
  playing_map map;
  map.display_socket_data(p.text().c_str(), int(p.text().size()));
  EXPECT_NE(log.text().find("Error in vesk_automap_renderer::display_socket_data() - bogus "
                            "char '90' found in section 1.\n"),
            std::string::npos);
  EXPECT_EQ(map.value(0, 1, 4), 1);
  EXPECT_EQ(map.value(22, 1, 4), 1);
  vesk_debug_level = 1;
}

TEST(AutomapDecoder, BlankLinesDoNotCount) {
  payload p;
  p.edge(1, 2, 4);
  std::string text = p.text();
  // Blank lines after the first line of section 1.
  text.insert(1 + 12, "\n\n\n");
  playing_map map;
  map.display_socket_data(text.c_str(), int(text.size()));
  EXPECT_EQ(map.value(1, 2, 4), 4);
}

TEST(AutomapDecoder, RingLettersAndShortPayloads) {
  struct row {
    std::string ring;
    bool cut;  // payload cut short before the ring
    int ring_mode, ring_size;
  };
  const row rows[] = {
      {"A", false, 1, 1}, {"B", false, 2, 9}, {"C", false, 3, 0}, {"", false, 0, 0},
      {"A", true, 0, 0},
  };
  for (const row& r : rows) {
    payload p;
    p.ring = r.ring;
    std::string text = p.text();
    if (r.cut) text = text.substr(0, 300);
    playing_map map;
    map.display_socket_data(text.c_str(), int(text.size()));
    EXPECT_EQ(map.ring_mode, r.ring_mode) << r.ring << r.cut;
    EXPECT_EQ(map.ring, r.ring_size) << r.ring << r.cut;
  }
  // Every prefix of a full payload decodes without reading past its end (exact-size copies
  // for the sanitizer build).
  payload p;
  p.room(11, 11, 3, 7, 9);
  p.ring = "A";
  const std::string full = p.text();
  for (size_t n = 0; n <= full.size(); ++n) {
    std::vector<char> copy(full.begin(), full.begin() + long(n));
    playing_map map;
    map.display_socket_data(copy.data(), int(n));
  }
  playing_map map;
  map.display_socket_data(nullptr, 5);
  EXPECT_EQ(map.slide_x, 0);
}

TEST(AutomapAnimation, SlideLettersAndTheirTicks) {
  const struct {
    char letter;
    int x, y;
  } rows[] = {{'A', 0, 14}, {'B', -14, 0}, {'C', 0, -14}, {'D', 14, 0},
              {'E', -14, 14}, {'F', -14, -14}, {'G', 14, -14}, {'H', 14, 14}, {'Z', 0, 0}};
  for (const auto& r : rows) {
    playing_map map(7);
    map.show(std::string(1, r.letter));
    EXPECT_EQ(map.slide_x, r.x) << r.letter;
    EXPECT_EQ(map.slide_y, r.y) << r.letter;
  }
  // Roll 2 and cell 7: 2 pixels a tick, so 14 pixels take 7 ticks; the last one settles.
  playing_map map(7);
  map.show("A");
  EXPECT_EQ(map.ticks_until_idle(), 7);
  EXPECT_EQ(map.slide_y, 0);
  EXPECT_EQ(map.animating, 0);
}

TEST(AutomapAnimation, WalkFailBumpsOnlyWhenStill) {
  playing_map map(7);
  EXPECT_TRUE(map.walk_fail("4"));
  EXPECT_EQ(map.slide_x, 4);
  EXPECT_EQ(map.slide_y, -4);
  EXPECT_FALSE(map.walk_fail("1"));  // during the bump
  playing_map other(7);
  for (const char* text : {"8", "x", "-1", ""}) EXPECT_FALSE(other.walk_fail(text)) << text;
  EXPECT_FALSE(other.walk_fail(nullptr));
  EXPECT_EQ(other.slide_x, 0);
}

TEST(AutomapAnimation, RingsGrowAndShrink) {
  payload p;
  p.ring = "A";
  playing_map map;
  map.show(p.text());
  std::vector<int> sizes;
  while (map.ring) {
    map.tick();
    sizes.push_back(map.ring);
  }
  EXPECT_EQ(sizes, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 0}));
  p.ring = "B";
  playing_map shrinking;
  shrinking.show(p.text());
  EXPECT_EQ(shrinking.ring, 9);
  int ticks = 0;
  while (shrinking.ring) shrinking.tick(), ++ticks;
  EXPECT_EQ(ticks, 9);
}

TEST(AutomapAnimation, MapsBackToBackEndOnTheLast) {
  playing_map map(7);
  payload first, second, third, fourth;
  first.slide = second.slide = third.slide = fourth.slide = 'B';
  second.room(11, 11, 2, 0, 1);
  third.room(11, 11, 3, 0, 1);
  fourth.room(11, 11, 4, 0, 1);
  map.show(first.text());
  map.show(second.text());
  map.show(third.text());
  map.show(fourth.text());
  ASSERT_EQ(map.pending.size(), 3u);
  // Replays keep their order; catch-up rises while two or more wait.
  std::vector<int> sectors, catch_ups;
  while (map.tick()) {
    if (map.slide_x == -14) {
      sectors.push_back(map.value(11, 11, 0));
      catch_ups.push_back(map.catch_up);
    }
  }
  EXPECT_EQ(sectors, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(catch_ups, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(map.catch_up, 0);
  EXPECT_TRUE(map.pending.empty());
  EXPECT_EQ(map.value(11, 11, 0), 4);
}

TEST(AutomapAnimation, MapArrivingBehindWaitingMapsIsQueued) {
  playing_map map(7);
  map.show("A");
  map.show("Bsecond");
  // The slide ends with the second still waiting; a third must not jump the queue.
  map.slide_x = map.slide_y = 0;
  map.show("Cthird");
  ASSERT_EQ(map.pending.size(), 2u);
  EXPECT_EQ(map.pending.front(), "Bsecond");
  // A map never costs more than one decode per tick.
  playing_map still(7);
  still.show("X");
  still.show("X");
  EXPECT_EQ(still.pending.size(), 1u);
}

TEST(AutomapAnimation, QueueIsBoundedAndCutsLongPayloads) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  playing_map map(7);
  map.show("A");
  const std::string big(5000, 'x');
  map.show(big);
  EXPECT_EQ(map.pending.back().size(), 4079u);
  EXPECT_NE(log.text().find("queue_socket_data() - automap too big, got len 5000.\n"),
            std::string::npos);
  const std::string small = "B" + std::string(99, '@');
  for (int i = 0; i < 2000; ++i) map.show(small);
  EXPECT_LE(map.pending_bytes, vesk_automap::max_pending_bytes);
  EXPECT_EQ(map.pending.size(), vesk_automap::max_pending_bytes / 100);
  EXPECT_NE(log.text().find("automap queue full, dropped the oldest map"), std::string::npos);
  map.reset();
  EXPECT_TRUE(map.pending.empty());
  EXPECT_EQ(map.pending_bytes, 0u);
  vesk_debug_level = 1;
}

TEST(AutomapSizes, CellSizes) {
  vesk_automap map(6);
  EXPECT_EQ(map.cell_size, 6);  // kept until set_cell_size
  map.set_cell_size(8);
  EXPECT_EQ(map.cell_size, 9);
  EXPECT_EQ(map.frame_size, 9 * 18 + 3);
  EXPECT_EQ(map.map_bitmap->GetWidth(), 9 * 23 + 1);
  vesk_automap small(2);
  EXPECT_EQ(small.cell_size, 5);
  small.zoom_out();
  EXPECT_EQ(small.cell_size, 5);
  small.zoom_in();
  EXPECT_EQ(small.cell_size, 7);
  vesk_automap huge(400);
  EXPECT_EQ(huge.cell_size, vesk_automap::max_cell_size);
}

TEST(AutomapCompass, DirectionAt) {
  vesk_automap map(7);  // frame 129, middle 64
  const struct {
    int x, y, n;
  } rows[] = {
      {64, 64, 0},   {72, 72, 0},  {73, 64, 1},   {100, 100, 2}, {64, 100, 3},
      {30, 100, 4},  {20, 64, 5},  {30, 30, 6},   {64, 20, 7},   {100, 30, 8},
      {120, 120, 9}, {120, 10, 10}, {120, 64, 1},
  };
  for (const auto& r : rows) EXPECT_EQ(map.direction_at(r.x, r.y), r.n) << r.x << "," << r.y;
}

TEST(AutomapCompass, ClicksSendWordsWhilePlaying) {
  playing_map map(7);
  bool repaint = false;
  map.mouse(automap_mouse::enter, 64, 64, &repaint);
  EXPECT_TRUE(repaint);
  EXPECT_EQ(map.compass_shown, 1);
  EXPECT_EQ(map.mouse(automap_mouse::left_down, 64, 64, &repaint), nullptr);
  EXPECT_STREQ(map.mouse(automap_mouse::left_down, 120, 120, &repaint), "down");
  EXPECT_TRUE(repaint);
  EXPECT_STREQ(map.mouse(automap_mouse::left_down, 120, 10, &repaint), "up");
  EXPECT_STREQ(map.mouse(automap_mouse::left_down, 64, 10, &repaint), "north");
  map.mouse(automap_mouse::other, 64, 10, &repaint);
  EXPECT_FALSE(repaint);
  map.mouse(automap_mouse::leave, 0, 0, &repaint);
  EXPECT_EQ(map.compass_shown, 0);
  vesk_automap offline(7);
  EXPECT_EQ(offline.mouse(automap_mouse::left_down, 120, 120, &repaint), nullptr);
  EXPECT_FALSE(repaint);
}

TEST(AutomapLayers, SectorColours) {
  const struct {
    int sector;
    vesk_color dark, base, light;
  } rows[] = {
      {0, {54, 54, 54}, {64, 64, 64}, {76, 76, 76}},
      {35, {54, 54, 54}, {64, 64, 64}, {76, 76, 76}},
      {19, {0, 192, 240}, {0, 240, 240}, {128, 255, 255}},
      {2, {108, 76, 28}, {128, 90, 34}, {153, 108, 40}},
      {9, {204, 204, 27}, {240, 240, 32}, {255, 255, 38}},
  };
  for (const auto& r : rows) {
    const vesk_sector_colors c = vesk_automap::sector_color(r.sector);
    EXPECT_EQ(c.dark, r.dark) << r.sector;
    EXPECT_EQ(c.base, r.base) << r.sector;
    EXPECT_EQ(c.light, r.light) << r.sector;
  }
}

TEST(AutomapLayers, WallsDoorsAndDiagonals) {
  // Cell 7: h 3; rooms (9, 11) and (11, 11) with the east-west edge (10, 11) between them.
  const int c = 7, h = 3;
  const vesk_color white = vesk_color_white;
  for (int v : {0, 1, 2, 3, 4}) {
    payload p;
    p.room(9, 11, 23, 0, 1).room(11, 11, 23, 0, 2).edge(10, 11, v);
    playing_map map(c);
    map.show(p.text());
    const int mx = c * 10 + h;
    // Middle of the edge: a wall only for 4, a door bar for 2 and 3, nothing for 0 and 1.
    const vesk_color middle = map.at(mx + 1, c * 11 + h);
    if (v == 4) EXPECT_EQ(middle, white);
    else if (v == 2) EXPECT_EQ(middle, (vesk_color{0, 128, 0}));
    else if (v == 3) EXPECT_EQ(middle, (vesk_color{192, 0, 0}));
    else EXPECT_EQ(middle, vesk_color_black) << v;
    // The stub at the corner above the edge: white for any non-zero value.
    EXPECT_EQ(map.at(mx + 1, c * 10 + h + 2) == white, v != 0) << v;
  }
  // A diagonal door: north-west and south-east rooms, first diagonal 2.
  payload p;
  p.room(9, 9, 23, 0, 1).room(11, 11, 23, 0, 2).diagonals(10, 10, 2, 4);
  playing_map map(c);
  map.show(p.text());
  const int X = c * 10 + h, Y = X, q = c / 4;
  EXPECT_EQ(map.at(X + q, Y - q + 2), (vesk_color{0, 128, 0}));
  EXPECT_EQ(map.at(X + 1, c * 10 + 1), white);  // block A's cut
  // No orthogonal stub above the corner.
  EXPECT_NE(map.at(X + 1, c * 10 - 1), white);
}

TEST(AutomapLayers, SamePayloadSamePixelsAndOfflineStaysBlack) {
  payload p;
  for (int x = 1; x < 23; x += 2)
    for (int y = 1; y < 23; y += 2) p.room(x, y, (x * 3 + y) % 36, (x + y) % 32, x * 7 + y);
  for (int x = 2; x <= 20; x += 2) p.edge(x, 11, x % 5).diagonals(x, 10, x % 5, (x / 2) % 5);
  playing_map a(9), b(9);
  a.show(p.text());
  b.show(p.text());
  EXPECT_EQ(pixels_of(*a.map_bitmap), pixels_of(*b.map_bitmap));
  a.rebuild_map();
  EXPECT_EQ(pixels_of(*a.map_bitmap), pixels_of(*b.map_bitmap));
  vesk_automap offline(9);
  offline.display_socket_data(p.text().c_str(), int(p.text().size()));
  vesk_bitmap black(offline.map_bitmap->GetWidth(), offline.map_bitmap->GetHeight());
  black.Clear(vesk_color_black);
  EXPECT_EQ(pixels_of(*offline.map_bitmap), pixels_of(black));
}

TEST(AutomapPanel, RingMarkerAndOffline) {
  playing_map map(7);
  vesk_bitmap target(map.frame_size, map.frame_size);
  payload p;
  p.room(11, 11, 31, 0, 1);  // white room: the marker is black
  map.show(p.text());
  map.slide_x = map.slide_y = 0;
  map.draw(target, nullptr);
  const int a = map.frame_size / 2;
  EXPECT_EQ(pixel(target, a, a - 3), vesk_color_black);
  EXPECT_EQ(pixel(target, a + 3, a), vesk_color_black);
  payload q;
  q.room(11, 11, 9, 0, 1);  // yellow room: the marker is blue
  playing_map blue(7);
  blue.show(q.text());
  blue.slide_x = blue.slide_y = 0;
  blue.draw(target, nullptr);
  EXPECT_EQ(pixel(target, a, a - 3), (vesk_color{0, 0, 255}));
  // A ring of 2 cells: white square sides 14 pixels from the middle.
  blue.ring = 2;
  blue.draw(target, nullptr);
  EXPECT_EQ(pixel(target, a - 14, a), vesk_color_white);
  EXPECT_EQ(pixel(target, a, a), vesk_color_black);
  vesk_automap offline(7);
  offline.draw(target, nullptr);
  EXPECT_EQ(pixel(target, a, a - 3), vesk_color_black);
}

// Golden pictures of crafted maps (cell 7, the panel with the compass), kept as binary PPM
// files. QUENDRIS_UPDATE_GOLDEN=1 writes them instead of comparing.
TEST(AutomapLayers, GoldenPictures) {
  payload rooms;  // a road, a trail, walls, doors and markers around the player
  rooms.room(11, 11, 2, 2 | 1, 5).room(13, 11, 4, 2, 9).room(9, 11, 7, 4 | 8, 3)
      .room(11, 9, 19, 4 | 16, 11).room(11, 13, 25, 0, 13).room(13, 13, 10, 0, 17)
      .edge(12, 11, 0).edge(10, 11, 1).edge(11, 10, 2).edge(11, 12, 4).edge(12, 13, 3)
      .diagonals(12, 12, 2, 0);
  payload diagonal;  // diagonal passages and a diagonal road
  diagonal.room(9, 9, 3, 2, 21).room(11, 11, 3, 2, 22).room(13, 9, 5, 4, 23)
      .room(9, 13, 5, 4, 24).diagonals(10, 10, 0, 3).diagonals(12, 10, 0, 0)
      .diagonals(10, 12, 0, 0);
  const struct {
    const char* name;
    std::string text;
    bool compass;
  } cases[] = {{"automap_rooms.ppm", rooms.text(), false},
               {"automap_diagonal.ppm", diagonal.text(), true}};
  const bool update = getenv("QUENDRIS_UPDATE_GOLDEN") != nullptr;
  for (const auto& k : cases) {
    playing_map map(7);
    map.exits = 1 | 4 | 256;
    map.show(k.text);
    map.slide_x = map.slide_y = 0;
    map.compass_shown = k.compass ? 1 : 0;
    map.hover_direction = 1;
    vesk_bitmap target(map.frame_size, map.frame_size);
    map.draw(target, nullptr);
    std::ostringstream ppm;
    ppm << "P6\n" << target.GetWidth() << " " << target.GetHeight() << "\n255\n";
    for (int y = 0; y < target.GetHeight(); ++y)
      for (int x = 0; x < target.GetWidth(); ++x) {
        const vesk_color c = pixel(target, x, y);
        ppm << char(c.red) << char(c.green) << char(c.blue);
      }
    const std::string path = std::string(QUENDRIS_DISPLAY_TEST_DATA) + "/" + k.name;
    if (update) {
      test_support::write_file(path, ppm.str());
      continue;
    }
    EXPECT_TRUE(test_support::read_file(path) == ppm.str()) << k.name;
  }
}
