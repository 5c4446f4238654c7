#include "display/textctrl_model.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_scan.h"
#include "foundation/log.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

vesk_textctrl_model::vesk_textctrl_model() {
  lines.reserve(line_table_start);
  reset_lines();
}

void vesk_textctrl_model::repaint() {
  if (view) view->request_repaint();
}

void vesk_textctrl_model::reset_lines() {
  lines.clear();
  lines.push_back(first_kept);
  last_width = 0;
  last_blank = 0;
  last_unbreakable = false;
}

uint64_t vesk_textctrl_model::line_end(int line) const {
  if (line + 1 < (int)lines.size()) {
    uint64_t next = line_start(line + 1);
    return (lines[line] & hard_newline_bit) ? next - 1 : next;
  }
  return text.size();
}

size_t vesk_textctrl_model::color_index_at(uint64_t offset) const {
  // The last record at or before the offset; the first record sits at 0 or before any text.
  size_t low = 0, high = colors.size();
  while (high - low > 1) {
    size_t mid = (low + high) / 2;
    if (record_offset(mid) <= offset) low = mid;
    else high = mid;
  }
  return low;
}

void vesk_textctrl_model::append(const char* text_in) {
  append(text_in, text_in ? (int)strlen(text_in) : 0);
}

void vesk_textctrl_model::append(const char* in, int length) {
  if (!in || length < 0) length = 0;
  if (at_start) {
    while (length > 0 && *in == '\n') {
      ++in;
      --length;
    }
    at_start = 0;
  }
  std::lock_guard<std::mutex> hold(line_lock);
  char buffer[max_append_length];
  const char* stored = in;
  int n = length;
  if (length == 0 || (length <= max_append_length && !memchr(in, '\t', (size_t)length))) {
    // Nothing to expand or cut: the text is stored as it came, and the column only needs
    // the characters after its last newline or carriage return.
    int after = vesk_find_last_of2(in, length, '\n', '\r') + 1;
    int64_t counted = after > 0 ? 0 : column;
    column = (int)std::min<int64_t>(counted + (length - after), 0x7fffffff);
  } else {
    n = 0;
    for (int i = 0; i < length; ++i) {
      char c = in[i];
      if (c == '\t') {
        int next = (column / tab_stop + 1) * tab_stop;
        while (column < next) {
          if (n < max_append_length) buffer[n++] = ' ';
          ++column;
        }
        continue;
      }
      if (c == '\n' || c == '\r') column = 0;
      else if (column < 0x7fffffff) ++column;
      if (n < max_append_length) buffer[n++] = c;
    }
    stored = buffer;
  }
  if (n == 0) return;
  uint64_t from = text.size();
  if (from + (uint64_t)n > max_offset) {
    vesk_log_at_level(2, "Error in vesk_textctrl::append(), scrollback full.\n");
    return;
  }
  if (colors.empty() || record_color(colors.size() - 1) != foreground)
    colors.push_back(from << 24 | foreground);
  text.append(stored, (size_t)n);
  layout(from, text.size());
  if ((int)lines.size() > max_lines || kept_bytes() > max_bytes) drop_oldest_lines();
}

uint64_t vesk_textctrl_model::bytes_from(int line) const {
  return bytes_from_offset(line_start(line));
}

uint64_t vesk_textctrl_model::bytes_from_offset(uint64_t offset) const {
  size_t first_color = color_index_at(offset);
  return text.size() - offset + (uint64_t)(colors.size() - first_color) * color_record_size;
}

uint64_t vesk_textctrl_model::kept_bytes() const { return bytes_from(0); }

void vesk_textctrl_model::set_limits(int new_max_lines, uint64_t new_max_bytes) {
  max_lines = std::max(new_max_lines, 10);
  max_bytes = std::max<uint64_t>(new_max_bytes, 10);
}

