// The character's state on the screen: the real client, connected to tools/game_server.py
// (packet link, the "vitals" scene) on an X server of the test's own, read back pixel by
// pixel. The bars are found by their exact colours and measured, so the test does not
// depend on the font or the window's layout.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/driven_client.h"
#include "tests/support/game_server_process.h"
#include "tests/support/private_display.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using test_support::temp_dir;

using test_support::event_bound_ms;
using test_support::type_line;
using test_support::wait_until;

struct rgb {
  int r, g, b;
  bool operator==(const rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// The whole screen, read through a connection of our own.
struct screen {
  int width = 0, height = 0;
  std::vector<rgb> pixels;

  bool grab() {
    pixels.clear();
    if (!test_support::screen_size(width, height)) return false;
    for (uint32_t p : test_support::read_screen(0, 0, width, height))
      pixels.push_back({int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)});
    return !pixels.empty();
  }
  rgb at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
    return pixels[size_t(y) * width + x];
  }
  int count(const std::function<bool(const rgb&)>& wanted, int x1, int y1, int x2, int y2) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += wanted(at(x, y));
    return n;
  }
};

// A horizontal run of a bar's fill colour: where it starts, how long it is, and the bar's
// length up to the first pixel of the frame colour right of the start.
struct bar_run {
  bool found = false;
  int x = 0, y = 0, fill = 0, length = 0;
};

// The topmost run of the colour (at least min_run long) whose row lies in y_from..y_to.
bar_run find_run(const screen& s, const rgb& color, const rgb& frame, int y_from = 0,
                 int y_to = 1 << 20, int min_run = 3) {
  bar_run r;
  for (int y = std::max(y_from, 0); y < s.height && y <= y_to; ++y)
    for (int x = 0; x < s.width; ++x) {
      if (!(s.at(x, y) == color)) continue;
      int end = x;
      while (s.at(end, y) == color) ++end;
      if (end - x < min_run) {
        x = end;
        continue;
      }
      r.found = true;
      r.x = x;
      r.y = y;
      r.fill = end - x;
      int right = end;
      while (right < s.width && !(s.at(right, y) == frame)) ++right;
      r.length = right - x;
      return r;
    }
  return r;
}

const rgb white{255, 255, 255}, dark_frame{64, 64, 64};

