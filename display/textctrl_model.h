// vesk_textctrl_model: the scrollback pane's content and geometry without the toolkit:
// everything ever appended, laid out into display lines with word wrap, the scroll
// position, and hit testing. The pane window (vesk_textctrl) draws it and feeds it events.
//
// Storage keeps each byte once. The appended text (tabs already expanded) lives in one
// arena; a colour record marks each place where the foreground changed; a display line is
// just the offset where it starts plus a hard-newline mark. A line's text is the arena
// range up to the next line's start (less the newline), so laying the text out again after
// a resize only rebuilds the offsets. Widths come from a per-byte table the font fills
// (set_char_widths), so the model is tested without fonts.
//
// The scrollback is bounded, whatever the server sends: past max_lines display lines, or
// past max_bytes of text (each colour change counting as color_record_size bytes more),
// the oldest lines go, a tenth of the bound at once and up to the start of a line of the
// text where one lies near; a last line that alone passes the bound (it never wraps: its
// bytes have no width, or wrapping is off) keeps only its newest part. Line indexes then
// move down by the number dropped: the model
// moves its scroll position and selection itself, and those who keep indexes of their own
// follow get_dropped_lines().
//
// Layer: display model (no toolkit). All calls come from the GUI thread; line_lock guards
// the lines and the stored text for the whole of append, clear, rewrap and the owner's
// drawing, as the pane takes it around its repaint.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "display/text_arena.h"

// What the model asks of the window that shows it.
class vesk_textctrl_view {
public:
  virtual ~vesk_textctrl_view() = default;
  virtual void request_repaint() = 0;
};

class vesk_textctrl_model {
public:
  static constexpr int max_append_length = 5999;  // characters kept per append
  // The line table starts this big and doubles.
  static constexpr int line_table_start = 256;
  static constexpr int tab_stop = 8;
  // Bytes of one line-table entry and of one colour-change record.
  static constexpr int line_record_size = sizeof(uint64_t);
  static constexpr int color_record_size = sizeof(uint64_t);
  // Far above a long evening's play.
  static constexpr int default_max_lines = 500000;
  static constexpr uint64_t default_max_bytes = uint64_t(64) << 20;

  vesk_textctrl_model();
  vesk_textctrl_model(const vesk_textctrl_model&) = delete;
  vesk_textctrl_model& operator=(const vesk_textctrl_model&) = delete;

  void set_view(vesk_textctrl_view* v) { view = v; }

  // Appends text in the foreground colour. Does not repaint: the owner asks for one
  // repaint per batch.
  void append(const char* text);
  void append(const char* text, int length);
  // Empties the control: selection dropped, repaint requested, line 0 exists.
  void clear();
  // Colours are packed 0xRRGGBB. Only text appended afterwards takes the new foreground.
  void set_colors(uint32_t new_foreground, uint32_t new_background);
  void set_background(uint32_t new_background);
  uint32_t get_foreground() const { return foreground; }
  uint32_t get_background() const { return background; }
  uint32_t get_normal_background() const { return normal_background; }

  // Pixel width of every byte (bytes outside 32..126 should be 0) and the row height;
  // lays the text out again.
  void set_char_widths(const int widths[256], int new_line_height);
  int get_char_width(unsigned char c) const { return char_width[c]; }
  int get_line_height() const { return line_height; }
  // The widest of the characters 32..126, and the line height.
  void get_text_size(int* width, int* height) const;
  int text_width(const char* text) const;

  // The pane's size in pixels; a new width lays the text out again.
  void set_size(int width, int height);
  int get_width() const { return panel_width; }
  int get_height() const { return panel_height; }

  void set_wrap(bool on) { wrap = on ? 1 : 0; }
  int get_wrap() const { return wrap; }
  void set_frozen(bool on) { frozen = on ? 1 : 0; }
  int get_frozen() const { return frozen; }
  void set_top_anchored(bool on) { top_anchored = on ? 1 : 0; }
  int get_top_anchored() const { return top_anchored; }

  // Drops the selection, lays every stored byte out again at the current width.
  void rewrap();

  // Scrolling; positions are line indexes.
  int get_visible_line_count() const;
  void set_scroll_position(int line);
  int clamp_scroll_position(int top_line);
  void get_scroll_info(int* top_line, int* line_count, int* visible_rows) const;
  int get_scroll_position() const { return scroll_position; }
  int get_last_line() const { return (int)lines.size() - 1; }

  // Line and character offset under a point in panel pixels.
  void translate_xy_to_line_and_offset(int x, int y, int* line, int* offset) const;

