// The drawing primitives, checked pixel for pixel on small bitmaps.
#include "display/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <random>

#include "display/glyph_set.h"
#include "foundation/log.h"
#include "tests/display/picture.h"
#include "tests/support/test_support.h"

namespace {

using test_picture::A;
using test_picture::B;
using test_picture::G;
using test_picture::R;

using test_picture::black_bitmap;
using test_picture::picture;
using rows = std::vector<std::string>;

// Each case is a black bitmap of the given size, the drawing to run on it, and the rows expected
// back. In those rows '.' is black, '#' white, 'r' red, and so on.
struct drawing_case {
  const char* name;
  int width, height;
  std::function<void(vesk_bitmap&)> draw;
  rows expected;
};

// Each case draws on its own fresh black bitmap, so the cases cannot affect each other. The case's
// name is printed on a mismatch.
void check_cases(const std::vector<drawing_case>& cases) {
  for (const drawing_case& c : cases) {
    vesk_bitmap bitmap = black_bitmap(c.width, c.height);
    c.draw(bitmap);
    EXPECT_EQ(picture(bitmap), c.expected) << c.name;
  }
}

const vesk_color& white = vesk_color_white;
const vesk_color& red = vesk_color_red;

// Corners are inclusive and may come in either order. A rectangle wholly outside draws nothing,
// one partly outside is cut to the bitmap, and the extreme case, once its corners are ordered,
// spans the whole bitmap.
TEST(BitmapDrawing, FilledRectanglesOrderAndClipTheirCorners) {
  check_cases({
      {"normal order", 5, 4, [](vesk_bitmap& b) { b.DrawFilledRectangle(1, 1, 3, 2, white); },
       {".....", ".###.", ".###.", "....."}},
      {"corners reversed", 5, 4, [](vesk_bitmap& b) { b.DrawFilledRectangle(3, 2, 1, 1, white); },
       {".....", ".###.", ".###.", "....."}},
      {"entirely left", 5, 4, [](vesk_bitmap& b) { b.DrawFilledRectangle(-5, 0, -1, 3, white); },
       {".....", ".....", ".....", "....."}},
      {"entirely below", 5, 4, [](vesk_bitmap& b) { b.DrawFilledRectangle(0, 4, 4, 9, white); },
       {".....", ".....", ".....", "....."}},
      {"over the top-left corner", 5, 4,
       [](vesk_bitmap& b) { b.DrawFilledRectangle(-2, -2, 1, 1, white); },
       {"##...", "##...", ".....", "....."}},
      {"over the bottom-right corner", 5, 4,
       [](vesk_bitmap& b) { b.DrawFilledRectangle(3, 2, 7, 9, white); },
       {".....", ".....", "...##", "...##"}},
      {"extreme coordinates", 3, 2,
       [](vesk_bitmap& b) { b.DrawFilledRectangle(INT_MIN, INT_MAX, INT_MAX, INT_MIN, white); },
       {"###", "###"}},
  });
}

// A radius r fills the rows from centre - r to centre + r: radius 1 is a full 3 by 3 square, and
// radius 2 narrows its top and bottom rows to 3 pixels. Centres far outside draw nothing, and
// INT_MAX radii or coordinates still give the expected result.
TEST(BitmapDrawing, FilledCirclesFollowTheRowFormulaAndClip) {
  check_cases({
      {"radius 0", 5, 5, [](vesk_bitmap& b) { b.DrawFilledCircle(2, 2, 0, white); },
       {".....", ".....", "..#..", ".....", "....."}},
      {"negative radius counts as 0", 5, 5,
       [](vesk_bitmap& b) { b.DrawFilledCircle(2, 2, -7, white); },
       {".....", ".....", "..#..", ".....", "....."}},
      {"radius 1", 5, 5, [](vesk_bitmap& b) { b.DrawFilledCircle(2, 2, 1, white); },
       {".....", ".###.", ".###.", ".###.", "....."}},
      {"radius 2", 7, 7, [](vesk_bitmap& b) { b.DrawFilledCircle(3, 3, 2, white); },
       {".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......."}},
      {"cut by the left and top edges", 4, 3,
       [](vesk_bitmap& b) { b.DrawFilledCircle(0, 0, 2, white); },
       {"###.", "###.", "##.."}},
      {"centre far below", 3, 3, [](vesk_bitmap& b) { b.DrawFilledCircle(1, 40, 5, white); },
       {"...", "...", "..."}},
      {"centre far right", 3, 3, [](vesk_bitmap& b) { b.DrawFilledCircle(400, 1, 5, white); },
       {"...", "...", "..."}},
      {"huge radius covers everything", 3, 2,
       [](vesk_bitmap& b) { b.DrawFilledCircle(1, 1, INT_MAX, white); }, {"###", "###"}},
      {"extreme centre and radius", 3, 2,
       [](vesk_bitmap& b) { b.DrawFilledCircle(INT_MIN, INT_MAX, INT_MAX, white); },
       {"...", "..."}},
  });
}

TEST(BitmapDrawing, GradientsStepInFixedPointFromTheFirstDrawnColumnOrRow) {
  vesk_bitmap wide = black_bitmap(256, 2);
  // 254 columns give a divisor of 255 and a step of 255 * 256 / 255 = 256, one unit per column.
  // The first column already carries one step, so column 0 is 1, column 253 is 254, and white
  // itself is never reached.
  wide.DrawXGradientRectangle(0, 0, 253, 1, vesk_color_black, vesk_color_white);
  EXPECT_EQ(wide.pixel_at(0, 0)[R], 1);
  EXPECT_EQ(wide.pixel_at(0, 1)[B], 1);
  EXPECT_EQ(wide.pixel_at(253, 1)[G], 254);
  EXPECT_EQ(wide.pixel_at(254, 0)[R], 0);  // beyond the rectangle

  // Divisor 6 from the unclipped extent; clipped at the left the sequence starts at the
  // first visible column with one step: step (0 - 240) * 256 / 6 = -10240, i.e. -40.
  vesk_bitmap clipped = black_bitmap(3, 1);
  clipped.DrawXGradientRectangle(-2, 0, 2, 0, {240, 0, 60}, {0, 240, 0});
  const int expected_red[3] = {200, 160, 120};
  const int expected_blue[3] = {50, 40, 30};
  // Green rises from 0 toward 240 by 240 * 256 / 6 = 10240 per column, which is 40, so the three
  // visible columns hold 40, 80 and 120.
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(clipped.pixel_at(x, 0)[R], expected_red[x]) << x;
    EXPECT_EQ(clipped.pixel_at(x, 0)[G], 40 * (x + 1)) << x;
    EXPECT_EQ(clipped.pixel_at(x, 0)[B], expected_blue[x]) << x;
  }

