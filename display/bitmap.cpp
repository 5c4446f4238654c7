/*
 * Software drawing on a 32-bit pixel buffer whose rows form a ring. Clipping helpers turn any
 * coordinates, radius or size into in-bounds spans, and every primitive then addresses pixels
 * through pixel_at and buffer_row, so the ring's turn stays hidden from callers. Opaque fills go
 * through fill_span, while SetPixel, lines, gradients, glyphs and alpha blits change colour bytes
 * only. Lines and gradient lines compute their Bresenham state at the first visible step, so
 * far-away ends cost nothing extra. The polygon scan-fills between sorted edge pairs and then
 * outlines itself with draw_line, and the damage record at the end merges later changes, scrolls
 * included.
 */
#include "display/bitmap.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "display/glyph_set.h"
#include "foundation/log.h"

// Named colours with channels from 0 to 255, used as defaults by the frame and border helpers at
// the end.
const vesk_color vesk_color_red{255, 0, 0};
const vesk_color vesk_color_yellow{255, 255, 0};
const vesk_color vesk_color_green{0, 255, 0};
const vesk_color vesk_color_cyan{0, 255, 255};
const vesk_color vesk_color_blue{0, 0, 255};
const vesk_color vesk_color_magenta{255, 0, 255};
const vesk_color vesk_color_black{0, 0, 0};
const vesk_color vesk_color_grey64{64, 64, 64};
const vesk_color vesk_color_grey128{128, 128, 128};
const vesk_color vesk_color_grey192{192, 192, 192};
const vesk_color vesk_color_white{255, 255, 255};

namespace {

// A bitmap without pixels is the one case where the pixel buffer cannot be had.
bool pixels_missing(const vesk_bitmap& bitmap, const char* message) {
  // Returns false when there is a buffer; otherwise it logs the message at level 2 and returns
  // true, so the caller returns early.
  if (bitmap.pixels()) return false;
  vesk_log_at_level(2, "%s", message);
  return true;
}

int clamp_dimension(int value) {
  // Keeps a requested side inside [0, max_dimension]: -5 becomes 0 and 20000 becomes 16384.
  return std::min(std::max(value, 0), vesk_bitmap::max_dimension);
}

// A rectangle ordered and clipped to the bitmap; the unclipped ordered corners are kept
// for the gradients' divisors.
struct clipped_rectangle {
  // 64-bit, so extents such as x2 - x1 + 2 with ends near INT_MIN and INT_MAX cannot overflow.
  int64_t x1, y1, x2, y2;     // ordered, unclipped
  // Inclusive corners; after a true return cx1 <= cx2 and cy1 <= cy2.
  int cx1, cy1, cx2, cy2;     // clipped, inside the bitmap
};

// Orders the corners and clips them to the bitmap, with both corners inclusive. On width 10, x1 =
// 12 and x2 = -3 become x1 = -3 and x2 = 12, clipped to cx1 = 0 and cx2 = 9.
bool clip_rectangle(int width, int height, int x1, int y1, int x2, int y2,
                    clipped_rectangle* out) {
  out->x1 = std::min(x1, x2);
  out->x2 = std::max(x1, x2);
  out->y1 = std::min(y1, y2);
  out->y2 = std::max(y1, y2);
  // A rectangle wholly left of, above, right of or below the bitmap draws nothing, so every
  // clipped range below is non-empty.
  if (out->x2 < 0 || out->y2 < 0 || out->x1 >= width || out->y1 >= height) return false;
  out->cx1 = static_cast<int>(std::max<int64_t>(out->x1, 0));
  out->cy1 = static_cast<int>(std::max<int64_t>(out->y1, 0));
  out->cx2 = static_cast<int>(std::min<int64_t>(out->x2, width - 1));
  out->cy2 = static_cast<int>(std::min<int64_t>(out->y2, height - 1));
  return true;
}

// The 8.8 fixed-point step of one channel over a divisor (the extent plus 2, or the pixel
// count of a gradient line), truncated toward zero. Wide, so huge extents cannot overflow.
int gradient_step(int from, int to, int64_t divisor) {
  // to - from lies in -255..255, so the product is small. For 0 to 255 over a divisor of 12, the
  // step is 65280 / 12 = 5440, or 21.25 per pixel.
  return static_cast<int>(static_cast<int64_t>(to - from) * 256 / divisor);
}

// C++ division truncates toward zero, so the quotient is lowered by one when the remainder is
// nonzero and the signs differ: -7 / 2 gives -3 remainder -1, which becomes -4. b must not be
// zero.
int64_t floor_div(__int128 a, int64_t b) {
  __int128 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int64_t>(q);
}

// Converting a double outside the int64 range is undefined, so values are first held to plus or
// minus 4e18.
int64_t truncate_to_int64(double value) {
  const double limit = 4.0e18;
  if (value > limit) return static_cast<int64_t>(limit);
  if (value < -limit) return static_cast<int64_t>(-limit);
  return static_cast<int64_t>(value);
}

// -1, 0 or 1.
int64_t sign_of(int64_t value) { return (value > 0) - (value < 0); }

// value minus amount, held within int (sizes near INT_MIN must not overflow).
int minus_saturated(int value, int amount) {
  // For example, INT_MIN minus 1 stays INT_MIN instead of wrapping.
  return static_cast<int>(std::max<int64_t>(int64_t(value) - amount, INT_MIN));
}

}  // namespace