  // Line access (indexes 0 .. get_last_line()).
  bool line_hard_newline(int line) const;
  int line_length(int line) const;
  std::string line_text(int line) const;
  // Calls piece(text, length, colour) for the parts of a line that share one colour and
  // one arena block, in order. Call under line_lock when other code may append.
  template <class F>
  void for_each_line_piece(int line, F&& piece) const;
  // The same from the character at offset from of the line on; piece returns false to
  // stop, so a drawing that has reached the pane's edge need not walk the rest.
  template <class F>
  void for_each_line_piece_from(int line, int64_t from, F&& piece) const;

  // Selection (ends included); the mouse handling sets it.
  bool has_selection() const { return selection_shown != 0; }
  void set_selection(int start_line, int start_offset, int end_line, int end_offset);
  void clear_selection();
  int sel_start_line = 0, sel_start_offset = 0, sel_end_line = 0, sel_end_offset = 0;

  // Changes whenever laid-out lines may have changed other than by growing at the end
  // (clear, re-layout); the renderer then redraws everything.
  uint64_t get_layout_generation() const { return layout_generation; }

  // Bytes held for text, lines and colours.
  size_t memory_bytes() const;

  // The bound (at least 10 lines and 10 bytes); applies from the next append.
  void set_limits(int new_max_lines, uint64_t new_max_bytes);
  // Lines dropped from the front since construction.
  uint64_t get_dropped_lines() const { return dropped_lines; }
  // Bytes of kept text plus color_record_size per colour change: what max_bytes bounds.
  uint64_t kept_bytes() const;

  mutable std::mutex line_lock;

private:
  static constexpr uint64_t hard_newline_bit = uint64_t(1) << 63;
  static constexpr uint64_t offset_mask = hard_newline_bit - 1;
  static constexpr uint64_t max_offset = (uint64_t(1) << 40) - 1;  // colour records' range

  void repaint();
  void layout(uint64_t from, uint64_t to);
  void break_last_line(uint64_t position, int w);
  int64_t stretch_width(const char* piece, int count) const;
  void lay_out_stretch(const char* piece, int count, uint64_t position);
  void start_line(uint64_t offset, bool after_hard_newline);
  void reset_lines();
  uint64_t bytes_from(int line) const;
  uint64_t bytes_from_offset(uint64_t offset) const;
  void drop_oldest_lines();
  void drop_selection();  // without a repaint request: the lines change under line_lock
  uint64_t line_start(int line) const { return lines[line] & offset_mask; }
  uint64_t line_end(int line) const;
  size_t color_index_at(uint64_t offset) const;
  uint32_t record_color(size_t index) const { return (uint32_t)(colors[index] & 0xffffff); }
  uint64_t record_offset(size_t index) const { return colors[index] >> 24; }

  vesk_textctrl_view* view = nullptr;
  vesk_text_arena text;
  // Where the kept text starts: the bytes before it in the first block were dropped.
  uint64_t first_kept = 0;
  std::vector<uint64_t> lines;   // start offset | hard_newline_bit
  std::deque<uint64_t> colors;  // offset << 24 | 0xRRGGBB, where the foreground changed
  int column = 0;
  int at_start = 1;
  int frozen = 0;
  int wrap = 1;
  int top_anchored = 0;
  int scroll_position = 0;
  int panel_width = 0;
  int panel_height = 0;
  int laid_out_width = -1;
  int line_height = 0;
  int char_width[256] = {};
  int widest_char = 0;  // the largest of char_width
  uint32_t background = 0, normal_background = 0, foreground = 0xffffff;
  int selection_shown = 0;
  uint64_t layout_generation = 0;
  int max_lines = default_max_lines;
  uint64_t max_bytes = default_max_bytes;
  uint64_t dropped_lines = 0;

  // Layout state of the last line.
  int64_t last_width = 0;
  uint64_t last_blank = 0;  // offset + 1 of the last blank on the last line; 0 for none
  bool last_unbreakable = false;
};

template <class F>
void vesk_textctrl_model::for_each_line_piece(int line, F&& piece) const {
  for_each_line_piece_from(line, 0, [&](const char* p, int n, uint32_t color) {
    piece(p, n, color);
    return true;
  });
}

template <class F>
void vesk_textctrl_model::for_each_line_piece_from(int line, int64_t from, F&& piece) const {
  if (line < 0 || line >= (int)lines.size() || from < 0) return;
  uint64_t start = line_start(line) + (uint64_t)from;
  uint64_t end = line_end(line);
  if (start >= end) return;
  size_t c = color_index_at(start);
  bool going = true;
  while (start < end && going) {
    uint64_t stop = end;
    if (c + 1 < colors.size() && record_offset(c + 1) < stop) stop = record_offset(c + 1);
    uint32_t color = c < colors.size() ? record_color(c) : foreground;
    text.for_each_piece(start, stop, [&](const char* p, int n) {
      if (going) going = piece(p, n, color);
    });
    start = stop;
    ++c;
  }
}