  // Vertical: 4 rows, divisor 5: red step 255 * 256 / 5 = 13056 (51 per row). Negative
  // steps truncate toward zero: (0 - 10) * 256 / 5 = -512.
  vesk_bitmap tall = black_bitmap(2, 5);
  // The corners come reversed, (1, 3) and (0, 0), and are ordered first, so rows 0 to 3 are filled
  // from the top down and row 4 stays black.
  tall.DrawYGradientRectangle(1, 3, 0, 0, {0, 10, 0}, {255, 0, 0});
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(tall.pixel_at(0, y)[R], 51 * (y + 1)) << y;
    // Green falls by 512 / 256 = 2 per row: 8, 6, 4, 2.
    EXPECT_EQ(tall.pixel_at(1, y)[G], 10 - 2 * (y + 1)) << y;
  }
  EXPECT_EQ(picture(tall)[4], "..");

  // Extreme corners: the divisor is far larger than any step, so the colour stays.
  vesk_bitmap huge = black_bitmap(2, 2);
  huge.DrawXGradientRectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX, vesk_color_red,
                              vesk_color_blue);
  huge.DrawYGradientRectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX, vesk_color_red,
                              vesk_color_blue);
  EXPECT_EQ(picture(huge), (rows{"rr", "rr"}));
}

// Gradients write only the colour bytes of each pixel, while DrawFilledRectangle also writes alpha
// 255.
TEST(BitmapDrawing, GradientsLeaveAlphaAlone) {
  vesk_bitmap source(2, 1);
  source.pixels()[A] = 7;
  source.pixels()[4 + A] = 9;
  vesk_bitmap target(2, 1);
  // Copies the source's alpha bytes 7 and 9 into the target, so any change made by the gradients
  // would show.
  target.DrawBitmapIgnoreAlpha(source, 0, 0);
  target.DrawXGradientRectangle(0, 0, 1, 0, vesk_color_black, vesk_color_white);
  target.DrawYGradientRectangle(0, 0, 1, 0, vesk_color_black, vesk_color_white);
  EXPECT_EQ(target.pixels()[A], 7);
  EXPECT_EQ(target.pixels()[4 + A], 9);
  target.DrawFilledRectangle(0, 0, 0, 0, vesk_color_red);
  EXPECT_EQ(target.pixels()[A], 255);
}

