// Repainting the scrollback into a bitmap: the incremental repaint (moving pixels up in
// follow mode, redrawing only changed rows) must leave exactly the pixels a full redraw
// leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "display/bitmap.h"
#include "display/glyph_set.h"
#include "display/textctrl_model.h"
#include "display/textctrl_render.h"
#include "tests/display/text_pane_reference.h"

namespace {

using test_picture::same_picture;

constexpr int glyph_width = 6, glyph_height = 10;

// Every printable character gets a distinct pattern, including its bottom pixel row.
void make_glyphs(vesk_glyph_set& set, int width = glyph_width, int height = glyph_height) {
  for (int c = 32; c <= 126; ++c) {
    auto g = std::make_unique<vesk_bitmap>(width, height);
    g->Clear({0, 0, 0});
    if (c != ' ')
      for (int y = 0; y < height; ++y) g->SetPixel((c + y) % width, y, 0, 200, 0);
    set.set_glyph(c, std::move(g));
  }
}

class render_test : public ::testing::Test {
protected:
  void SetUp() override {
    make_glyphs(glyphs);
    int widths[256] = {};
    for (int c = 32; c <= 126; ++c) widths[c] = glyph_width;
    model.set_char_widths(widths, glyph_height);
    model.set_size(200, 95);
  }
  // A full redraw of the same model into a fresh bitmap.
  bool matches_full_redraw(const vesk_bitmap& drawn) {
    vesk_bitmap fresh(drawn.GetWidth(), drawn.GetHeight());
    vesk_textctrl_renderer full;
    full.repaint(model, fresh, glyphs);
    return same_picture(fresh, drawn);
  }
  vesk_glyph_set glyphs;
  vesk_textctrl_model model;
};

TEST_F(render_test, incremental_repaints_equal_full_redraws) {
  vesk_bitmap bitmap(200, 95);
  vesk_textctrl_renderer renderer;
  renderer.repaint(model, bitmap, glyphs);
  uint32_t colors[] = {0xff0000, 0x00ff00, 0x4040ff};
  for (int i = 0; i < 40; ++i) {
    model.set_colors(colors[i % 3], 0);
    model.append(("line " + std::to_string(i) + " with words that wrap around\n").c_str());
    if (i % 5 == 0) model.append("partial ");
    renderer.repaint(model, bitmap, glyphs);
    ASSERT_TRUE(matches_full_redraw(bitmap)) << "after line " << i;
  }
  // Two new lines in follow mode draw about three rows, not the whole pane.
  model.append("new one\nnew two\n");
  renderer.repaint(model, bitmap, glyphs);
  EXPECT_LE(renderer.rows_drawn(), 3);
  EXPECT_TRUE(matches_full_redraw(bitmap));

  // Scrolling back, selecting and scrolling past the end still come out right.
  model.set_scroll_position(model.get_scroll_position() - 4);
  renderer.repaint(model, bitmap, glyphs);
  EXPECT_TRUE(matches_full_redraw(bitmap));
  model.set_selection(model.get_last_line() - 3, 2, model.get_last_line() - 2, 4);
  renderer.repaint(model, bitmap, glyphs);
  EXPECT_TRUE(matches_full_redraw(bitmap));
  model.clear_selection();
  model.set_scroll_position(model.get_last_line() + 100);
  renderer.repaint(model, bitmap, glyphs);
  EXPECT_TRUE(matches_full_redraw(bitmap));
}

// Lines dropping from the front of a bounded scrollback, following or frozen, leave the
// same pixels as a full redraw.
TEST_F(render_test, dropping_old_lines_repaints_like_a_full_redraw) {
  model.set_limits(60, 1 << 20);
  vesk_bitmap bitmap(200, 95);
  vesk_textctrl_renderer renderer;
  for (int i = 0; i < 200; ++i) {
    if (i == 120) model.set_frozen(true);
    model.set_colors(i % 2 ? 0xff0000 : 0x00ff00, 0);
    model.append(("line " + std::to_string(i) + " with words that wrap around\n").c_str());
    renderer.repaint(model, bitmap, glyphs);
    ASSERT_TRUE(matches_full_redraw(bitmap)) << "after line " << i;
  }
  EXPECT_GT(model.get_dropped_lines(), 100u);
}

// Every way the view moves, each followed by an incremental repaint that must equal a full
// redraw: forward scrolls from a view that did not end at the last line expose rows whose
// lines were drawn before the move only off screen.
TEST_F(render_test, every_view_move_equals_a_full_redraw) {
  vesk_bitmap bitmap(200, 95);
  vesk_textctrl_renderer renderer;
  auto check = [&](const std::string& step) {
    renderer.repaint(model, bitmap, glyphs);
    return matches_full_redraw(bitmap) ? ::testing::AssertionSuccess()
                                       : ::testing::AssertionFailure() << step;
  };
  // Each append turns the bitmap's ring by a line (10 rows of 95): round it several times,
  // so rows straddle the wrap at every offset.
  std::set<int> origins;
  for (int i = 0; i < 60; ++i) {
    model.append(("row " + std::to_string(i) + "\n").c_str());
    ASSERT_TRUE(check("append " + std::to_string(i)));
    origins.insert(bitmap.row_origin());
  }
  EXPECT_GE(origins.size(), 19u);
  const int visible = model.get_visible_line_count();
  const int end = model.get_last_line();
  for (int k = 1; k <= visible + 1; ++k) {
    const std::string n = std::to_string(k);
    model.set_scroll_position(end - k);
    EXPECT_TRUE(check("back " + n + " from the end"));
    model.set_scroll_position(end);
    EXPECT_TRUE(check("return to the end after " + n));
    model.set_scroll_position(end - 2 * visible);
    EXPECT_TRUE(check("back two screens"));
    model.set_scroll_position(end - 2 * visible + k);
    EXPECT_TRUE(check("forward " + n + " from a scrolled-back view"));
    model.set_scroll_position(end - 2 * visible);
    EXPECT_TRUE(check("back " + n + " from a scrolled-back view"));
  }
  // Frozen and scrolled back while text arrives, then back to following.
  model.set_frozen(true);
  model.set_scroll_position(end - 3);
  ASSERT_TRUE(check("frozen"));
  model.append("while frozen\nmore\n");
  EXPECT_TRUE(check("appended while frozen"));
  model.set_frozen(false);
  model.set_scroll_position(model.get_last_line());
  EXPECT_TRUE(check("following again"));

  // A new size, then a new font.
  bitmap = vesk_bitmap(150, 70);
  model.set_size(150, 70);
  EXPECT_TRUE(check("resized"));
  model.set_scroll_position(model.get_last_line() - 2);
  EXPECT_TRUE(check("resized, scrolled back"));
  vesk_glyph_set bigger;
  make_glyphs(bigger, glyph_width + 2, glyph_height + 3);
  int widths[256] = {};
  for (int c = 32; c <= 126; ++c) widths[c] = glyph_width + 2;
  model.set_char_widths(widths, glyph_height + 3);
  model.set_scroll_position(model.get_last_line());
  renderer.repaint(model, bitmap, bigger);
  {
    vesk_bitmap fresh(bitmap.GetWidth(), bitmap.GetHeight());
    vesk_textctrl_renderer full;
    full.repaint(model, fresh, bigger);
    EXPECT_TRUE(same_picture(fresh, bitmap)) << "new font";
  }
}

// A byte above 127 shows the glyph of its low seven bits without advancing, so at the end
// of a line it draws beyond the width the line ends at. The rows a forward scroll brings in
// at the bottom held such lines at the top and must lose all of it.
TEST_F(render_test, glyphs_beyond_the_line_end_leave_nothing_behind) {
  vesk_bitmap bitmap(200, 95);
  vesk_textctrl_renderer renderer;
  for (int i = 0; i < 40; ++i) {
    model.set_colors(i % 2 ? 0xffffff : 0xff8000, 0x102030);
    model.append("twelve chars\xe9\n");
    if (i % 3 == 0) model.append("more chars..\xe9\n");
    renderer.repaint(model, bitmap, glyphs);
    ASSERT_TRUE(matches_full_redraw(bitmap)) << "after line " << i;
  }
}

// In compact mode a row's glyphs reach one pixel into the row below, which a full repaint
// draws first: the glyphs blend over what that row drew there, exactly as the primitive
// does; so does the glyph after a byte above 127, which draws without advancing.
TEST_F(render_test, compact_rows_blend_over_the_row_below_like_the_primitive) {
  int widths[256] = {};
  for (int c = 32; c <= 126; ++c) widths[c] = glyph_width;
  model.set_char_widths(widths, glyph_height - 1);
  vesk_bitmap bitmap(200, 95);
  vesk_textctrl_renderer renderer;
  for (int i = 0; i < 25; ++i) {
    model.set_colors(i % 2 ? 0xffffff : 0xff8000, 0x102030);
    const std::string text = "the quick brown\xec" "fox jumps\xf5" "over";
    model.append((text.substr(size_t(i % 7)) + "\n").c_str());
    renderer.repaint(model, bitmap, glyphs);
  }
  renderer.reset_dirty_rows();
  renderer.repaint(model, bitmap, glyphs);
  EXPECT_TRUE(same_picture(test_picture::text_pane_by_primitives(model, glyphs), bitmap));
}

// A line that grows between repaints is drawn on from where the last repaint stopped; the
// pixels must be those of a full redraw, whatever it grows by (bytes without width,
// colour changes, a wrap that moves its last word down, a newline), in every kind of pane
// and with a selection on it.
TEST_F(render_test, a_growing_line_repaints_like_a_full_redraw) {
  const struct {
    const char* what;
    bool top_anchored, wrap, select;
  } cases[] = {
      {"following", false, true, false},
      {"top-anchored", true, true, false},
      {"without wrapping", false, false, false},
      {"selected", false, true, true},
  };
  const char* const pieces[] = {"\x1c\x1c\x1c", "ab", " ", "\x1c", "cde fg", "\x1f\x1f",
                                "hijklmnop", "\n", "q"};
  for (const auto& c : cases) {
    vesk_textctrl_model grown;
    int widths[256] = {};
    for (int ch = 32; ch <= 126; ++ch) widths[ch] = glyph_width;
    grown.set_char_widths(widths, glyph_height);
    grown.set_size(200, 95);
    grown.set_top_anchored(c.top_anchored);
    grown.set_wrap(c.wrap);
    vesk_bitmap bitmap(200, 95);
    vesk_textctrl_renderer renderer;
    for (int i = 0; i < 400; ++i) {
      grown.set_colors(i % 3 == 0 ? 0xff0000 : 0x40ff40, 0);
      grown.append(pieces[i % 9 == 7 && i % 5 ? 2 : i % 9]);
      if (c.select && i == 40) grown.set_selection(grown.get_last_line(), 1, grown.get_last_line(), 300);
      renderer.repaint(grown, bitmap, glyphs);
      vesk_bitmap fresh(200, 95);
      vesk_textctrl_renderer full;
      full.repaint(grown, fresh, glyphs);
      ASSERT_TRUE(same_picture(fresh, bitmap)) << c.what << " after piece " << i;
    }
  }
}

TEST_F(render_test, top_anchored_scrolls_equal_full_redraws) {
  vesk_bitmap bitmap(200, 95);
  vesk_textctrl_renderer renderer;
  model.set_top_anchored(true);
  for (int i = 0; i < 30; ++i) model.append(("popup " + std::to_string(i) + "\n").c_str());
  renderer.repaint(model, bitmap, glyphs);
  ASSERT_TRUE(matches_full_redraw(bitmap));
  for (int k = 1; k <= model.get_visible_line_count() + 1; ++k) {
    model.set_scroll_position(k);
    renderer.repaint(model, bitmap, glyphs);
    EXPECT_TRUE(matches_full_redraw(bitmap)) << "down to " << k;
    model.set_scroll_position(0);
    renderer.repaint(model, bitmap, glyphs);
    EXPECT_TRUE(matches_full_redraw(bitmap)) << "back up from " << k;
  }
}

TEST_F(render_test, top_anchored_and_frozen_views) {
  vesk_bitmap bitmap(200, 95);
  vesk_textctrl_renderer renderer;
  model.set_top_anchored(true);
  for (int i = 0; i < 15; ++i) {
    model.append(("popup " + std::to_string(i) + "\n").c_str());
    renderer.repaint(model, bitmap, glyphs);
    ASSERT_TRUE(matches_full_redraw(bitmap));
  }
  model.set_top_anchored(false);
  model.set_frozen(true);
  renderer.reset_dirty_rows();
  for (int i = 0; i < 5; ++i) {
    model.append("frozen\n");
    renderer.repaint(model, bitmap, glyphs);
    ASSERT_TRUE(matches_full_redraw(bitmap));
  }
}

// The damage a repaint reports is all the screen copy sends: a copy of the bitmap that
// only follows the reported scrolls and changed rows must always equal the bitmap. Rows a
// scroll brings in start as magenta, so a row the damage misses shows.
TEST_F(render_test, reported_damage_covers_every_changed_pixel) {
  vesk_bitmap bitmap(200, 95);
  vesk_bitmap shown(200, 95);
  vesk_textctrl_renderer renderer;
  auto check = [&](const std::string& step) {
    renderer.repaint(model, bitmap, glyphs);
    const vesk_bitmap_damage d = renderer.take_damage();
    if (d.whole || shown.GetWidth() != bitmap.GetWidth() ||
        shown.GetHeight() != bitmap.GetHeight()) {
      shown = bitmap;
    } else {
      const int H = shown.GetHeight();
      if (d.scrolled > 0) {
        for (int y = 0; y + d.scrolled < H; ++y)
          memcpy(shown.pixel_at(0, y), shown.pixel_at(0, y + d.scrolled), shown.stride());
        shown.DrawFilledRectangle(0, H - d.scrolled, shown.GetWidth() - 1, H - 1,
                                  vesk_color_magenta);
      }
      for (int y = std::max(d.top, 0); y < std::min(d.bottom, H); ++y)
        memcpy(shown.pixel_at(0, y), bitmap.pixel_at(0, y), shown.stride());
    }
    return same_picture(shown, bitmap)
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << step;
  };
  ASSERT_TRUE(check("first"));
  uint32_t colors[] = {0xff0000, 0x00ff00, 0x4040ff};
  for (int i = 0; i < 30; ++i) {
    model.set_colors(colors[i % 3], 0);
    model.append(("line " + std::to_string(i) + " with words that wrap around\n").c_str());
    if (i % 4 == 0) model.append("partial ");
    if (i % 3 == 0) model.append("one\ntwo\nthree\n");
    ASSERT_TRUE(check("append " + std::to_string(i)));
    // Two repaints between copies add up.
    if (i % 5 == 0) {
      model.append("between\n");
      renderer.repaint(model, bitmap, glyphs);
      model.append("copies\n");
      ASSERT_TRUE(check("two repaints at " + std::to_string(i)));
    }
  }
  const int end = model.get_last_line();
  model.set_scroll_position(end - 3);
  EXPECT_TRUE(check("back"));
  model.set_scroll_position(end - 1);
  EXPECT_TRUE(check("forward"));
  model.set_frozen(true);
  model.append("while frozen\n");
  EXPECT_TRUE(check("frozen"));
  model.set_frozen(false);
  model.set_scroll_position(model.get_last_line());
  EXPECT_TRUE(check("following"));
  model.set_selection(model.get_last_line() - 2, 1, model.get_last_line() - 1, 3);
  EXPECT_TRUE(check("selection"));
  model.clear_selection();
  EXPECT_TRUE(check("no selection"));
  bitmap = vesk_bitmap(150, 70);
  model.set_size(150, 70);
  EXPECT_TRUE(check("resized"));
}

}  // namespace
