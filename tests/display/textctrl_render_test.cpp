// Repainting the scrollback into a bitmap: the incremental repaint (moving pixels up in
// follow mode, redrawing only changed rows) must leave exactly the pixels a full redraw
// leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "display/bitmap.h"
#include "display/glyph_set.h"
#include "display/textctrl_model.h"
#include "display/textctrl_render.h"

namespace {

constexpr int glyph_width = 6, glyph_height = 10;

// Every printable character gets a distinct pattern, including its bottom pixel row.
void make_glyphs(vesk_glyph_set& set) {
  for (int c = 32; c <= 126; ++c) {
    auto g = std::make_unique<vesk_bitmap>(glyph_width, glyph_height);
    g->Clear({0, 0, 0});
    if (c != ' ')
      for (int y = 0; y < glyph_height; ++y) g->SetPixel((c + y) % glyph_width, y, 0, 200, 0);
    set.glyphs[c] = std::move(g);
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
    return memcmp(fresh.pixels(), drawn.pixels(), (size_t)drawn.stride() * drawn.GetHeight()) ==
           0;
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

}  // namespace