vesk_bitmap::vesk_bitmap() : vesk_bitmap(16, 16) {}

// A zero side leaves data empty, so pixels() is null and the primitives log and return. Otherwise
// resize zeroes every byte and ClearAlpha makes each pixel opaque.
vesk_bitmap::vesk_bitmap(int w, int h)
    : width(clamp_dimension(w)), height(clamp_dimension(h)) {
  if (width > 0 && height > 0) {
    // The size is computed in size_t; the largest case, 16384 * 16384 * 4, is 2^30 bytes.
    data.resize(size_t(width) * height * 4);
    ClearAlpha();
  }
}

void vesk_bitmap::fill_span(const vesk_color& color, unsigned char* first, int count) {
  if (count <= 0) return;
  // The bytes are placed by channel offset, so the word copied below has the native pixel layout
  // on either byte order.
  unsigned char pixel[4];
  pixel[red_byte] = static_cast<unsigned char>(color.red);
  pixel[green_byte] = static_cast<unsigned char>(color.green);
  pixel[blue_byte] = static_cast<unsigned char>(color.blue);
  pixel[alpha_byte] = 255;
  // A four-byte wide character is a pixel word: the C library's wide fill stores many
  // pixels per instruction.
  static_assert(sizeof(wchar_t) == 4, "pixels are filled as wide characters");
  wchar_t word;
  memcpy(&word, pixel, 4);
  // Writes count four-byte words, one per pixel, with alpha 255; first must be four-byte aligned
  // and have count pixels after it.
  wmemset(reinterpret_cast<wchar_t*>(first), word, size_t(count));
}

void vesk_bitmap::SetPixel(int x, int y, const vesk_color& color) {
  SetPixel(x, y, color.red, color.green, color.blue);
}

void vesk_bitmap::SetPixel(int x, int y, int red, int green, int blue) {
  // Points outside the bitmap are ignored; alpha is never touched.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  unsigned char* p = pixel_at(x, y);
  p[red_byte] = static_cast<unsigned char>(red);
  p[green_byte] = static_cast<unsigned char>(green);
  p[blue_byte] = static_cast<unsigned char>(blue);
}

void vesk_bitmap::ClearAlpha() {
  if (pixels_missing(*this, "Error in vesk_bitmap::ClearAlpha(), pixel data failed?\n")) return;
  // Starting at alpha_byte and stepping by four visits only the alpha byte of each pixel.
  for (size_t i = alpha_byte; i < data.size(); i += 4) data[i] = 255;
}

void vesk_bitmap::Clear(const vesk_color& color) {
  if (pixels_missing(*this, "Error in vesk_bitmap::Clear(), pixel data failed?\n")) return;
  // The whole buffer is overwritten, so the ring's turn no longer matters; resetting it lets
  // pixels() show the rows in picture order.
  origin = 0;
  fill_span(color, data.data(), width * height);
}

void vesk_bitmap::rotate_rows(int rows) {
  if (height <= 0) return;
  // The turn is reduced into [0, height) before it is added. With height 10, origin 7 and rows -3,
  // the turn is -3 + 10 = 7 and the new origin is 14 % 10 = 4.
  int turn = rows % height;
  if (turn < 0) turn += height;
  origin = (origin + turn) % height;
}

void vesk_bitmap::DrawFilledRectangle(int x1, int y1, int x2, int y2, const vesk_color& color) {
  if (pixels_missing(*this, "Error in vesk_bitmap::DrawFilledRectangle(), pixel data failed?\n")) {
    return;
  }
  clipped_rectangle r;
  if (!clip_rectangle(width, height, x1, y1, x2, y2, &r)) return;
  // A full-width rectangle covers whole rows, which lie back to back in the buffer except at the
  // ring's wrap.
  if (r.cx1 == 0 && r.cx2 == width - 1) {
    // Whole rows follow each other in the buffer up to the ring's wrap: one span each side.
    for (int y = r.cy1; y <= r.cy2;) {
      const int row = buffer_row(y);
      // Spans stop where the buffer wraps. With height 10 and origin 6, rows 0..9 give one span of
      // 4 rows from buffer row 6, then one of 6 rows from buffer row 0.
      const int count = std::min(r.cy2 - y + 1, height - row);
      fill_span(color, data.data() + size_t(row) * width * 4, count * width);
      y += count;
    }
    return;
  }
  // A partial width needs one span per row, since neighbouring rows are not adjacent there.
  for (int y = r.cy1; y <= r.cy2; ++y) fill_span(color, pixel_at(r.cx1, y), r.cx2 - r.cx1 + 1);
}

void vesk_bitmap::row_addresses(int first, int count, unsigned char** out) {
  // out must hold count entries, and the rows must lie inside the bitmap, because buffer_row is
  // only valid for 0 <= y < height.
  for (int i = 0; i < count; ++i)
    out[i] = data.data() + size_t(buffer_row(first + i)) * width * 4;
}