// Each line comes out the same whichever end is given first. X-major lines are walked from the
// smaller x and y-major lines from the smaller y, and far or extreme ends are clipped without
// changing which pixels fall in the bitmap.
TEST(BitmapDrawing, LinesFollowBresenhamWithFixedEndOrder) {
  check_cases({
      {"diagonal", 6, 6, [](vesk_bitmap& b) { b.DrawLine(0, 0, 5, 5, white); },
       {"#.....", ".#....", "..#...", "...#..", "....#.", ".....#"}},
      {"diagonal reversed", 6, 6, [](vesk_bitmap& b) { b.DrawLine(5, 5, 0, 0, white); },
       {"#.....", ".#....", "..#...", "...#..", "....#.", ".....#"}},
      {"x-major", 6, 3, [](vesk_bitmap& b) { b.DrawLine(0, 0, 5, 2, white); },
       {"##....", "..##..", "....##"}},
      {"x-major reversed", 6, 3, [](vesk_bitmap& b) { b.DrawLine(5, 2, 0, 0, white); },
       {"##....", "..##..", "....##"}},
      {"y-major, walked from the smaller y", 3, 5,
       [](vesk_bitmap& b) { b.DrawLine(0, 4, 2, 0, white); },
       {"..#", "..#", ".#.", ".#.", "#.."}},
      {"single point", 3, 2, [](vesk_bitmap& b) { b.DrawLine(1, 1, 1, 1, white); },
       {"...", ".#."}},
      {"point outside", 3, 2, [](vesk_bitmap& b) { b.DrawLine(-1, 1, -1, 1, white); },
       {"...", "..."}},
      {"far ends clip to the row", 4, 2,
       [](vesk_bitmap& b) { b.DrawLine(-1000000000, 1, 1000000000, 1, white); },
       {"....", "####"}},
      {"extreme ends", 4, 2, [](vesk_bitmap& b) { b.DrawLine(INT_MIN, 0, INT_MAX, 0, white); },
       {"####", "...."}},
  });
}

// The walk as written out: every step from end to end, each pixel clipped on its own.
void reference_line(vesk_bitmap& b, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                    const vesk_color& color) {
  // put clips each pixel on its own, so the reference walks every step, including those far
  // outside the bitmap.
  auto put = [&](int64_t x, int64_t y) {
    if (x >= 0 && y >= 0 && x < b.GetWidth() && y < b.GetHeight()) {
      b.SetPixel(int(x), int(y), color);
    }
  };
  if (x1 == x2 && y1 == y2) return put(x1, y1);
  int64_t dx = std::llabs(x1 - x2), dy = std::llabs(y1 - y2);
  // The line counts as x-major only when dy < dx, so an exact diagonal is walked along y.
  if (dy < dx) {
    // Swapping both coordinates together walks from the smaller x and keeps the same set of
    // pixels, which is why a reversed line comes out identical.
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    // The error starts at half the major extent, and the minor coordinate steps whenever it drops
    // below zero. For (0, 0) to (5, 2): error 2, minus 2 per column, so y steps after columns 1
    // and 3, giving the rows ##...., ..##.., ....##.
    int64_t error = dx / 2, y = y1, step = y2 > y1 ? 1 : -1;
    for (int64_t x = x1; x <= x2; ++x) {
      put(x, y);
      error -= dy;
      if (error < 0) y += step, error += dx;
    }
  } else {
    // This branch mirrors the x-major one, walking from the smaller y.
    if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
    int64_t error = dy / 2, x = x1, step = x2 > x1 ? 1 : -1;
    for (int64_t y = y1; y <= y2; ++y) {
      put(x, y);
      error -= dx;
      if (error < 0) x += step, error += dy;
    }
  }
}

// Walks from the first point to the second without swapping, so the colour runs from `from` at the
// first point to `to` at the second.
void reference_gradient_line(vesk_bitmap& b, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                             vesk_color from, vesk_color to) {
  int64_t dx = std::llabs(x1 - x2), dy = std::llabs(y1 - y2);
  // Chooses the major axis with the same strict test as reference_line.
  bool x_major = dx > dy;
  int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
  // The colour divisor is the pixel count, major + 1, and integer division truncates each step
  // toward zero.
  int64_t n = major + 1;
  int64_t sx = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0), sy = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
  // Colours are kept in fixed point, times 256. The first pixel is drawn before any step is added,
  // so it is exactly `from`.
  int64_t r = from.red * 256, g = from.green * 256, bl = from.blue * 256;
  int64_t sr = (to.red - from.red) * 256 / n, sg = (to.green - from.green) * 256 / n,
          sb = (to.blue - from.blue) * 256 / n;
  // The error starts at minus half the major extent, and the minor coordinate moves once it
  // reaches zero or more.
  int64_t error = -(major / 2), x = x1, y = y1;
  for (int64_t i = 0; i <= major; ++i) {
    if (x >= 0 && y >= 0 && x < b.GetWidth() && y < b.GetHeight()) {
      b.SetPixel(int(x), int(y), int(r / 256), int(g / 256), int(bl / 256));
    }
    error += minor;
    if (error >= 0) {
      if (x_major) y += sy; else x += sx;
      error -= major;
    }
    if (x_major) x += sx; else y += sy;
    r += sr, g += sg, bl += sb;
  }
}

