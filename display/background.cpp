/*
 * Draws the main window's background patterns and computes the background bitmap's size and the
 * logo's placement. The maze and bubble patterns take all their randomness from one generator. It
 * is restored and reseeded at each row, so a row's content depends only on its seed and the style.
 * The size and placement helpers are plain arithmetic over their arguments.
 */
#include "display/background.h"

#include "foundation/random.h"

namespace {

// The patterns' own generator: left at its fixed start, restored before every row.
vesk_random_generator background_random;

// A 5-pixel grid of short lines; colour_of picks each line's colour from its random value.
template <typename line_color>
void draw_maze(vesk_bitmap& bitmap, bool diagonal, line_color colour_of) {
  // Lines are drawn over black, so every gap between them stays black.
  bitmap.Clear(vesk_color_black);
  const int width = bitmap.GetWidth();
  const int height = bitmap.GetHeight();
  for (int y = 0; y < height; y += 5) {
    // The row's lines depend only on y: a wider bitmap extends each row without changing the cells
    // already there.
    background_random.restore();
    background_random.mix(y);
    for (int x = 0; x < width; x += 5) {
      const uint32_t value = background_random.next();
      const vesk_color& colour = colour_of(value);
      if (diagonal) {
        // Bit 0 picks the diagonal; in Maze3 bit 1 separately picks the colour.
        if (value & 1)
          bitmap.DrawLine(x, y, x + 5, y + 5, colour);
        else
          bitmap.DrawLine(x + 5, y, x, y + 5, colour);
        continue;
      }
      // The low two bits send the line east, south, west or north from the grid point.
      switch (value & 3) {
        case 0: bitmap.DrawLine(x, y, x + 5, y, colour); break;
        case 1: bitmap.DrawLine(x, y, x, y + 5, colour); break;
        case 2: bitmap.DrawLine(x, y, x - 5, y, colour); break;
        default: bitmap.DrawLine(x, y, x, y - 5, colour); break;
      }
    }
  }
}

void draw_bubbles(vesk_bitmap& bitmap, const vesk_background_theme& theme) {
  bitmap.Clear(vesk_color_black);
  const int width = bitmap.GetWidth();
  const int height = bitmap.GetHeight();
  // Rounds the width up to a multiple of 16 so the last column covers the right edge, for example
  // 100 becomes 112.
  const int row_end = (width + 15) / 16 * 16;
  for (int pass = 1; pass <= 4; ++pass) {
    // Passes 1 and 2 use colours[2], pass 3 colours[1] and pass 4 colours[0]; later passes paint
    // over earlier ones.
    const vesk_color& colour = pass <= 2 ? theme.colors[2] : pass == 3 ? theme.colors[1]
                                                                       : theme.colors[0];
    // Each pass starts from its own seed, and the seed advances by step for every row, so rows and
    // passes differ.
    int seed = pass * 137 + 169135542;
    const int step = (pass + 1234566) * 16;
    for (int y = 0; y < height; y += 16) {
      background_random.restore();
      background_random.mix(seed);
      // Starting at -16 lets bubbles from an offscreen column reach into the left edge.
      for (int x = -16; x < row_end; x += 16) {
        const int a = int(background_random.next() & 15);
        const int b = int(background_random.next() & 15);
        const int c = int(background_random.next() & 15);
        // c / 4 gives r from 0 to 3; for c = 13, r = 3 paints a radius-5 disc and then a black
        // radius-4 disc, leaving a one-pixel ring.
        const int r = c / 4;
        bitmap.DrawFilledCircle(x + a, y + b, r + 2, colour);
        bitmap.DrawFilledCircle(x + a, y + b, r + 1, vesk_color_black);
      }
      seed += step;
    }
  }
}

}  // namespace

void draw_background(vesk_bitmap& bitmap, int style, const vesk_background_theme& theme) {
  const vesk_color& first = theme.colors[0];
  const vesk_color& second = theme.colors[1];
  switch (style) {
    case vesk_background_none:
      bitmap.Clear(vesk_color_black);
      return;
    case vesk_background_solid:
      bitmap.Clear(theme.colors[2]);
      return;
    case vesk_background_maze1:
      draw_maze(bitmap, false, [&](uint32_t) -> const vesk_color& { return second; });
      return;
    case vesk_background_bubbles:
      draw_bubbles(bitmap, theme);
      return;
    case vesk_background_maze3:
      draw_maze(bitmap, true, [&](uint32_t v) -> const vesk_color& {
        return (v & 2) ? second : first;
      });
      return;
    // A line takes the first colour only when bits 2 to 4 are all zero, which is one value in
    // eight.
    default:  // Maze2, and every value it does not know
      draw_maze(bitmap, false, [&](uint32_t v) -> const vesk_color& {
        return (v & 0x1c) == 0 ? first : second;
      });
      return;
  }
}

int background_side(int client_side, int old_side) {
  // The result is strictly above the client's side: 300 gives 512, and 512 gives 768. A negative
  // side counts as 0, which gives 256.
  int side = (client_side < 0 ? 0 : client_side) / 256 * 256 + 256;
  // The bitmap never shrinks, so a smaller window keeps the old bitmap's size.
  return side < old_side ? old_side : side;
}

vesk_logo_placement place_logo(int layout, int client_width, int client_height, int logo_width,
                               int logo_height, int text_width, int text_height) {
  vesk_logo_placement p;
  p.rect_width = logo_width > text_width ? logo_width : text_width;
  // The text starts 5 rows before the logo ends, so the two overlap by 5 rows.
  p.rect_height = logo_height + text_height - 5;
  const int mid = p.rect_width / 2;
  if (layout == 2) {
    p.logo_x = mid - logo_width / 2;
    p.logo_y = 0;
    p.address_x = mid - text_width / 2;
    p.address_y = logo_height - 5;
    // In layout 2, rect_x and rect_y keep their default 0.
    return p;
  }
  // The centre column counts from the left edge in layout 1, from the right in layout 0.
  const int centre = layout == 1 ? mid : client_width - mid;
  const int left = layout == 1 ? 0 : client_width - p.rect_width;
  p.logo_x = centre - logo_width / 2;
  p.logo_y = client_height - logo_height - text_height + 10;
  p.address_x = centre - text_width / 2;
  p.address_y = client_height - text_height;
  p.rect_x = left;
  p.rect_y = client_height - p.rect_height;
  return p;
}

bool logo_hit(const vesk_logo_placement& p, int x, int y) {
  // The comparisons are strict, so a rect of zero width or height never hits.
  return x > p.rect_x && x < p.rect_x + p.rect_width && y > p.rect_y &&
         y < p.rect_y + p.rect_height;
}