void vesk_bitmap::DrawFilledCircle(int cx, int cy, int radius, const vesk_color& color) {
  if (pixels_missing(*this, "Error in vesk_bitmap::DrawFilledCircle(), pixel data failed?\n")) {
    return;
  }
  // Wide arithmetic: a huge radius or centre must clip, not overflow.
  const int64_t r = std::max(radius, 0);
  const int64_t centre_x = cx;
  const int64_t centre_y = cy;
  // A circle wholly above or below the bitmap draws nothing.
  if (centre_y - r >= height || centre_y + r < 0) return;
  const int64_t first_row = std::max<int64_t>(centre_y - r, 0);
  const int64_t last_row = std::min<int64_t>(centre_y + r, height - 1);
  for (int64_t y = first_row; y <= last_row; ++y) {
    const int64_t dy = y - centre_y;
    // Using r * (r + 1) rather than r * r widens each span slightly. For r = 4, row dy = 0 gets h
    // = 4, and the extreme rows dy = 4 get h = floor(sqrt(4)) = 2, a 5-pixel span rather than one
    // pixel.
    const int64_t d = std::max<int64_t>(r * (r + 1) - dy * dy, 0);
    const int64_t h = static_cast<int64_t>(std::sqrt(static_cast<float>(d)));
    const int64_t left = centre_x - h;
    const int64_t right = centre_x + h;
    // A span wholly left or right of the bitmap is skipped; otherwise it is clipped to the bitmap
    // and filled opaque.
    if (right < 0 || left >= width) continue;
    const int x1 = static_cast<int>(std::max<int64_t>(left, 0));
    const int x2 = static_cast<int>(std::min<int64_t>(right, width - 1));
    fill_span(color, pixel_at(x1, static_cast<int>(y)), x2 - x1 + 1);
  }
}

void vesk_bitmap::DrawXGradientRectangle(int x1, int y1, int x2, int y2, const vesk_color& from,
                                         const vesk_color& to) {
  if (pixels_missing(*this,
                     "Error in vesk_bitmap::DrawXGradientRectangle(), pixel data failed?\n")) {
    return;
  }
  clipped_rectangle r;
  if (!clip_rectangle(width, height, x1, y1, x2, y2, &r)) return;
  // The divisor is the unclipped pixel count plus one. Because the accumulator is stepped before
  // each write, the first pixel is already one step past from. For 0 to 255 over x 0..9, the step
  // is 65280 / 11 = 5934, so the first pixel gets 23 and the tenth gets 231.
  const int64_t divisor = r.x2 - r.x1 + 2;
  const int step_red = gradient_step(from.red, to.red, divisor);
  const int step_green = gradient_step(from.green, to.green, divisor);
  const int step_blue = gradient_step(from.blue, to.blue, divisor);
  for (int y = r.cy1; y <= r.cy2; ++y) {
    // The accumulator restarts at from on every row, so every row is the same gradient; only
    // colour bytes are written.
    int red = from.red * 256, green = from.green * 256, blue = from.blue * 256;
    unsigned char* p = pixel_at(r.cx1, y);
    for (int x = r.cx1; x <= r.cx2; ++x, p += 4) {
      red += step_red;
      green += step_green;
      blue += step_blue;
      p[red_byte] = static_cast<unsigned char>(red >> 8);
      p[green_byte] = static_cast<unsigned char>(green >> 8);
      p[blue_byte] = static_cast<unsigned char>(blue >> 8);
    }
  }
}

void vesk_bitmap::DrawYGradientRectangle(int x1, int y1, int x2, int y2, const vesk_color& from,
                                         const vesk_color& to) {
  if (pixels_missing(*this,
                     "Error in vesk_bitmap::DrawYGradientRectangle(), pixel data failed?\n")) {
    return;
  }
  clipped_rectangle r;
  if (!clip_rectangle(width, height, x1, y1, x2, y2, &r)) return;
  const int64_t divisor = r.y2 - r.y1 + 2;
  const int step_red = gradient_step(from.red, to.red, divisor);
  const int step_green = gradient_step(from.green, to.green, divisor);
  const int step_blue = gradient_step(from.blue, to.blue, divisor);
  // One accumulator for the whole rectangle, stepped once per row, so each row has one colour and
  // the colour changes downwards.
  int red = from.red * 256, green = from.green * 256, blue = from.blue * 256;
  for (int y = r.cy1; y <= r.cy2; ++y) {
    red += step_red;
    green += step_green;
    blue += step_blue;
    unsigned char* p = pixel_at(r.cx1, y);
    for (int x = r.cx1; x <= r.cx2; ++x, p += 4) {
      p[red_byte] = static_cast<unsigned char>(red >> 8);
      p[green_byte] = static_cast<unsigned char>(green >> 8);
      p[blue_byte] = static_cast<unsigned char>(blue >> 8);
    }
  }
}

void vesk_bitmap::DrawLine(int x1, int y1, int x2, int y2, const vesk_color& color) {
  // Widens the ends to 64 bits for draw_line.
  draw_line(x1, y1, x2, y2, color);
}