// The fixed seed makes the 3000 trials repeatable. Coordinates from -60 to 70 around a 13 by 9
// bitmap mean most lines start, end or lie wholly outside it, which exercises the clipping.
TEST(BitmapDrawing, ClippedLinesMatchTheFullWalkExactly) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> coordinate(-60, 70);
  std::uniform_int_distribution<int> channel(0, 255);
  for (int i = 0; i < 3000; ++i) {
    int x1 = coordinate(random), y1 = coordinate(random);
    int x2 = coordinate(random), y2 = coordinate(random);
    vesk_color from{channel(random), channel(random), channel(random)};
    vesk_color to{channel(random), channel(random), channel(random)};
    vesk_bitmap got = black_bitmap(13, 9), want = black_bitmap(13, 9);
    // got and want receive the same line and then the same gradient line, so the second comparison
    // compares equal histories.
    got.DrawLine(x1, y1, x2, y2, white);
    reference_line(want, x1, y1, x2, y2, white);
    ASSERT_EQ(picture(got), picture(want)) << x1 << "," << y1 << " " << x2 << "," << y2;
    got.DrawGradientLine(x1, y1, x2, y2, from, to);
    reference_gradient_line(want, x1, y1, x2, y2, from, to);
    // The byte comparison covers alpha as well as colour.
    ASSERT_EQ(0, memcmp(got.pixels(), want.pixels(), 13 * 9 * 4))
        << "gradient " << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

TEST(BitmapDrawing, GradientLinesRunFromTheFirstPointToTheSecond) {
  vesk_bitmap b = black_bitmap(5, 1);
  b.DrawGradientLine(0, 0, 4, 0, {0, 100, 250}, {250, 100, 0});
  // n = 5: step 250 * 256 / 5 = 12800, i.e. 50 per pixel; the first pixel is exact.
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(b.pixel_at(x, 0)[R], 50 * x);
    EXPECT_EQ(b.pixel_at(x, 0)[G], 100);
    EXPECT_EQ(b.pixel_at(x, 0)[B], 250 - 50 * x);
  }
  // Reversed ends: the walk starts at x 4 with red 0 and reaches x 0 after four steps of 50,
  // giving 200.
  b.DrawGradientLine(4, 0, 0, 0, {0, 0, 0}, {250, 0, 0});
  EXPECT_EQ(b.pixel_at(4, 0)[R], 0);
  EXPECT_EQ(b.pixel_at(0, 0)[R], 200);

  // Far ends: only the visible stretch is walked, with the colour it has there.
  vesk_bitmap far = black_bitmap(3, 4), walked = black_bitmap(3, 4);
  far.DrawGradientLine(-1000, 1, 1002, 2, vesk_color_black, vesk_color_white);
  reference_gradient_line(walked, -1000, 1, 1002, 2, vesk_color_black, vesk_color_white);
  // The line is 2002 columns long, so n = 2003. x 0 is reached after 1000 steps, still on row 1
  // because the error has climbed only from -1001 to -1. The value is therefore 1000 truncated
  // steps divided by 256.
  EXPECT_EQ(far.pixel_at(0, 1)[R], 1000 * (255 * 256 / 2003) / 256);
  EXPECT_EQ(0, memcmp(far.pixels(), walked.pixels(), 3 * 4 * 4));
  far = black_bitmap(3, 1);
  // The ends span the whole int range and both end colours are red. The diagonal crosses the 3 by
  // 1 bitmap only at (0, 0), and the row line fills all three pixels.
  far.DrawGradientLine(INT_MAX, INT_MAX, INT_MIN, INT_MIN, vesk_color_red, vesk_color_red);
  far.DrawGradientLine(INT_MAX, 0, INT_MIN, 0, vesk_color_red, vesk_color_red);
  EXPECT_EQ(picture(far), (rows{"rrr"}));
}

TEST(BitmapDrawing, PolygonsFillBetweenEdgePairsAndDrawTheOutline) {
  const int triangle[] = {0, 0, 10, 10, 0, 10};
  vesk_bitmap fill_only = black_bitmap(12, 12);
  // After the offsets come the outline colour and then the fill colour. Here the outline is black,
  // so only the fill shows.
  fill_only.DrawPolygon(3, triangle, 0, 0, vesk_color_black, white);
  // Rows 1..10 span 0..y; the outline, black here, is drawn over the fill: the left
  // column, the diagonal and the whole of row 10.
  rows expected;
  for (int y = 0; y < 12; ++y) {
    std::string row(12, '.');
    // The fill of row y spans x 0 to y, but the left column and the diagonal are outline, which
    // leaves x 1 to y - 1. Row 0 holds only the top vertex, and row 10 is the bottom edge.
    if (y >= 1 && y <= 9) {
      for (int x = 1; x < y; ++x) row[x] = '#';
    }
    expected.push_back(row);
  }
  EXPECT_EQ(picture(fill_only), expected);

  check_cases({
      {"triangle with outline", 5, 5,
       [&](vesk_bitmap& b) {
         // The red outline frames the white fill, which shows only where a row's span is wider
         // than its two edges.
         const int small[] = {0, 0, 4, 4, 0, 4};
         b.DrawPolygon(3, small, 0, 0, red, white);
       },
       {"r....", "rr...", "r#r..", "r##r.", "rrrrr"}},
      {"offsets move the points", 5, 5,
       [](vesk_bitmap& b) {
         // The offsets (2, 1) shift every point, so the square lands at columns 2 to 4, rows 1 to
         // 3.
         const int square[] = {0, 0, 2, 0, 2, 2, 0, 2};
         b.DrawPolygon(4, square, 2, 1, red, white);
       },
       {".....", "..rrr", "..r#r", "..rrr", "....."}},
      {"clipped at every edge", 3, 3,
       [](vesk_bitmap& b) {
         // The outline lies wholly outside, so only the fill is seen.
         const int big[] = {-5, -5, 8, -5, 8, 8, -5, 8};
         b.DrawPolygon(4, big, 0, 0, red, white);
       },
       {"###", "###", "###"}},
      {"starting far above the bitmap", 3, 3,
       [](vesk_bitmap& b) {
         // Edges two hundred million rows tall must still give the full fill, with an outline that
         // stays outside the bitmap.
         const int tall[] = {-5, -100000000, 8, -100000000, 8, 100000000, -5, 100000000};
         b.DrawPolygon(4, tall, 0, 0, red, white);
       },
       {"###", "###", "###"}},
      {"extreme points", 3, 3,
       [](vesk_bitmap& b) {
         // Points and offsets at the ends of the int range put nothing in the bitmap.
         const int extreme[] = {INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX};
         b.DrawPolygon(3, extreme, INT_MAX, INT_MIN, red, white);
       },
       {"...", "...", "..."}},
  });
}

