// vesk_textctrl_renderer: draws a scrollback model into a panel's backing bitmap with a
// glyph set. Only the strips that held text are cleared on an ordinary repaint; when the
// view moves forward by less than a screen (new lines in follow mode, a scroll down) the
// picture already drawn moves up (the bitmap's ring of rows turns; no pixel is copied) and
// only the rows whose lines are new to the screen or grew are drawn, so a repaint costs
// about as many rows as lines arrived. A line that grew is drawn on from where the last
// repaint stopped, so a long line that keeps growing (or whose bytes have no width) costs
// only its new characters.
// A full clear (new size, colours, font, layout or selection) redraws everything.
// Layer: display model (no toolkit). GUI thread only; takes the model's line_lock.
#pragma once

#include <cstdint>
#include <vector>

#include "display/bitmap.h"

class vesk_glyph_set;
class vesk_textctrl_model;

class vesk_textctrl_renderer {
public:
  // The next repaint clears and redraws the whole bitmap.
  void reset_dirty_rows() { full_clear = true; }
  // Draws the model's visible lines into the bitmap (the panel's size).
  void repaint(const vesk_textctrl_model& model, vesk_bitmap& bitmap,
               const vesk_glyph_set& glyphs);
  // Rows drawn by the last repaint (for measuring).
  int rows_drawn() const { return last_rows_drawn; }
  // What the repaints since the last call changed in the bitmap, for the copy to the screen.
  vesk_bitmap_damage take_damage();

private:
  // How far drawing a line got: the next character, where it goes, and the ink so far.
  struct line_progress {
    int line = -1;
    long long index = 0;
    long long x = 1;
    long long ink_right = 0;
    int ink_rows = 0;
  };
  // Draws a line from the given progress on (from its start with a fresh one), its top
  // at the given y.
  line_progress draw_line(const vesk_textctrl_model& model, vesk_bitmap& bitmap,
                          const vesk_glyph_set& glyphs, int top, const line_progress& from);
  // The pixel words of a text colour (0xRRGGBB) over the background at every coverage,
  // kept for the last 32 colours (the sixteen of the escape codes in both intensities,
  // with room for the server's others).
  const uint32_t* solid_words(uint32_t foreground, uint32_t background);

  bool full_clear = true;
  std::vector<int> dirty_widths;  // per row, the width drawn there last time
  // Per picture row, the x from which on it holds nothing but the background.
  std::vector<int> ink;
  // What the pixels show now.
  int drawn_width = -1, drawn_height = -1, drawn_line_height = -1;
  int drawn_scroll = 0, drawn_last_line = 0;
  uint32_t drawn_background = 0;
  uint64_t drawn_generation = 0;
  const vesk_glyph_set* drawn_glyphs = nullptr;
  bool drawn_selection = false;
  int drawn_sel[4] = {};
  int last_rows_drawn = 0;
  line_progress last_line_drawn;  // the last line as the previous repaint left it
  vesk_bitmap_damage damage;  // since the last take_damage; everything at first
  std::vector<unsigned char*> row_buffer;  // the picture rows of the line being drawn
  struct solid_table {
    uint32_t foreground = 0, background = 0;
    uint32_t words[256];
  };
  std::vector<solid_table> solids;
  size_t next_solid = 0;  // the oldest once all are made
};