// Bresenham, walked only over the part of the major axis that lies inside the bitmap: the
// error and the minor position at the first visible pixel are computed directly, so the
// pixels are exactly those of the full walk while a line with far-away ends costs no more
// than one across the bitmap.
void vesk_bitmap::draw_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                            const vesk_color& color) {
  // A zero-length line is one pixel, drawn only when it lies inside the bitmap.
  if (x1 == x2 && y1 == y2) {
    if (x1 >= 0 && y1 >= 0 && x1 < width && y1 < height) {
      SetPixel(static_cast<int>(x1), static_cast<int>(y1), color);
    }
    return;
  }
  const int64_t dx = x1 > x2 ? x1 - x2 : x2 - x1;
  const int64_t dy = y1 > y2 ? y1 - y2 : y2 - y1;
  if (dy == 0 || dx == 0) {
    // Straight lines (every panel frame) pixel by pointer; colour only, like SetPixel.
    const int64_t fixed = dy == 0 ? y1 : x1;
    // A horizontal or vertical line is dropped when its fixed coordinate is outside the bitmap;
    // otherwise its run is clipped to [0, size - 1].
    if (fixed < 0 || fixed >= (dy == 0 ? height : width)) return;
    const int64_t first = std::max<int64_t>(dy == 0 ? std::min(x1, x2) : std::min(y1, y2), 0);
    const int64_t last = std::min<int64_t>(dy == 0 ? std::max(x1, x2) : std::max(y1, y2),
                                           (dy == 0 ? width : height) - 1);
    for (int64_t i = first; i <= last; ++i) {
      unsigned char* p = dy == 0 ? pixel_at(static_cast<int>(i), static_cast<int>(fixed))
                                 : pixel_at(static_cast<int>(fixed), static_cast<int>(i));
      p[red_byte] = static_cast<unsigned char>(color.red);
      p[green_byte] = static_cast<unsigned char>(color.green);
      p[blue_byte] = static_cast<unsigned char>(color.blue);
    }
    return;
  }
  // Equal dx and dy count as y-major.
  const bool x_major = dy < dx;
  int64_t a_major = x_major ? x1 : y1, a_minor = x_major ? y1 : x1;
  int64_t b_major = x_major ? x2 : y2, b_minor = x_major ? y2 : x2;
  // The walk always goes toward the larger major coordinate, so the clipped range first..last is
  // walked in increasing order.
  if (a_major > b_major) {
    std::swap(a_major, b_major);
    std::swap(a_minor, b_minor);
  }
  const int64_t major = b_major - a_major;
  const int64_t minor = x_major ? dy : dx;
  const int64_t minor_step = sign_of(b_minor - a_minor);
  const int64_t major_size = x_major ? width : height;
  const int64_t first = std::max<int64_t>(a_major, 0);
  const int64_t last = std::min<int64_t>(b_major, major_size - 1);
  if (first > last) return;

  // After k steps the error is start - k*minor + moves*major, kept within [0, major).
  const int64_t start_error = major / 2;
  // behind is how far start - k * minor has fallen below zero after k = first - a_major steps, and
  // moves = ceil(behind / major). For example, with a_major = -10, first = 0, minor = 3 and major
  // = 20: start is 10, behind is 20, moves is 1 and the error is 0. This matches the full walk,
  // which moves once, at step 3.
  const __int128 behind = static_cast<__int128>(first - a_major) * minor - start_error;
  const int64_t moves = behind > 0 ? -floor_div(-behind, major) : 0;
  __int128 error = -behind + static_cast<__int128>(moves) * major;
  int64_t minor_position = a_minor + moves * minor_step;
  const int64_t minor_size = x_major ? height : width;
  // Pixels whose minor position is off the bitmap are skipped, but the error still advances, so
  // later pixels stay on the line.
  for (int64_t p = first; p <= last; ++p) {
    if (minor_position >= 0 && minor_position < minor_size) {
      if (x_major) SetPixel(static_cast<int>(p), static_cast<int>(minor_position), color);
      else SetPixel(static_cast<int>(minor_position), static_cast<int>(p), color);
    }
    error -= minor;
    if (error < 0) {
      minor_position += minor_step;
      error += major;
    }
  }
}