// With vesk_debug_level at 1, polygons of fewer than 3 or more than 1000 points are refused with a
// logged message and draw nothing.
TEST(BitmapDrawing, PolygonsAcceptThreeToAThousandPoints) {
  test_support::log_capture log;
  vesk_debug_level = 1;
  std::vector<int> points;
  // The points zigzag: x alternates between 0 and 3 while y cycles 0, 1, 2.
  for (int i = 0; i < 1001; ++i) {
    points.push_back(i % 2 ? 3 : 0);
    points.push_back(i % 3);
  }
  vesk_bitmap b = black_bitmap(4, 4);
  b.DrawPolygon(2, points.data(), 0, 0, white, white);
  b.DrawPolygon(1001, points.data(), 0, 0, white, white);
  EXPECT_EQ(picture(b), (rows{"....", "....", "....", "...."}));
  EXPECT_EQ(log.text(),
            "Error in vesk_bitmap::DrawPolygon(), only got 2 points, need a minimum of 3.\n"
            "Error in vesk_bitmap::DrawPolygon(), got 1001 points, max is 1000.\n");
  // Exactly 1000 points are accepted, and that polygon reaches pixel (0, 0).
  b.DrawPolygon(1000, points.data(), 0, 0, white, white);
  EXPECT_EQ(b.pixel_at(0, 0)[R], 255);
}

// Each source pixel has red 10 * x + y and alpha 128 + x, so the value that lands shows which
// source pixel it came from.
TEST(BitmapDrawing, BitmapCopiesClipAndBlend) {
  vesk_bitmap source(3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      unsigned char* p = source.pixel_at(x, y);
      p[R] = static_cast<unsigned char>(10 * x + y);
      p[G] = 200;
      p[B] = 255;
      p[A] = static_cast<unsigned char>(128 + x);
    }
  }
  vesk_bitmap copy = black_bitmap(3, 3);
  copy.DrawBitmapIgnoreAlpha(source, -1, 2);  // only row 0, columns 1 and 2 land
  EXPECT_EQ(copy.pixel_at(0, 2)[R], 10);
  // The copy carries the source's alpha too: 128 + 1 = 129.
  EXPECT_EQ(copy.pixel_at(0, 2)[A], 129);
  EXPECT_EQ(copy.pixel_at(1, 2)[R], 20);
  // Column 2 of row 2 received nothing and keeps black_bitmap's alpha of 255.
  EXPECT_EQ(copy.pixel_at(2, 2)[A], 255);
  EXPECT_EQ(copy.pixel_at(0, 1)[A], 255);

  vesk_bitmap blend = black_bitmap(2, 2);
  blend.Clear(vesk_color_white);
  blend.DrawBitmapUseAlpha(source, 1, 1);  // as over black: old colour unused
  EXPECT_EQ(blend.pixel_at(1, 1)[R], 0);
  // Source (0, 0) lands at (1, 1). Green is 200 * 128 >> 8 = 100 and blue 127, red is 0 because
  // the source's own red is 0, and the result is opaque.
  EXPECT_EQ(blend.pixel_at(1, 1)[G], (200 * 128) >> 8);
  EXPECT_EQ(blend.pixel_at(1, 1)[B], (255 * 128) >> 8);
  EXPECT_EQ(blend.pixel_at(1, 1)[A], 255);
  EXPECT_EQ(blend.pixel_at(0, 0)[R], 255);

  // Offsets that put the source wholly off the 3 by 3 target, INT_MIN and INT_MAX included, leave
  // it untouched.
  for (int offset : {INT_MIN, INT_MAX, -3, 3}) {
    vesk_bitmap untouched = black_bitmap(3, 3);
    untouched.DrawBitmapIgnoreAlpha(source, offset, 0);
    untouched.DrawBitmapUseAlpha(source, 0, offset);
    EXPECT_EQ(picture(untouched), (rows{"...", "...", "..."})) << offset;
  }
}