// Drops the oldest lines down to nine tenths of the bound, in one go: dropping moves every
// kept line's record, so it is done seldom and in bulk. A last line longer than that on
// its own (zero-width bytes, or no wrapping) loses its oldest part, so what is kept starts
// inside it.
void vesk_textctrl_model::drop_oldest_lines() {
  const int last = (int)lines.size() - 1;
  const int keep_lines = max_lines - max_lines / 10;
  const uint64_t keep_bytes = max_bytes - max_bytes / 10;
  int drop = std::max(0, (int)lines.size() - keep_lines);
  if (bytes_from(drop) > keep_bytes) {
    // The fewest lines whose dropping leaves at most keep_bytes; the last line stays.
    int low = drop, high = last;
    while (low < high) {
      int mid = low + (high - low) / 2;
      if (bytes_from(mid) > keep_bytes) low = mid + 1;
      else high = mid;
    }
    drop = low;
  }
  // The kept text starts where a line of the text starts, unless that lies beyond the next
  // tenth of the bound (one line wrapped over and over).
  const int reach = std::min(last, drop + std::max(1, max_lines / 10));
  for (int line = drop; line <= reach; ++line) {
    if (line > 0 && (lines[line - 1] & hard_newline_bit)) {
      drop = line;
      break;
    }
  }
  const uint64_t line_begin = line_start(drop);
  uint64_t start = line_begin;
  if (bytes_from_offset(start) > keep_bytes) {
    // Only the last line can be this long: the first offset from which on the rest fits.
    uint64_t low = start, high = text.size();
    while (low < high) {
      uint64_t mid = low + (high - low) / 2;
      if (bytes_from_offset(mid) > keep_bytes) low = mid + 1;
      else high = mid;
    }
    start = low;
  }
  const uint64_t cut = start - line_begin;  // characters cut from the front of the last line
  if (drop <= 0 && cut == 0) return;

  int64_t cut_width = 0;
  text.for_each_piece(line_begin, start,
                      [&](const char* p, int n) { cut_width += stretch_width(p, n); });
  const size_t first_color = color_index_at(start);
  const uint64_t blocks = start >> vesk_text_arena::block_shift;
  const uint64_t shift = blocks << vesk_text_arena::block_shift;
  text.drop_blocks((size_t)blocks);
  lines.erase(lines.begin(), lines.begin() + drop);
  lines.front() = (lines.front() & hard_newline_bit) | start;
  first_kept = start - shift;
  for (uint64_t& l : lines) l = (l & hard_newline_bit) | ((l & offset_mask) - shift);
  colors.erase(colors.begin(), colors.begin() + (std::ptrdiff_t)first_color);
  for (size_t c = 0; c < colors.size(); ++c) {
    // The first kept record gives the colour of the first kept byte.
    uint64_t offset = c == 0 ? start : record_offset(c);
    colors[c] = (offset - shift) << 24 | record_color(c);
  }
  if (last_blank) last_blank = last_blank - 1 < start ? 0 : last_blank - shift;

  dropped_lines += (uint64_t)drop;
  ++layout_generation;
  const int new_last = (int)lines.size() - 1;
  const int lowest = top_anchored ? 0 : std::min(get_visible_line_count() - 1, new_last);
  scroll_position = std::max(scroll_position - drop, lowest);
  if (selection_shown) {
    if (sel_end_line < drop) {
      drop_selection();
    } else {
      sel_end_line -= drop;
      sel_start_line -= drop;
      if (sel_start_line < 0) sel_start_line = sel_start_offset = 0;
    }
  }
  if (cut == 0) return;
  if (selection_shown) {
    // The cut line is line 0 now; offsets on it move with its text.
    if (sel_end_line == 0 && (uint64_t)sel_end_offset < cut) {
      drop_selection();
    } else {
      if (sel_start_line == 0)
        sel_start_offset = (int)std::max<int64_t>(0, (int64_t)sel_start_offset - (int64_t)cut);
      if (sel_end_line == 0) sel_end_offset -= (int)cut;
    }
  }
  if (last_unbreakable) {
    // It never broke because its first character was too wide; the kept part has another
    // first character, so it is laid out afresh.
    drop_selection();
    last_width = 0;
    last_blank = 0;
    last_unbreakable = false;
    layout(start - shift, text.size());
  } else {
    last_width -= cut_width;
  }
}

void vesk_textctrl_model::start_line(uint64_t offset, bool after_hard_newline) {
  if (after_hard_newline) lines.back() |= hard_newline_bit;
  if (lines.size() == lines.capacity()) lines.reserve(lines.capacity() * 2);
  lines.push_back(offset);
  if (!frozen && !top_anchored) scroll_position = (int)lines.size() - 1;
  last_width = 0;
  last_blank = 0;
  last_unbreakable = false;
}