// Walked from the first point to the second; like draw_line only the steps whose major
// position lies inside the bitmap are walked, starting from the state the full walk would
// have there.
void vesk_bitmap::DrawGradientLine(int x1, int y1, int x2, int y2, const vesk_color& from,
                                   const vesk_color& to) {
  // The differences are taken in 64 bits, so ends near INT_MIN and INT_MAX cannot overflow.
  const int64_t dx = std::abs(static_cast<int64_t>(x1) - x2);
  const int64_t dy = std::abs(static_cast<int64_t>(y1) - y2);
  // Unlike draw_line, the ends are not swapped: the walk runs from (x1, y1), so from is the colour
  // at the first point. Ties are y-major.
  const bool x_major = dx > dy;
  const int64_t a_major = x_major ? x1 : y1, a_minor = x_major ? y1 : x1;
  const int64_t b_major = x_major ? x2 : y2, b_minor = x_major ? y2 : x2;
  const int64_t major = x_major ? dx : dy;
  const int64_t minor = x_major ? dy : dx;
  const int64_t major_step = sign_of(b_major - a_major);
  const int64_t minor_step = sign_of(b_minor - a_minor);
  // The step spreads the colour over major + 1 pixels, with the first pixel exactly from. For 0 to
  // 255 over 10 pixels, the step is 6528 and the last pixel gets 9 * 6528 / 256 = 229.
  const int64_t pixel_count = major + 1;
  const int step_red = gradient_step(from.red, to.red, pixel_count);
  const int step_green = gradient_step(from.green, to.green, pixel_count);
  const int step_blue = gradient_step(from.blue, to.blue, pixel_count);

  // Steps k in [0, major] whose major position a + k*direction is inside the bitmap.
  const int64_t major_size = x_major ? width : height;
  int64_t k_first = 0, k_last = major;
  if (major_step > 0) {
    // Going right or down, the first visible step is where a + k reaches 0. With a_major = -5,
    // major = 20 and size 10, this gives k from 5 to 14.
    k_first = std::max<int64_t>(k_first, -a_major);
    k_last = std::min<int64_t>(k_last, major_size - 1 - a_major);
  } else if (major_step < 0) {
    // Going left or up, the first visible step is where a - k reaches size - 1, and the last is
    // where it reaches 0.
    k_first = std::max<int64_t>(k_first, a_major - (major_size - 1));
    k_last = std::min<int64_t>(k_last, a_major);
  } else if (a_major < 0 || a_major >= major_size) {
    return;
  }
  if (k_first > k_last) return;

  // After k >= 1 steps the error is start + k*minor - moves*major, kept within [-major, 0).
  const int64_t start_error = -(major / 2);
  int64_t moves = 0;
  __int128 error = start_error;
  if (k_first > 0) {
    const __int128 total = start_error + static_cast<__int128>(k_first) * minor;
    // moves is how often the error has reached zero or more in k_first additions: the m with total
    // - m * major in [-major, 0), which is floor(total / major) + 1.
    moves = floor_div(total, major) + 1;
    error = total - static_cast<__int128>(moves) * major;
  }
  int64_t minor_position = a_minor + moves * minor_step;
  int64_t major_position = a_major + k_first * major_step;
  // The colour at the first visible step is computed directly; k_first * step stays small, because
  // step shrinks as the line grows.
  int red = static_cast<int>(from.red * 256 + k_first * step_red);
  int green = static_cast<int>(from.green * 256 + k_first * step_green);
  int blue = static_cast<int>(from.blue * 256 + k_first * step_blue);
  const int64_t minor_size = x_major ? height : width;
  for (int64_t k = k_first; k <= k_last; ++k) {
    if (minor_position >= 0 && minor_position < minor_size) {
      const int px = static_cast<int>(x_major ? major_position : minor_position);
      const int py = static_cast<int>(x_major ? minor_position : major_position);
      // Channels are 8.8 fixed point, divided back to 0..255; alpha is left as it was.
      SetPixel(px, py, red / 256, green / 256, blue / 256);
    }
    error += minor;
    if (error >= 0) {
      minor_position += minor_step;
      error -= major;
    }
    major_position += major_step;
    red += step_red;
    green += step_green;
    blue += step_blue;
  }
}

namespace {

struct polygon_edge {
  int64_t ymin;
  int64_t ymax;
  // 0 until the scan has passed the edge's top row. An edge joins the spans on rows ymin + 1
  // through ymax, so two edges meeting at a vertex are not both counted on the same row.
  int active;
  double x;      // x on row ymin
  double slope;  // x per row
};

// Stable by x (equal x keep their order), as the exchange sort that swaps only on greater.
void sort_edges(polygon_edge* edges, int count) {
  for (int i = 1; i < count; ++i) {
    polygon_edge moving = edges[i];
    int j = i;
    // Only a strictly greater x moves an entry, so edges with equal x keep their order.
    while (j > 0 && edges[j - 1].x > moving.x) {
      edges[j] = edges[j - 1];
      --j;
    }
    edges[j] = moving;
  }
}

// Rows above the bitmap draw nothing; a polygon that starts further up than this has its
// edges moved to the row above the bitmap in one step instead of row by row.
constexpr int64_t polygon_skip_rows = 4096;

}  // namespace