// Copy construction and assignment both duplicate the pixels, so changing one bitmap afterwards
// leaves the other as it was.
TEST(BitmapDrawing, BitmapsAreDeepCopiesWithClampedSizes) {
  vesk_bitmap a = black_bitmap(2, 2);
  vesk_bitmap b = a;
  b.SetPixel(0, 0, vesk_color_white);
  EXPECT_EQ(a.pixel_at(0, 0)[R], 0);
  a = b;
  b.SetPixel(0, 0, vesk_color_red);
  EXPECT_EQ(a.pixel_at(0, 0)[G], 255);

  // A default-constructed bitmap is 16 by 16 and opaque.
  vesk_bitmap standard;
  EXPECT_EQ(standard.GetWidth(), 16);
  EXPECT_EQ(standard.GetHeight(), 16);
  EXPECT_EQ(standard.pixel_at(15, 15)[A], 255);
  // A negative side becomes 0 and no pixel buffer is allocated. A side too large is cut to
  // max_dimension.
  vesk_bitmap negative(-4, 3);
  EXPECT_EQ(negative.GetWidth(), 0);
  EXPECT_EQ(negative.pixels(), nullptr);
  vesk_bitmap huge(INT_MAX, 1);
  EXPECT_EQ(huge.GetWidth(), vesk_bitmap::max_dimension);
}

// At debug level 2 only Clear, DrawFilledRectangle and DrawBitmapIgnoreAlpha report the empty
// bitmap, the copy naming its empty source. DrawLine and SetPixel return without a message.
TEST(BitmapDrawing, EmptyBitmapsDrawNothingAndSayWhy) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  vesk_bitmap empty(0, 5);
  vesk_bitmap pixel(1, 1);
  empty.Clear(vesk_color_white);
  empty.DrawFilledRectangle(0, 0, 3, 3, vesk_color_white);
  empty.DrawLine(0, 0, 3, 3, vesk_color_white);
  empty.SetPixel(0, 0, vesk_color_white);
  pixel.DrawBitmapIgnoreAlpha(empty, 0, 0);
  EXPECT_EQ(log.text(),
            "Error in vesk_bitmap::Clear(), pixel data failed?\n"
            "Error in vesk_bitmap::DrawFilledRectangle(), pixel data failed?\n"
            "Error in vesk_bitmap::DrawBitmapIgnoreAlpha(), pixel data src failed?\n");
}

// A font of two hand-made glyphs: 'a' two pixels wide, 'b' one pixel wide.
class hand_font : public vesk_glyph_set {
public:
  // 'a' is 2 by 1 with coverage 0 then 128, and 'b' is 1 by 2 with coverage 255 then 64.
  hand_font() {
    set_glyph('a', make_glyph({0, 128}, 2));
    set_glyph('b', make_glyph({255, 64}, 1));
  }

private:
  // Each coverage value goes into all three colour bytes, and the glyph's height is the number of
  // values divided by the width.
  static std::unique_ptr<vesk_bitmap> make_glyph(std::vector<int> coverage, int width) {
    auto g = std::make_unique<vesk_bitmap>(width, int(coverage.size()) / width);
    for (size_t i = 0; i < coverage.size(); ++i) {
      unsigned char* p = g->pixels() + i * 4;
      p[R] = p[G] = p[B] = static_cast<unsigned char>(coverage[i]);
    }
    return g;
  }
};

// DrawTextGlyph weights the foreground by the coverage c and the background by 255 - c, over 256,
// replacing the old pixel. The transparent version mixes with the old pixel instead of a
// background.
TEST(BitmapDrawing, GlyphsBlendByTheirCoverage) {
  hand_font font;
  const vesk_color fg{200, 100, 0}, bg{0, 50, 255};
  vesk_bitmap b = black_bitmap(4, 2);
  b.Clear(vesk_color_white);
  b.DrawTextGlyph(*font.glyph('a'), 0, 0, fg, bg);
  EXPECT_EQ(b.pixel_at(0, 0)[B], 255);  // coverage 0: the background
  EXPECT_EQ(b.pixel_at(1, 0)[R], (0 * 127 + 200 * 128) / 256);
  EXPECT_EQ(b.pixel_at(1, 0)[G], (50 * 127 + 100 * 128) / 256);
  EXPECT_EQ(b.pixel_at(1, 0)[B], (255 * 127 + 0 * 128) / 256);
  EXPECT_EQ(b.pixel_at(2, 0)[R], 255);  // outside the cell

  vesk_bitmap t = black_bitmap(2, 2);
  t.Clear({10, 20, 30});
  t.DrawTextGlyphTransparent(*font.glyph('b'), 1, 0, fg);
  EXPECT_EQ(t.pixel_at(0, 0)[R], 10);
  // Full coverage 255 still keeps 1/256 of the old colour's share out, so red is 200 * 255 / 256 =
  // 199.
  EXPECT_EQ(t.pixel_at(1, 0)[R], (200 * 255 + 10 * 0) / 256);
  EXPECT_EQ(t.pixel_at(1, 1)[R], (200 * 64 + 10 * 191) / 256);
  EXPECT_EQ(t.pixel_at(1, 1)[B], (0 * 64 + 30 * 191) / 256);

  vesk_bitmap clipped = black_bitmap(1, 1);
  clipped.Clear(vesk_color_white);
  clipped.DrawTextGlyph(*font.glyph('a'), -1, 0, fg, bg);  // the glyph's second column lands
  // Coverage 128 gives 200 * 128 / 256 = 100, since the background's red is 0.
  EXPECT_EQ(clipped.pixel_at(0, 0)[R], 100);
}