TEST(VitalsScreen, TheServersStateShowsAsBarsSkyIconsAndPing) {
  test_support::private_display display;
  ASSERT_FALSE(display.name.empty());
  setenv("DISPLAY", display.name.c_str(), 1);
  temp_dir certs;
  ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
  temp_dir home;
  test_support::game_server_process server(certs.file("server.pem"), certs.file("server.key"),
                                           {"--packet", "--behaviour", "vitals"}, false);
  ASSERT_GT(server.port, 0);
  test_support::startup_port startup;
  ASSERT_GT(startup.port, 0);

  screen shown, pinged;
  bool bars_seen = false, ping_seen = false;
  bar_run hp, mana, move, enemy, exp, group_first, group_second;
  int sky_pixels = 0, sun_pixels = 0, icon_on_pixels = -1, icon_off_pixels = -1;
  int green_before = -1, green_after = -1;
  const auto drive = [&] {
    if (!test_support::focus_client_window(startup)) return;
    type_line("connect " + std::to_string(server.port));
    bars_seen = wait_until([&] {
      return shown.grab() && find_run(shown, {160, 160, 0}, white).found &&
             find_run(shown, {48, 0, 48}, white).found &&
             shown.count([](const rgb& p) { return p == rgb{85, 170, 255}; }, 0, 0,
                         shown.width - 1, shown.height - 1) > 0;
    });
    if (bars_seen) {
      // The vitals: hit points, mana and movement side by side in one row.
      hp = find_run(shown, {128, 0, 0}, white);
      mana = find_run(shown, {0, 64, 160}, white, hp.y, hp.y);
      move = find_run(shown, {160, 160, 0}, white, hp.y, hp.y);
      enemy = find_run(shown, {128, 64, 32}, white);
      exp = find_run(shown, {48, 0, 48}, white);
      // The group's hit point bars, its rows from the top. The default record draws them
      // inverted: the colour marks what is missing, from the fill's last column to the
      // bar's dark right edge. The dark bottom line spans the bar: its start and length.
      group_first = find_run(shown, {160, 0, 0}, dark_frame);
      group_second = find_run(shown, {160, 0, 0}, dark_frame, group_first.y + 8);
      for (bar_run* g : {&group_first, &group_second}) {
        int y = g->y;
        while (y < shown.height && !(shown.at(g->x, y) == dark_frame)) ++y;
        int start = g->x, end = g->x;
        while (shown.at(start - 1, y) == dark_frame) --start;
        while (shown.at(end + 1, y) == dark_frame) ++end;
        g->length = end - start + 1;
        g->fill = g->x - start + 1;
      }
      // The sky at noon under a clear sky; the status bar's left edge lies 100 pixels left
      // of the sky's white edge.
      int sky_left = shown.width, sky_top = shown.height;
      for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
          if (shown.at(x, y) == rgb{85, 170, 255}) {
            ++sky_pixels;
            if (x < sky_left) sky_left = x;
            if (y < sky_top) sky_top = y;
          }
      sun_pixels = shown.count([](const rgb& p) { return p == rgb{255, 255, 0}; }, 0, 0,
                               shown.width - 1, shown.height - 1);
      const int bar_x = sky_left - 1 - 100, bar_y = sky_top - 1;
      auto not_black = [](const rgb& p) { return p.r + p.g + p.b > 0; };
      icon_on_pixels = shown.count(not_black, bar_x + 2, bar_y + 2, bar_x + 18, bar_y + 18);
      icon_off_pixels = shown.count(not_black, bar_x + 20, bar_y + 2, bar_x + 36, bar_y + 18);
      auto green = [](const rgb& p) { return p.g >= 200 && p.r < 40 && p.b < 40; };
      green_before = shown.count(green, sky_left, bar_y + 1, shown.width - 1, bar_y + 19);
      type_line("//ping");
      ping_seen = wait_until([&] {
        return pinged.grab() && (green_after = pinged.count(green, sky_left, bar_y + 1,
                                                            pinged.width - 1, bar_y + 19)) > 5;
      });
    }
    type_line("//quit");
  };
  const test_support::process_result result = test_support::run_driven(
      {QUENDRIS_EXECUTABLE},
      {"HOME=" + home.path(), "DISPLAY=" + display.name, "QUENDRIS_SERVER_HOST=127.0.0.1",
       startup.environment(), "QUENDRIS_TLS_CA_FILE=" + certs.file("ca.pem")},
      home.path(), drive);
  ASSERT_TRUE(bars_seen) << result.output;

  // 150 of 200 hit points, 30 of 120 mana, 90 of 90 movement, exactly as long as computed.
  ASSERT_TRUE(hp.found && mana.found && move.found);
  EXPECT_GT(hp.length, 20);
  EXPECT_EQ(hp.fill, hp.length * 150 / 200) << hp.length;
  EXPECT_EQ(mana.length, hp.length);
  EXPECT_EQ(mana.fill, mana.length * 30 / 120);
  EXPECT_EQ(move.fill, move.length);
  EXPECT_LT(hp.x, mana.x);
  EXPECT_LT(mana.x, move.x);
  // Their top rows in the line colours.
  EXPECT_EQ(shown.at(hp.x + 1, hp.y - 1), (rgb{255, 32, 32}));
  EXPECT_EQ(shown.at(mana.x + 1, mana.y - 1), (rgb{64, 96, 255}));
  // The wolf at 40 per cent and half a level, in the row above.
  ASSERT_TRUE(enemy.found && exp.found);
  EXPECT_LT(enemy.y, hp.y);
  EXPECT_EQ(enemy.x, hp.x);
  EXPECT_EQ(enemy.fill, enemy.length * 40 / 100);
  EXPECT_EQ(exp.fill, exp.length * 500 / 1000);
  EXPECT_EQ(exp.x, move.x);
  // The group: Wanderer 150 of 200 above Brannoc 50 of 100.
  ASSERT_TRUE(group_first.found && group_second.found);
  EXPECT_GT(group_first.length, 20);
  EXPECT_EQ(group_first.fill, group_first.length * 150 / 200);
  EXPECT_EQ(group_second.fill, group_second.length * 50 / 100);
  EXPECT_GT(group_second.y, group_first.y);
  // The noon sky with its sun, the first status icon and not the second.
  EXPECT_GT(sky_pixels, 1000);
  EXPECT_GT(sun_pixels, 4);
  EXPECT_GT(icon_on_pixels, 20);
  EXPECT_EQ(icon_off_pixels, 0);
  // The ping time appears once the server answered.
  EXPECT_EQ(green_before, 0);
  EXPECT_TRUE(ping_seen) << green_after;
  EXPECT_EQ(result.exit_status, 0) << result.output;
}

}  // namespace