void vesk_bitmap::DrawPolygon(int count, const int* points, int x_offset, int y_offset,
                              const vesk_color& outline, const vesk_color& fill) {
  // Fewer than 3 points and more than max_polygon_points are logged and draw nothing; a null
  // points array returns without a log.
  if (count < 3) {
    vesk_log_at_level(1,
                      "Error in vesk_bitmap::DrawPolygon(), only got %d points, need a minimum of "
                      "3.\n", count);
    return;
  }
  if (count > max_polygon_points) {
    vesk_log_at_level(1, "Error in vesk_bitmap::DrawPolygon(), got %d points, max is %d.\n", count,
                      max_polygon_points);
    return;
  }
  if (!points) return;
  // The offsets are added in 64 bits, so point plus offset cannot overflow.
  auto px = [&](int i) { return static_cast<int64_t>(points[2 * i]) + x_offset; };
  auto py = [&](int i) { return static_cast<int64_t>(points[2 * i + 1]) + y_offset; };

  // At most count edges are made, one per side, so max_polygon_points + 2 entries always suffice.
  std::array<polygon_edge, max_polygon_points + 2> edges;
  int edge_count = 0;
  int64_t scan_first = INT64_MAX, scan_last = INT64_MIN;
  for (int i = 0; i < count; ++i) {
    // Side i runs from the previous point, and side 0 from the last point, which closes the
    // polygon.
    const int from = i == 0 ? count - 1 : i - 1;
    const int64_t ya = py(from), yb = py(i);
    // Horizontal sides cross no row and are left out of the fill; the outline still draws them.
    if (ya == yb) continue;
    polygon_edge& e = edges[edge_count++];
    const bool a_top = ya < yb;
    e.ymin = a_top ? ya : yb;
    e.ymax = a_top ? yb : ya;
    e.active = 0;
    e.x = static_cast<double>(a_top ? px(from) : px(i));
    const double x_bottom = static_cast<double>(a_top ? px(i) : px(from));
    // The divisor is nonzero, because horizontal sides were skipped.
    e.slope = (x_bottom - e.x) / static_cast<double>(e.ymax - e.ymin);
    scan_first = std::min(scan_first, e.ymin);
    scan_last = std::max(scan_last, e.ymax);
  }

  if (edge_count > 0) {
    // Edges that end above row -1 are dropped. The others are moved to row -1 and marked active,
    // as the row-by-row scan would leave them. An edge from row -10000 with slope 0.5 and x 0 gets
    // x = 9999 * 0.5 = 4999.5. An edge whose top is exactly row -1 stays inactive, as the full
    // scan would leave it.
    if (scan_first < -polygon_skip_rows) {
      // The state the row-by-row scan has at the start of row -1.
      const int64_t row = -1;
      int kept = 0;
      for (int i = 0; i < edge_count; ++i) {
        polygon_edge e = edges[i];
        if (e.ymax < row) continue;
        if (e.ymin < row) {
          e.x += static_cast<double>(row - e.ymin) * e.slope;
          e.ymin = row;
          e.active = 1;
        }
        edges[kept++] = e;
      }
      edge_count = kept;
      scan_first = row;
    }
    sort_edges(edges.data(), edge_count);
    // Rows below the bitmap draw nothing, so the scan stops at its last row.
    const int64_t last_row = std::min<int64_t>(scan_last, height - 1);
    for (int64_t y = scan_first; y <= last_row && edge_count > 0; ++y) {
      // Active edges are paired in x order, first with second and third with fourth, giving the
      // even-odd rule; an unpaired last edge adds no span.
      int pending = -1;
      for (int i = 0; i < edge_count; ++i) {
        polygon_edge& e = edges[i];
        if (e.ymin > y) continue;
        if (!e.active) {
          e.active = 1;
          continue;
        }
        if (pending < 0) {
          pending = i;
        } else {
          // The span is drawn from the left x to the right x, both truncated toward zero, and
          // clipped by draw_line; it writes colour only.
          draw_line(truncate_to_int64(edges[pending].x), y, truncate_to_int64(e.x), y, fill);
          pending = -1;
        }
      }
      int kept = 0;
      for (int i = 0; i < edge_count; ++i) {
        // Edges whose bottom row is this row are dropped before the scan moves to the next row.
        if (edges[i].ymax < y + 1) continue;
        edges[kept++] = edges[i];
      }
      edge_count = kept;
      for (int i = 0; i < edge_count; ++i) {
        // Every edge that has started, including one just activated on this row, moves to the next
        // row's x; edges that have not started are left alone.
        if (edges[i].ymin < y + 1) {
          edges[i].ymin = y + 1;
          edges[i].x += edges[i].slope;
        }
      }
      // Edges may cross between rows, so they are sorted again.
      sort_edges(edges.data(), edge_count);
    }
  }

  // The outline is drawn after the fill, so it lies on top of the fill's edge pixels.
  for (int i = 0; i < count; ++i) {
    const int before = i == 0 ? count - 1 : i - 1;
    draw_line(px(i), py(i), px(before), py(before), outline);
  }
}

namespace {

// The part of a source placed at x, y that lands inside a destination.
struct copy_area {
  int source_x, source_y, dest_x, dest_y, width, height;
};

bool clip_copy(const vesk_bitmap& dest, const vesk_bitmap& source, int x, int y,
               copy_area* out) {
  // A negative x or y skips that many source columns or rows. With a destination width of 100 and
  // a source width of 30, x = -10 gives source x 10, width 20 and destination x 0, and x = 90
  // gives width 10.
  const int64_t sx = std::max<int64_t>(0, -static_cast<int64_t>(x));
  const int64_t sy = std::max<int64_t>(0, -static_cast<int64_t>(y));
  const int64_t w = std::min<int64_t>(source.GetWidth() - sx, dest.GetWidth() - (x + sx));
  const int64_t h = std::min<int64_t>(source.GetHeight() - sy, dest.GetHeight() - (y + sy));
  // Nothing overlaps, so nothing is drawn.
  if (w <= 0 || h <= 0) return false;
  *out = {static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(x + sx),
          static_cast<int>(y + sy), static_cast<int>(w), static_cast<int>(h)};
  return true;
}

}  // namespace

