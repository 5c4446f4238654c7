#include "display/textctrl_render.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "display/bitmap.h"
#include "display/glyph_set.h"
#include "display/textctrl_model.h"
#include "foundation/log.h"
#include "foundation/logfile.h"

namespace {

vesk_color unpack(uint32_t c) {
  return {(int)(c >> 16 & 0xff), (int)(c >> 8 & 0xff), (int)(c & 0xff)};
}

const vesk_color selection_color = {64, 64, 64};

}  // namespace

// Draws one line with its top at the given y, from the start (x = 1) or on from where an
// earlier call stopped; returns where it stopped. Widens the ink of the picture rows it
// drew on to the right-most pixel it wrote.
vesk_textctrl_renderer::line_progress vesk_textctrl_renderer::draw_line(
    const vesk_textctrl_model& model, vesk_bitmap& bitmap, const vesk_glyph_set& glyphs,
    int top, const line_progress& from) {
  const int line = from.line;
  // Selected character offsets on this line: [sel_first, sel_last].
  long long sel_first = 1, sel_last = 0;
  if (model.has_selection() && line >= model.sel_start_line && line <= model.sel_end_line) {
    sel_first = line == model.sel_start_line ? model.sel_start_offset : 0;
    sel_last = line == model.sel_end_line ? model.sel_end_offset : LLONG_MAX;
    if (model.sel_start_line == model.sel_end_line && sel_last < sel_first &&
        vesk_debug_level >= 2)
      vesk_client_debug_printf(
          "Error in vesk_textctrl::render_partially_selected_nsn_line(), offset < start "
          "offset?\n");
  }
  const int width = bitmap.GetWidth();
  // The picture rows under the line, looked up once for all its glyphs. A glyph that does
  // not lie wholly inside the bitmap goes through the clipping primitive.
  const int covered_rows =
      top >= 0 ? std::min(glyphs.max_glyph_height(), bitmap.GetHeight() - top) : 0;
  row_buffer.resize((size_t)std::max(covered_rows, 0));
  if (covered_rows > 0) bitmap.row_addresses(top, covered_rows, row_buffer.data());
  long long x = from.x;
  long long index = from.index;
  long long ink_right = from.ink_right;
  int ink_rows = from.ink_rows;
  // The ink of the line's rows from the lines drawn before it; this line's own glyphs so
  // far reach ink_right.
  const int* row_ink = covered_rows > 0 ? &ink[(size_t)top] : nullptr;
  model.for_each_line_piece_from(line, index, [&](const char* p, int n, uint32_t color) {
    if (x >= width) return false;
    vesk_color fg = unpack(color);
    const uint32_t* solid = solid_words(color, model.get_background());
    for (int i = 0; i < n && x < width; ++i, ++index) {
      unsigned char c = (unsigned char)p[i];
      const vesk_bitmap* glyph = glyphs.glyph(c & 127);
      if (glyph) {
        const vesk_glyph_coverage* coverage = glyphs.coverage(c & 127);
        if (index >= sel_first && index <= sel_last)
          bitmap.DrawTextGlyph(*glyph, (int)x, top, fg, selection_color);
        else if (coverage->height() > 0 && coverage->height() <= covered_rows &&
                 coverage->width() > 0 && x + coverage->width() <= width)
          coverage->blend(row_buffer.data(), (int)x, fg, ink_right <= x ? row_ink : nullptr,
                          solid);
        else
          bitmap.DrawTextGlyphTransparent(*glyph, (int)x, top, fg);
        ink_right = std::max(ink_right, x + glyph->GetWidth());
        ink_rows = std::max(ink_rows, glyph->GetHeight());
      }
      x += model.get_char_width(c);
    }
    return x < width;
  });
  const int ink_first = std::max(top, 0);
  const int ink_end = (int)std::min<long long>((long long)top + ink_rows, bitmap.GetHeight());
  const int reach = (int)std::min<long long>(ink_right, bitmap.GetWidth());
  for (int y = ink_first; y < ink_end; ++y) ink[(size_t)y] = std::max(ink[(size_t)y], reach);
  return {line, index, x, ink_right, ink_rows};
}