// Lays out stored bytes [from, to) onto the last line and the lines after it. A line
// breaks at the first character that makes it as wide as the pane or wider: after the
// last blank before that character when there is one, else just before it; a line whose
// first character alone is too wide never breaks.
void vesk_textctrl_model::layout(uint64_t from, uint64_t to) {
  uint64_t position = from;
  text.for_each_piece(from, to, [&](const char* piece, int count) {
    int i = 0;
    while (i < count) {
      const char* newline = (const char*)memchr(piece + i, '\n', (size_t)(count - i));
      int end = newline ? (int)(newline - piece) : count;
      int length = end - i;
      if (length > 0) {
        // When even the widest characters could not reach the pane's edge, or the line
        // cannot break, the stretch only adds its width and perhaps a blank.
        if (!wrap || last_unbreakable ||
            last_width + (int64_t)length * widest_char < (int64_t)panel_width) {
          last_width += stretch_width(piece + i, length);
          int blank = vesk_find_last_of2(piece + i, length, ' ', '\t');
          if (blank >= 0) last_blank = position + (uint64_t)blank + 1;
        } else {
          lay_out_stretch(piece + i, length, position);
        }
        position += (uint64_t)length;
      }
      i = end;
      if (newline) {
        start_line(position + 1, true);
        ++position;
        ++i;
      }
    }
  });
}

int64_t vesk_textctrl_model::stretch_width(const char* piece, int count) const {
  const unsigned char* bytes = (const unsigned char*)piece;
  int64_t a = 0, b = 0, c = 0, d = 0;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    a += char_width[bytes[i]];
    b += char_width[bytes[i + 1]];
    c += char_width[bytes[i + 2]];
    d += char_width[bytes[i + 3]];
  }
  for (; i < count; ++i) a += char_width[bytes[i]];
  return a + b + c + d;
}

// A stretch without newlines that may break, character by character; position is the
// stored offset of its first byte.
void vesk_textctrl_model::lay_out_stretch(const char* piece, int count, uint64_t position) {
  const unsigned char* bytes = (const unsigned char*)piece;
  const int64_t limit = panel_width;
  // The last line's width and blank live in locals while the stretch is walked, so the
  // loop keeps them in registers; they go back to the members around every break.
  int64_t width = last_width;
  uint64_t blank = last_blank;
  for (int i = 0; i < count; ++i, ++position) {
    unsigned char c = bytes[i];
    int w = char_width[c];
    if (width + w >= limit && wrap && !last_unbreakable) {
      last_width = width;
      last_blank = blank;
      break_last_line(position, w);
      width = last_width;
      blank = last_blank;
    }
    width += w;
    if (is_blank((char)c)) blank = position + 1;
  }
  last_width = width;
  last_blank = blank;
}

// The character at position, w pixels wide, does not fit on the last line: breaks it
// until the character fits or the line cannot break.
void vesk_textctrl_model::break_last_line(uint64_t position, int w) {
  while (wrap && !last_unbreakable && last_width + w >= panel_width) {
    uint64_t first = line_start((int)lines.size() - 1);
    uint64_t brk;
    if (last_blank) brk = last_blank;
    else if (position == first) {
      last_unbreakable = true;
      break;
    } else brk = position;
    start_line(brk, false);
    for (uint64_t p = brk; p < position; ++p) {
      char b = text.at(p);
      last_width += char_width[(unsigned char)b];
      if (is_blank(b)) last_blank = p + 1;
    }
  }
}

void vesk_textctrl_model::clear() {
  clear_selection();
  repaint();
  std::lock_guard<std::mutex> hold(line_lock);
  ++layout_generation;
  scroll_position = 0;
  column = 0;
  at_start = 1;
  text.clear();
  colors.clear();
  first_kept = 0;
  reset_lines();
}

void vesk_textctrl_model::rewrap() {
  clear_selection();
  repaint();
  std::lock_guard<std::mutex> hold(line_lock);
  ++layout_generation;
  scroll_position = 0;
  reset_lines();
  layout(first_kept, text.size());
}

void vesk_textctrl_model::set_colors(uint32_t new_foreground, uint32_t new_background) {
  foreground = new_foreground & 0xffffff;
  background = normal_background = new_background & 0xffffff;
}

void vesk_textctrl_model::set_background(uint32_t new_background) {
  background = new_background & 0xffffff;
}

void vesk_textctrl_model::set_char_widths(const int widths[256], int new_line_height) {
  widest_char = 0;
  for (int i = 0; i < 256; ++i) {
    char_width[i] = std::max(0, widths[i]);
    widest_char = std::max(widest_char, char_width[i]);
  }
  line_height = new_line_height;
  rewrap();
}