void vesk_bitmap::DrawBitmapIgnoreAlpha(const vesk_bitmap& source, int x, int y) {
  if (pixels_missing(*this,
                     "Error in vesk_bitmap::DrawBitmapIgnoreAlpha(), pixel data dest failed?\n") ||
      pixels_missing(source,
                     "Error in vesk_bitmap::DrawBitmapIgnoreAlpha(), pixel data src failed?\n")) {
    return;
  }
  copy_area a;
  if (!clip_copy(*this, source, x, y, &a)) return;
  // The copy goes row by row because the rows of both bitmaps are turned by their own origins. All
  // four bytes are copied, alpha included.
  for (int row = 0; row < a.height; ++row) {
    std::copy_n(source.pixel_at(a.source_x, a.source_y + row), size_t(a.width) * 4,
                pixel_at(a.dest_x, a.dest_y + row));
  }
}

void vesk_bitmap::DrawBitmapUseAlpha(const vesk_bitmap& source, int x, int y) {
  if (pixels_missing(*this,
                     "Error in vesk_bitmap::DrawBitmapUseAlpha(), pixel data dest failed?\n") ||
      pixels_missing(source,
                     "Error in vesk_bitmap::DrawBitmapUseAlpha(), pixel data src failed?\n")) {
    return;
  }
  copy_area a;
  if (!clip_copy(*this, source, x, y, &a)) return;
  for (int row = 0; row < a.height; ++row) {
    const unsigned char* s = source.pixel_at(a.source_x, a.source_y + row);
    unsigned char* d = pixel_at(a.dest_x, a.dest_y + row);
    for (int i = 0; i < a.width; ++i, s += 4, d += 4) {
      const int alpha = s[alpha_byte];
      for (const int c : {red_byte, green_byte, blue_byte})
        d[c] = static_cast<unsigned char>((s[c] * alpha) >> 8);
    }
  }
}

template <bool transparent>
void vesk_bitmap::draw_glyph(const vesk_bitmap& glyph, int x, int y,
                             const vesk_color& foreground, const vesk_color& background,
                             const char* dest_message, const char* source_message) {
  // Nothing is drawn unless both bitmaps have pixels and the glyph overlaps this bitmap.
  if (pixels_missing(*this, dest_message) || pixels_missing(glyph, source_message)) return;
  copy_area a;
  if (!clip_copy(*this, glyph, x, y, &a)) return;
  // Indexed by byte offset; the alpha entry is never used.
  int fg[4] = {}, bg[4] = {};
  fg[red_byte] = foreground.red;
  fg[green_byte] = foreground.green;
  fg[blue_byte] = foreground.blue;
  bg[red_byte] = background.red;
  bg[green_byte] = background.green;
  bg[blue_byte] = background.blue;
  const int fr = fg[red_byte], fgr = fg[green_byte], fb = fg[blue_byte];
  const int br = bg[red_byte], bgg = bg[green_byte], bb = bg[blue_byte];
  for (int row = 0; row < a.height; ++row) {
    const unsigned char* s = glyph.pixel_at(a.source_x, a.source_y + row);
    unsigned char* d = pixel_at(a.dest_x, a.dest_y + row);
    for (int i = 0; i < a.width; ++i, s += 4, d += 4) {
      // The coverage is read from the glyph's green byte; 0 is empty and 255 is full.
      const int v = s[green_byte];
      if (transparent) {
        // Most of a glyph is empty: those pixels keep what is under them.
        if (v == 0) continue;
        const int keep = 255 - v;
        // Dividing by 256 after weights that sum to 255: with full coverage, a foreground of 255
        // gives 254.
        d[red_byte] = static_cast<unsigned char>((fr * v + d[red_byte] * keep) / 256);
        d[green_byte] = static_cast<unsigned char>((fgr * v + d[green_byte] * keep) / 256);
        d[blue_byte] = static_cast<unsigned char>((fb * v + d[blue_byte] * keep) / 256);
      } else if (v == 0) {
        // An uncovered pixel is set exactly to the background colour.
        d[red_byte] = static_cast<unsigned char>(br);
        d[green_byte] = static_cast<unsigned char>(bgg);
        d[blue_byte] = static_cast<unsigned char>(bb);
      } else {
        const int keep = 255 - v;
        // Partial coverage mixes background and foreground by v and 255 - v.
        d[red_byte] = static_cast<unsigned char>((br * keep + fr * v) / 256);
        d[green_byte] = static_cast<unsigned char>((bgg * keep + fgr * v) / 256);
        d[blue_byte] = static_cast<unsigned char>((bb * keep + fb * v) / 256);
      }
    }
  }
}

void vesk_bitmap::DrawTextGlyph(const vesk_bitmap& glyph, int x, int y,
                                const vesk_color& foreground, const vesk_color& background) {
  draw_glyph<false>(glyph, x, y, foreground, background,
                    "Error in vesk_bitmap::DrawTextGlyph(), pixel data dest failed?\n",
                    "Error in vesk_bitmap::DrawTextGlyph(), pixel data src failed?\n");
}

void vesk_bitmap::DrawTextGlyphTransparent(const vesk_bitmap& glyph, int x, int y,
                                           const vesk_color& foreground) {
  // The background argument is unused when transparent, so the foreground fills its place.
  draw_glyph<true>(glyph, x, y, foreground, foreground,
                   "Error in vesk_bitmap::DrawTextGlyphTransparent(), pixel data dest failed?\n",
                   "Error in vesk_bitmap::DrawTextGlyphTransparent(), pixel data src failed?\n");
}