// The rows form a ring: a turn moves the picture up without copying a pixel, the rows
// that come in at the bottom are the ones that left at the top, turns add up modulo the
// height, and drawing lands in the picture wherever the ring's wrap lies.
TEST(BitmapRing, TurnsMoveThePictureAndDrawingFollowsIt) {
  // Row y is filled with the y-th of five colours, so each row's symbol shows where it moved.
  vesk_bitmap b = black_bitmap(3, 5);
  const vesk_color colors[5] = {vesk_color_red, vesk_color_green, vesk_color_blue,
                                vesk_color_white, vesk_color_grey128};
  for (int y = 0; y < 5; ++y) b.DrawFilledRectangle(0, y, 2, y, colors[y]);
  const unsigned char* buffer = b.pixels();
  const std::vector<unsigned char> before(buffer, buffer + 3 * 5 * 4);
  // Turning by 2 makes buffer row 2 the top of the picture, while the buffer bytes stay as they
  // were.
  b.rotate_rows(2);
  EXPECT_EQ(b.row_origin(), 2);
  EXPECT_EQ(picture(b), (rows{"bbb", "###", "+++", "rrr", "ggg"}));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), b.pixels()));
  b.rotate_rows(4 + 5);  // 2 + 9 = 1 modulo 5
  EXPECT_EQ(b.row_origin(), 1);
  EXPECT_EQ(picture(b), (rows{"ggg", "bbb", "###", "+++", "rrr"}));
  // A negative turn goes the other way, back to origin 0.
  b.rotate_rows(-1);
  EXPECT_EQ(b.row_origin(), 0);
  EXPECT_EQ(picture(b), (rows{"rrr", "ggg", "bbb", "###", "+++"}));

  // Origin 3: picture rows 0 .. 1 are buffer rows 3 .. 4, picture rows 2 .. 4 buffer rows
  // 0 .. 2. A rectangle over picture rows 1 .. 3 crosses the wrap.
  vesk_bitmap d = black_bitmap(3, 5);
  d.rotate_rows(3);
  d.DrawFilledRectangle(0, 1, 1, 3, vesk_color_red);
  d.DrawLine(0, 4, 2, 4, vesk_color_white);
  EXPECT_EQ(picture(d), (rows{"...", "rr.", "rr.", "rr.", "###"}));
  std::string buffer_rows;
  for (int y = 0; y < 5; ++y) buffer_rows += test_picture::symbol(d.pixels() + y * d.stride());
  // Buffer rows 0 and 1 hold picture rows 2 and 3 (red), buffer row 2 holds the white line on
  // picture row 4, buffer row 3 the untouched picture row 0, and buffer row 4 picture row 1.
  EXPECT_EQ(buffer_rows, "rr#.r");

  // A glyph two rows tall across the wrap, and one on the last row whose lower half falls
  // off the picture (it must not come back at the top).
  hand_font font;  // 'b': one column, coverage 255 then 64
  d.Clear(vesk_color_black);
  // Clear also sets the origin back to 0.
  EXPECT_EQ(d.row_origin(), 0);
  d.rotate_rows(3);
  // At origin 3, picture rows 1 and 2 are buffer rows 4 and 0, so this glyph is split across the
  // wrap.
  d.DrawTextGlyphTransparent(*font.glyph('b'), 0, 1, vesk_color_white);
  // Its second row would be picture row 5, below the picture, and must not be drawn into picture
  // row 0.
  d.DrawTextGlyphTransparent(*font.glyph('b'), 2, 4, vesk_color_white);
  EXPECT_EQ(d.pixel_at(0, 1)[R], 255 * 255 / 256);
  EXPECT_EQ(d.pixel_at(0, 2)[R], 255 * 64 / 256);
  EXPECT_EQ(d.pixel_at(2, 4)[R], 255 * 255 / 256);
  // Picture row 0 at column 2 is exactly where a wrapped second row would have landed.
  EXPECT_EQ(d.pixel_at(2, 0)[R], 0);
  EXPECT_EQ(picture(d)[0], "...");
  EXPECT_EQ(picture(d)[3], "...");

  // Turning a bitmap with no rows keeps the origin at 0.
  vesk_bitmap empty(0, 0);
  empty.rotate_rows(3);
  EXPECT_EQ(empty.row_origin(), 0);
}