void vesk_textctrl_model::get_text_size(int* width, int* height) const {
  int widest = 0;
  for (int c = 32; c <= 126; ++c) widest = std::max(widest, char_width[c]);
  if (width) *width = widest;
  if (height) *height = line_height;
}

int vesk_textctrl_model::text_width(const char* t) const {
  int sum = 0;
  if (t)
    for (; *t; ++t) sum += char_width[(unsigned char)*t];
  return sum;
}

void vesk_textctrl_model::set_size(int width, int height) {
  panel_width = width;
  panel_height = height;
  if (width != laid_out_width) {
    laid_out_width = width;
    rewrap();
  }
  repaint();
}

int vesk_textctrl_model::get_visible_line_count() const {
  if (line_height <= 0) {
    vesk_log_at_level(2, "Error in vesk_textctrl::get_visible_line_count(), font height %d.\n",
                      line_height);
    return 20;
  }
  return std::max(1, panel_height / line_height);
}

void vesk_textctrl_model::set_scroll_position(int line) {
  long long high = get_last_line();
  if (!top_anchored) high += get_visible_line_count();
  long long p = std::min<long long>(std::max(line, 0), high);
  scroll_position = (int)p;
  repaint();
}

int vesk_textctrl_model::clamp_scroll_position(int top_line) {
  long long wanted = top_line;
  if (!top_anchored) wanted += get_visible_line_count();
  wanted = std::min<long long>(std::max<long long>(wanted, -0x7fffffffLL), 0x7fffffffLL);
  set_scroll_position((int)wanted);
  return (int)wanted;
}

void vesk_textctrl_model::get_scroll_info(int* top_line, int* line_count,
                                          int* visible_rows) const {
  int visible = get_visible_line_count();
  int top = top_anchored ? scroll_position : scroll_position - visible;
  int count = top_anchored ? get_last_line() + visible + 1 : get_last_line();
  if (top_line) *top_line = top;
  if (line_count) *line_count = count;
  if (visible_rows) *visible_rows = visible;
}

void vesk_textctrl_model::translate_xy_to_line_and_offset(int x, int y, int* line,
                                                         int* offset) const {
  int l = 0, o = 0;
  int h = line_height;
  if (h <= 0) {
    vesk_log_at_level(2, "Error in vesk_textctrl::translate_xy_to_line_and_offset(), font height "
                      "%d.\n", h);
  } else {
    auto floor_div = [](long long a, long long b) {
      long long q = a / b;
      return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
    };
    long long ll = top_anchored
                       ? (long long)std::max(scroll_position, 0) + floor_div(y, h)
                       : (long long)scroll_position + floor_div((long long)y - (panel_height - h), h);
    ll = std::max<long long>(0, std::min<long long>(ll, get_last_line()));
    l = (int)ll;
    long long target = std::max(x, 0);
    long long sum = 0;
    int index = 0;
    bool found = false;
    for_each_line_piece(l, [&](const char* p, int n, uint32_t) {
      for (int i = 0; i < n && !found; ++i, ++index) {
        sum += char_width[(unsigned char)p[i]];
        if (sum >= target) {
          o = index;
          found = true;
        }
      }
    });
    if (!found) o = index;
  }
  if (line) *line = l;
  if (offset) *offset = o;
}

bool vesk_textctrl_model::line_hard_newline(int line) const {
  return line >= 0 && line < (int)lines.size() && (lines[line] & hard_newline_bit);
}

int vesk_textctrl_model::line_length(int line) const {
  if (line < 0 || line >= (int)lines.size()) return 0;
  return (int)(line_end(line) - line_start(line));
}

std::string vesk_textctrl_model::line_text(int line) const {
  std::string out;
  for_each_line_piece(line, [&](const char* p, int n, uint32_t) { out.append(p, n); });
  return out;
}

void vesk_textctrl_model::set_selection(int start_line, int start_offset, int end_line,
                                        int end_offset) {
  sel_start_line = start_line;
  sel_start_offset = start_offset;
  sel_end_line = end_line;
  sel_end_offset = end_offset;
  selection_shown = 1;
  repaint();
}

void vesk_textctrl_model::drop_selection() {
  selection_shown = 0;
  sel_start_line = sel_start_offset = sel_end_line = sel_end_offset = 0;
}

void vesk_textctrl_model::clear_selection() {
  drop_selection();
  repaint();
}

size_t vesk_textctrl_model::memory_bytes() const {
  return text.memory_bytes() + lines.capacity() * sizeof(lines[0]) +
         colors.size() * sizeof(colors[0]);
}