template <bool transparent>
void vesk_bitmap::draw_text(const vesk_glyph_set& font, const char* text, int x, int y,
                            const vesk_color& foreground, const vesk_color& background) {
  // Text starting right of or below the bitmap draws nothing; a null text draws nothing.
  if (!text || y > height || x > width) return;
  int64_t position = x;
  // Glyphs are placed left to right until the pen reaches the right edge. The pen is 64-bit, so
  // summed widths cannot overflow.
  for (const char* p = text; *p && position < width; ++p) {
    const vesk_bitmap* glyph = font.glyph(static_cast<unsigned char>(*p) & 127);
    // A byte without a glyph is skipped and does not move the pen.
    if (!glyph) continue;
    if (transparent) DrawTextGlyphTransparent(*glyph, static_cast<int>(position), y, foreground);
    else DrawTextGlyph(*glyph, static_cast<int>(position), y, foreground, background);
    position += glyph->GetWidth();
  }
}

void vesk_bitmap::DrawText(const vesk_glyph_set& font, const char* text, int x, int y,
                           const vesk_color& foreground, const vesk_color& background) {
  draw_text<false>(font, text, x, y, foreground, background);
}

void vesk_bitmap::DrawTextTransparent(const vesk_glyph_set& font, const char* text, int x,
                                      int y, const vesk_color& foreground) {
  draw_text<true>(font, text, x, y, foreground, foreground);
}

void vesk_bitmap::GetTextExtent(const vesk_glyph_set& font, const char* text, int* width,
                                int* height) {
  // Delegates to the glyph set; the bitmap's own size plays no part.
  font.get_text_extent(text, width, height);
}

void draw_frame_lines(vesk_bitmap& bitmap, const vesk_color& color, int width, int height) {
  // The given width and height are used, not the bitmap's; off-bitmap parts are clipped by
  // DrawLine.
  const int right = minus_saturated(width, 1);
  const int bottom = minus_saturated(height, 1);
  // The four sides leave their corner pixels (some are overwritten after), then all four corners
  // are set black.
  bitmap.DrawLine(0, 1, 0, bottom, color);
  bitmap.DrawLine(1, 0, right, 0, color);
  bitmap.DrawLine(right, 1, right, bottom, color);
  bitmap.DrawLine(1, bottom, right, bottom, color);
  bitmap.SetPixel(0, 0, vesk_color_black);
  bitmap.SetPixel(right, 0, vesk_color_black);
  bitmap.SetPixel(0, bottom, vesk_color_black);
  bitmap.SetPixel(right, bottom, vesk_color_black);
}

void draw_border_edges(vesk_bitmap& bitmap, int width, int height, int flags,
                       const vesk_color* color) {
  // A null colour gives white outer lines and grey inner ones; a given colour is used for both.
  const vesk_color outer = color ? *color : vesk_color_white;
  const vesk_color inner = color ? *color : vesk_color_grey128;
  const int right = minus_saturated(width, 1);
  const int right_inner = minus_saturated(width, 2);
  const int bottom = minus_saturated(height, 1);
  if (flags & vesk_border_left) {
    // Each side line runs one pixel past the last row or column, and draw_line clips it.
    bitmap.DrawLine(0, 0, 0, height, outer);
    bitmap.DrawLine(1, 0, 1, height, inner);
  }
  if (flags & vesk_border_right) {
    bitmap.DrawLine(right, 0, right, height, outer);
    // The right edge draws both of its columns in the outer colour.
    bitmap.DrawLine(right_inner, 0, right_inner, height, outer);
  }
  if (flags & vesk_border_top) bitmap.DrawLine(0, 0, width, 0, outer);
  if (flags & vesk_border_bottom) bitmap.DrawLine(0, bottom, width, bottom, outer);
}

void vesk_bitmap_damage::add_rows(int from, int to, int height) {
  // The rows are clipped to [0, height); a range left empty changes nothing.
  from = std::max(from, 0);
  to = std::min(to, height);
  if (to <= from) return;
  // An empty record takes the new rows as they are; otherwise it grows to cover both ranges, with
  // the rows between them. Rows 2..5 plus rows 10..12 become 2..12.
  if (bottom <= top) {
    top = from;
    bottom = to;
  } else {
    top = std::min(top, from);
    bottom = std::max(bottom, to);
  }
}

void vesk_bitmap_damage::add(const vesk_bitmap_damage& later, int height) {
  // A whole-bitmap change already covers any later change.
  if (whole) return;
  // A later whole change, or scrolls that add up to the height or more, make everything changed;
  // the default record has whole set. The sum is taken in 64 bits.
  if (later.whole || (int64_t)scrolled + later.scrolled >= height) {
    *this = vesk_bitmap_damage();
    return;
  }
  // Earlier changed rows move up with the later scroll, and rows scrolled off the top are dropped.
  // With height 100, rows 40..60 and a later scroll of 30 with rows 70..100, the result is rows
  // 10..30 and then 10..100. Only a positive scroll is applied.
  if (later.scrolled > 0) {
    scrolled += later.scrolled;
    top -= later.scrolled;
    bottom -= later.scrolled;
    // A range that moved wholly off the top becomes empty.
    if (bottom <= 0) top = bottom = 0;
    top = std::max(top, 0);
  }
  add_rows(later.top, later.bottom, height);
}