const uint32_t* vesk_textctrl_renderer::solid_words(uint32_t foreground, uint32_t background) {
  const size_t kept = 32;
  for (const solid_table& t : solids)
    if (t.foreground == foreground && t.background == background) return t.words;
  solid_table* t;
  if (solids.size() < kept) {
    solids.reserve(kept);  // tables never move, so the words handed out stay valid
    t = &solids.emplace_back();
  } else {
    // Once all are made, the oldest makes way.
    t = &solids[next_solid];
    next_solid = (next_solid + 1) % kept;
  }
  t->foreground = foreground;
  t->background = background;
  vesk_glyph_coverage::make_solid(unpack(foreground), unpack(background), t->words);
  return t->words;
}

void vesk_textctrl_renderer::repaint(const vesk_textctrl_model& model, vesk_bitmap& bitmap,
                                     const vesk_glyph_set& glyphs) {
  last_rows_drawn = 0;
  const int L = model.get_line_height();
  if (L <= 0) {
    vesk_log_at_level(2, "Error in vesk_textctrl::repaint_internal(), font height %d.\n", L);
    return;
  }
  const int W = bitmap.GetWidth();
  const int H = bitmap.GetHeight();
  if (H <= 0 || W <= 0 || !bitmap.pixels()) return;
  std::lock_guard<std::mutex> hold(model.line_lock);
  const vesk_color background = unpack(model.get_background());
  const int last = model.get_last_line();
  const int scroll = model.get_scroll_position();
  const bool top_anchored = model.get_top_anchored();
  const int rows = top_anchored ? (H + L - 1) / L : std::max(1, (H + L - 2) / L);
  int sel[4] = {model.sel_start_line, model.sel_start_offset, model.sel_end_line,
                model.sel_end_offset};

  bool same_view = !full_clear && W == drawn_width && H == drawn_height && L == drawn_line_height &&
                   model.get_background() == drawn_background &&
                   model.get_layout_generation() == drawn_generation && &glyphs == drawn_glyphs &&
                   model.has_selection() == drawn_selection &&
                   (!drawn_selection || memcmp(sel, drawn_sel, sizeof sel) == 0);
  if ((int)dirty_widths.size() != rows + 1) {
    dirty_widths.assign((size_t)rows + 1, 0);
    same_view = false;
  }
  // Lines before the one that was last at the previous repaint cannot have changed.
  int first_changed = same_view ? drawn_last_line : 0;
  // Whether every line still sits on the picture rows it was drawn on.
  bool rows_kept = same_view;
  vesk_bitmap_damage changed = vesk_bitmap_damage::none();
  if (!same_view) {
    bitmap.Clear(background);
    std::fill(dirty_widths.begin(), dirty_widths.end(), 0);
    ink.assign((size_t)H, 0);
    changed.whole = true;
  } else if (scroll != drawn_scroll) {
    long long shift = (long long)scroll - drawn_scroll;
    if (!top_anchored && shift > 0 && shift < rows) {
      // Scrolled forward by less than a screen: move what is drawn up and keep it. The
      // rows that came in at the bottom show lines after the old bottom line, which were
      // not on screen (unless the old view ended beyond the text), so they are drawn.
      size_t moved = (size_t)shift * (size_t)L;
      if (moved < (size_t)H) {
        // The ring turns: no pixel moves. The rows that come in at the bottom are the ones
        // that left at the top, which are the background from their ink on.
        bitmap.rotate_rows((int)moved);
        std::rotate(ink.begin(), ink.begin() + (long)moved, ink.end());
        int band = 0;
        for (int y = H - (int)moved; y < H; ++y) band = std::max(band, ink[(size_t)y]);
        if (band > 0) bitmap.DrawFilledRectangle(0, H - (int)moved, band - 1, H - 1, background);
        std::fill(ink.begin() + (H - (long)moved), ink.end(), 0);
        changed.scrolled = (int)moved;
        changed.add_rows(H - (int)moved, H, H);
      } else {
        rows_kept = false;
      }
      for (int j = rows; j >= 0; --j) dirty_widths[j] = j >= shift ? dirty_widths[j - shift] : 0;
      first_changed = std::min(drawn_last_line, drawn_scroll + 1);
    } else {
      first_changed = 0;  // scrolled back, jumped or top-anchored: every row shows another line
      rows_kept = false;
    }
  }

  // Which rows to draw, then clear their strips before drawing any of them (a glyph may
  // reach one pixel into the row below).
  std::vector<int> redraw;
  for (int j = 0; j < rows; ++j) {
    long long line = top_anchored ? (long long)std::max(scroll, 0) + j : (long long)scroll - j;
    bool exists = line >= 0 && line <= last;
    if (same_view && exists && line < first_changed) continue;
    if (same_view && !exists && dirty_widths[j] == 0) continue;
    redraw.push_back(j);
  }
  auto row_top = [&](int j) { return top_anchored ? j * L : H - L - 1 - j * L; };
  auto line_of_row = [&](int j) {
    return top_anchored ? (long long)std::max(scroll, 0) + j : (long long)scroll - j;
  };
  // The line that was last at the previous repaint is drawn on from where it stopped,
  // when its pixels are where they were, it only grew, and no strip cleared around it
  // could take a pixel row of its glyphs.
  int resumed_row = -1;
  if (rows_kept && last_line_drawn.line == drawn_last_line &&
      model.line_length(drawn_last_line) >= last_line_drawn.index) {
    bool alone = true;
    for (int j : redraw) {
      if (line_of_row(j) == drawn_last_line) {
        if (dirty_widths[j] == (int)std::min<long long>(last_line_drawn.x, INT_MAX))
          resumed_row = j;
      } else if (dirty_widths[j] > 0) {
        alone = false;
      }
    }
    if (!alone) resumed_row = -1;
  }
  // A row's strip and glyphs reach a pixel beyond it either way.
  for (int j : redraw) changed.add_rows(row_top(j) - 1, row_top(j) + L + 2, H);
  if (same_view) {
    for (int j : redraw) {
      if (j == resumed_row) continue;
      if (dirty_widths[j] > 0) {
        bitmap.DrawFilledRectangle(0, row_top(j), dirty_widths[j], row_top(j) + L, background);
        // Rows whose ink the strip covered are the background now.
        for (int y = std::max(row_top(j), 0); y <= std::min(row_top(j) + L, H - 1); ++y)
          if (ink[(size_t)y] <= dirty_widths[j] + 1) ink[(size_t)y] = 0;
      }
      dirty_widths[j] = 0;
    }
  }
  line_progress last_drawn;
  for (int j : redraw) {
    long long line = line_of_row(j);
    // Rows past the last line (the view may be scrolled beyond it) stay empty.
    if (line < 0 || line > last) continue;
    line_progress from;
    from.line = (int)line;
    const line_progress reached =
        draw_line(model, bitmap, glyphs, row_top(j), j == resumed_row ? last_line_drawn : from);
    dirty_widths[j] = (int)std::min<long long>(reached.x, INT_MAX);
    if (line == last) last_drawn = reached;
    ++last_rows_drawn;
  }
  last_line_drawn = last_drawn;

  damage.add(changed, H);
  full_clear = false;
  drawn_width = W;
  drawn_height = H;
  drawn_line_height = L;
  drawn_scroll = scroll;
  drawn_last_line = last;
  drawn_background = model.get_background();
  drawn_generation = model.get_layout_generation();
  drawn_glyphs = &glyphs;
  drawn_selection = model.has_selection();
  memcpy(drawn_sel, sel, sizeof sel);
}

vesk_bitmap_damage vesk_textctrl_renderer::take_damage() {
  const vesk_bitmap_damage taken = damage;
  damage = vesk_bitmap_damage::none();
  return taken;
}