TEST(BitmapDrawing, TextUsesTheLowSevenBitsAndSkipsMissingGlyphs) {
  hand_font font;
  const vesk_color fg = vesk_color_white, bg = vesk_color_red;
  vesk_bitmap b = black_bitmap(5, 1);
  b.DrawText(font, "\xE1\tb", 1, 0, fg, bg);  // 0xE1 shows 'a'; the tab advances nothing
  // 'a' puts coverage 0, the red background, at x 1 and a blend at x 2. The tab has no glyph, so
  // 'b' lands right after at x 3, and x 4 stays black.
  EXPECT_EQ(picture(b), (rows{".r??."}));
  // The blend at x 2 has green 255 * 128 / 256 = 127, the red background's green being 0.
  EXPECT_EQ(b.pixel_at(2, 0)[G], 255 * 128 / 256);

  vesk_bitmap t = black_bitmap(4, 1);
  // Transparent text leaves coverage-0 pixels as they were: x 0 stays black, x 1 and 2 are blends,
  // and x 3 is untouched.
  t.DrawTextTransparent(font, "ab", 0, 0, fg);
  EXPECT_EQ(picture(t), (rows{".??."}));

  // Null text, a start beyond the right or lower edge, and a start so far left that the text never
  // reaches x 0 all leave the bitmap untouched.
  vesk_bitmap untouched = black_bitmap(2, 1);
  untouched.DrawText(font, nullptr, 0, 0, fg, bg);
  untouched.DrawText(font, "a", 3, 0, fg, bg);   // x beyond the width
  untouched.DrawText(font, "a", 0, 2, fg, bg);   // y beyond the height
  untouched.DrawText(font, "aaaa", INT_MIN, 0, fg, bg);
  EXPECT_EQ(picture(untouched), (rows{".."}));
  untouched.DrawText(font, "b", 2, 1, fg, bg);   // at the edge: accepted, nothing lands
  EXPECT_EQ(picture(untouched), (rows{".."}));
}

TEST(BitmapDrawing, TextExtentSumsTheGlyphWidths) {
  hand_font font;
  int width = -1, height = -1;
  // A null string leaves both outputs unchanged.
  vesk_bitmap::GetTextExtent(font, nullptr, &width, &height);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);
  // The width is 2 + 1 + 2 = 5, the last byte counting as 'a' through its low seven bits.
  vesk_bitmap::GetTextExtent(font, "ab\xE1", &width, &height);
  EXPECT_EQ(width, 5);
  EXPECT_EQ(height, 1);  // of the last glyph
  // Characters without glyphs add no width, and when none has a glyph the height ends at 0.
  vesk_bitmap::GetTextExtent(font, "\t\x7f\x01", &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);

  // For the one-column, two-row 'b' the call returns 2 and writes width 1. A null height pointer
  // is accepted.
  EXPECT_EQ(font.get_glyph_size('b', &width, nullptr), 2);
  EXPECT_EQ(width, 1);
  // Codes 31 and 127, a negative code and 200 all return 0 and set both sizes to 0.
  for (int code : {31, 127, -1, 200}) {
    EXPECT_EQ(font.get_glyph_size(code, &width, &height), 0) << code;
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
  }
}

// draw_frame_lines draws the outline of the given size without its four corner pixels.
// draw_border_edges picks edges by its flag argument: 5 gives top and bottom, 10 left and right,
// 15 all four. Without a colour it draws shaded edges rather than a single colour.
TEST(BitmapDrawing, FrameHelpersDrawTheirEdges) {
  check_cases({
      {"frame lines", 5, 4, [](vesk_bitmap& b) { draw_frame_lines(b, vesk_color_green, 5, 4); },
       {".ggg.", "g...g", "g...g", ".ggg."}},
      {"frame lines larger than the bitmap", 3, 2,
       [](vesk_bitmap& b) { draw_frame_lines(b, vesk_color_green, INT_MIN, INT_MAX); },
       {".g.", "g.."}},
      {"left and right without a colour", 5, 3,
       [](vesk_bitmap& b) { draw_border_edges(b, 5, 3, 10, nullptr); },
       {"#+.##", "#+.##", "#+.##"}},
      {"top and bottom in a colour", 3, 3,
       [](vesk_bitmap& b) { draw_border_edges(b, 3, 3, 5, &vesk_color_blue); },
       {"bbb", "...", "bbb"}},
      {"all edges, the left drawn first", 4, 3,
       [](vesk_bitmap& b) { draw_border_edges(b, 4, 3, 15, nullptr); },
       {"####", "#+##", "####"}},
  });
}

}  // namespace
