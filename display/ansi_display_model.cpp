/*
 * Turns a server byte stream with ANSI colour escapes into coloured text, and keeps the scrolling
 * state of the view. display_socket_data parses bytes into a stack buffer and sends escapes
 * through process_ansi_code and process_ansi_color to apply_color. write_text hands each piece to
 * three places in order: the pending run (add_run_text, closed by rerender_flush into
 * vesk_run_store), the text control unless updates are suspended, and the line hook through
 * collect_line. Colour passes through stages: attribute/color_code as parsed, applied_* to skip
 * repeats, current_* for the text control, and pending_* for the run being gathered. The stored
 * runs let rerender rebuild the text control and let the HTML and plain logs be written.
 */
#include "display/ansi_display_model.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "display/ansi_colors.h"
#include "foundation/byte_scan.h"
#include "foundation/transliterate.h"
#include "foundation/log.h"

// Shared by every display model: set while collect_line or flush_partial_line hands a line to a
// hook, so text a hook writes does not reach a hook again.
int line_hook_busy = 0;

namespace {

constexpr uint32_t grey64 = 0x404040;
constexpr uint32_t black = 0x000000;
// Parameters grow as value * 16 + digit; any value at or below this limit stays within INT_MAX
// after one more step, since (INT_MAX / 16 - 9) * 16 + 9 <= INT_MAX.
constexpr int parameter_limit = INT_MAX / 16 - 9;  // beyond it the value just saturates

// Table slot of a colour code, or -1.
int slot_of_code(int code) {
  // Codes are parameters read with their digits as hex nibbles, so the digits 31..37 arrive as
  // 0x31..0x37; 0 (after ESC[0m) takes the default slot.
  switch (code) {
    case 0: return ansi_default;
    case 0x31: return ansi_red;
    case 0x32: return ansi_green;
    case 0x33: return ansi_yellow;
    case 0x34: return ansi_blue;
    case 0x35: return ansi_purple;
    case 0x36: return ansi_cyan;
    case 0x37: return ansi_white;
    default: return -1;
  }
}

// The HTML class of a run's style, or null for a code outside the table.
const char* html_color_name(int code) {
  // 0 and 0x37 share the class "white", so reset text and explicit white export alike.
  switch (code) {
    case 0:
    case 0x37: return "white";
    case 0x31: return "red";
    case 0x32: return "green";
    case 0x33: return "yellow";
    case 0x34: return "blue";
    case 0x35: return "purple";
    case 0x36: return "cyan";
    default: return nullptr;
  }
}

// Counts '\n' bytes in text[0, length) by jumping from one memchr hit to the next; a length of 0
// gives 0.
long long count_newlines(const char* text, int length) {
  long long count = 0;
  const char* end = text + length;
  while ((text = (const char*)memchr(text, '\n', (size_t)(end - text))) != nullptr) {
    ++count;
    ++text;
  }
  return count;
}

// Saved logs never carry control bytes other than newline and tab.
inline char export_byte(char c) {
  unsigned char u = (unsigned char)c;
  // Example: ESC (27) and DEL become '.', tab and newline pass, and bytes of 128 and above are
  // kept as they are.
  return (u < 32 && u != '\n' && u != '\t') || u == 127 ? '.' : c;
}

}  // namespace

// ---- styled runs ----

void vesk_run_store::append(const char* text, int length, uint32_t color, int attr,
                            int code) {
  // Nothing is stored for an empty or negative length; text longer than max_run_length is cut,
  // which is why add_run_text splits long text itself.
  if (length <= 0) return;
  if (length > max_run_length) length = max_run_length;
  // A run that would cross the block's end opens a new block of first_capacity bytes, or the run's
  // length when larger, so each run lies whole in one block; for_each and drop_oldest_runs step to
  // the next block on exactly this test. After clear, last_block_used equals block_size, forcing
  // this path on the first append.
  if (last_block_used + length > block_size) {
    last_capacity = std::max(first_capacity, length);
    blocks.emplace_back(new char[last_capacity]);
    last_block_used = 0;
  }
  // Example: capacity 4096 with 4000 used and a 200-byte run grows to max(8192, 4200) = 8192,
  // copying the used bytes over.
  if (last_block_used + length > last_capacity) {
    // The last block grows by doubling, up to a whole block.
    const int capacity =
        std::min(block_size, std::max(2 * last_capacity, last_block_used + length));
    std::unique_ptr<char[]> grown(new char[capacity]);
    memcpy(grown.get(), blocks.back().get(), (size_t)last_block_used);
    blocks.back() = std::move(grown);
    last_capacity = capacity;
  }
  memcpy(blocks.back().get() + last_block_used, text, (size_t)length);
  last_block_used += length;
  // The code 0x31..0x37 packs into three bits as 1..7, 0 meaning no code, and for_each adds 0x30
  // back; e.g. 0x34 is stored as 4. Colour keeps 24 bits and the attribute 5 bits from bit 27.
  uint32_t code_index = code ? (uint32_t)(code - 0x30) & 7 : 0;
  records.push_back({(uint32_t)length, (color & 0xffffff) | code_index << 24 |
                                           (uint32_t)(attr & 31) << 27});
  newlines += count_newlines(text, length);
  text_bytes += (uint64_t)length;
  // Trimming starts only past the bound and then goes down to nine tenths, so it runs once per
  // tenth of growth rather than on every append.
  if (newlines > max_lines || kept_bytes() > max_bytes) drop_oldest_runs();
}

void vesk_run_store::clear() {
  blocks.clear();
  // Makes the next append open a fresh block.
  last_block_used = block_size;
  last_capacity = 0;
  first_block_start = 0;
  records.clear();
  newlines = 0;
  text_bytes = 0;
}

void vesk_run_store::set_limits(int new_max_lines, uint64_t new_max_bytes) {
  // Bounds under 10 are raised to 10.
  max_lines = std::max(new_max_lines, 10);
  max_bytes = std::max<uint64_t>(new_max_bytes, 10);
}

// Lets go of the first length bytes of the first run, the whole run when that is all of it.
void vesk_run_store::drop_front(int length) {
  // Needs a non-empty store and a length no larger than the first run's. Newlines and bytes are
  // counted off before first_block_start moves, while front_text still points at the dropped
  // bytes.
  record& first = records.front();
  newlines -= count_newlines(front_text(), length);
  text_bytes -= (uint64_t)length;
  first_block_start += length;
  // A partial drop only shortens the record; its remaining text starts at the moved
  // first_block_start.
  if (length < (int)first.length) {
    first.length -= (uint32_t)length;
    return;
  }
  records.pop_front();
  // With the last run gone, clear resets the blocks so the next append starts over.
  if (records.empty()) {
    clear();
    return;
  }
  // The next run starts the next block when it did not fit after this one.
  if (first_block_start + (int)records.front().length > block_size) {
    blocks.erase(blocks.begin());
    first_block_start = 0;
  }
}

void vesk_run_store::drop_oldest_runs() {
  // Example: max_lines 1000 trims to at most 900 newlines.
  const long long keep_lines = max_lines - max_lines / 10;
  const uint64_t keep_bytes = max_bytes - max_bytes / 10;
  // Whole runs go first, but the last run always stays.
  while (records.size() > 1 && (newlines > keep_lines || kept_bytes() > keep_bytes))
    drop_front(records.front().length);
  // One run alone over the bound keeps its newest part.
  if (kept_bytes() > keep_bytes) drop_front((int)(kept_bytes() - keep_bytes));
  // On to the start of a line, when one begins in the next tenth of the bound; a line
  // longer than that keeps its newest part, as the scrollback does.
  uint64_t reach = max_bytes / 10;
  // The search for a newline goes over at most a tenth of max_bytes, reach falling by each run
  // passed, and never looks into the last run, so at least one run survives.
  size_t through = 0;  // runs before the one with the newline
  int newline_at = -1;    // where in its run
  size_t block = 0;
  int used = first_block_start;
  for (const record& r : records) {
    if (reach == 0 || through + 1 >= records.size()) break;
    // The same block stepping as for_each, so text points at this run's bytes.
    if (used + (int)r.length > block_size) {
      ++block;
      used = 0;
    }
    const char* text = blocks[block].get() + used;
    const char* newline = (const char*)memchr(text, '\n', r.length);
    if (newline) {
      newline_at = (int)(newline - text);
      break;
    }
    // reach may reach zero inside a run; the next pass then stops without a newline found.
    reach -= std::min<uint64_t>(reach, r.length);
    used += (int)r.length;
    ++through;
  }
  if (newline_at < 0) return;
  // Runs before the newline go whole, then the run holding it loses everything through it, so the
  // kept text starts a line. Example: two 50-byte runs without a newline, then a run with '\n' at
  // offset 7: the two go, then 8 bytes of the third.
  for (; through > 0; --through) drop_front(records.front().length);
  drop_front(newline_at + 1);
}

size_t vesk_run_store::memory_bytes() const {
  // Each block but the last counts as a full block_size and the last as last_capacity, however
  // much of the first has been dropped.
  return (blocks.empty() ? 0 : (blocks.size() - 1) * (size_t)block_size + (size_t)last_capacity) +
         records.size() * sizeof(record);
}

// ---- layout and frame ----

vesk_ansi_display_layout vesk_ansi_display_compute_layout(int width, int height,
                                                          int scrollbar_width,
                                                          int scrollbar_least_height,
                                                          bool scrollbar_shown, bool border) {
  vesk_ansi_display_layout l;
  // The bar sits at the right edge. The text area loses the bar's width only when the bar is
  // shown, and with a border a 2-pixel margin on each side: width 500, bar 16 and border give text
  // width 500 - 4 - 16 = 480.
  l.scrollbar_x = width - scrollbar_width;
  l.scrollbar_y = 0;
  l.scrollbar_width = std::max(1, scrollbar_width);
  l.scrollbar_height = std::max({1, scrollbar_least_height, height});
  int bar = scrollbar_shown ? scrollbar_width : 0;
  if (border) {
    l.text_x = 2;
    l.text_y = 2;
    l.text_width = std::max(1, width - 4 - bar);
    l.text_height = std::max(1, height - 4);
  } else {
    l.text_x = 0;
    l.text_y = 0;
    l.text_width = std::max(1, width - bar);
    l.text_height = std::max(1, height);
  }
  return l;
}

void vesk_ansi_display_frame_colors(bool following, bool flashing, int flash_count,
                                    uint32_t* inner, uint32_t* outer) {
  uint32_t in = 0x808080, out = 0xffffff;
  if (!following) {
    in = 0xc00000;
    out = 0xff0000;
  }
  // A flash overrides both colours whatever the follow state.
  if (flashing) in = out = (flash_count & 1) ? 0xffffff : 0x000000;
  if (inner) *inner = in;
  if (outer) *outer = out;
}

// ---- the display model ----

vesk_ansi_display_model::vesk_ansi_display_model() {
  // The same steps as reset_color, leaving colour code 0x37 applied with attribute 0.
  color_code = 0x33;
  process_ansi_color();
  color_code = 0x37;
  process_ansi_color();
}

void vesk_ansi_display_model::repaint_all() {
  if (view) view->repaint_display();
}

void vesk_ansi_display_model::write_parser_buffer(char* buffer, int* count) {
  // Zero bytes are passed on too; write_text then appends nothing.
  write_text(buffer, *count);
  *count = 0;
}

void vesk_ansi_display_model::display_socket_data(const char* bytes, int length) {
  if (!bytes || length <= 0) return;
  // Set for any non-empty input, before parsing.
  output_pending = 1;
  const unsigned char* in = (const unsigned char*)bytes;
  char buffer[parser_buffer_length];
  int n = 0;
  int i = 0;
  while (i < length) {
    if (parse_state == parser_state::text) {
      // A stretch of kept bytes goes into the buffer in one copy, up to where it fills.
      int start = i;
      // stop caps the scan at the buffer's free space, so the copy never overruns buffer; the span
      // vesk_span_in_range counts from i is copied as it is.
      int stop = std::min(length, i + (parser_buffer_length - n));
      i += vesk_span_in_range(bytes + i, stop - i, 28, 126, '\t');
      if (i > start) {
        memcpy(buffer + n, bytes + start, (size_t)(i - start));
        n += i - start;
        if (n == parser_buffer_length) write_parser_buffer(buffer, &n);
        continue;
      }
      // The byte that ended the span is handled alone.
      unsigned char b = in[i++];
      // Bytes of 128 and above show as '.'.
      if (b >= 128) {
        buffer[n++] = '.';
        if (n == parser_buffer_length) write_parser_buffer(buffer, &n);
      } else if (b == 27) {
        // Buffered text is written first, so it keeps the colour in force before the sequence.
        if (n > 0) write_parser_buffer(buffer, &n);
        parse_state = parser_state::after_escape;
        parameter = 0;
      } else if (b == '\n') {
        buffer[n++] = '\n';
        write_parser_buffer(buffer, &n);
        process_ansi_color();
      }
      // Carriage returns, other control bytes and DEL are dropped.
      continue;
    }
    // The escape states take one byte per step; parse_state keeps a cut sequence for the next
    // call.
    unsigned char b = in[i++];
    if (parse_state == parser_state::after_escape) {
      if (b == '[') {
        parse_state = parser_state::in_sequence;
      } else {
        parse_state = parser_state::text;
        process_single_escape(b);
      }
    } else if (b >= '0' && b <= '9') {
      // Example: ESC[31m gives 0x31, the value the case labels in process_ansi_code expect.
      parameter = parameter > parameter_limit ? INT_MAX : parameter * 16 + (b - '0');
    } else {
      // Any other byte, ';' included, ends the sequence as its final byte.
      parse_state = parser_state::text;
      process_ansi_code(parameter, b);
    }
  }
  // What is buffered is written even with a sequence half-read; the sequence completes in a later
  // call.
  write_parser_buffer(buffer, &n);
}

bool vesk_ansi_display_model::screen_blank() const {
  const int last = textctrl.get_last_line();
  const int width = textctrl.get_width();
  bool blank = true;
  // Starts at the first row of the last screenful and stops at the first byte that is not a space
  // or tab. x sums character widths so only columns up to the pane's width are examined; a width
  // of 0 or less examines whole lines.
  for (int line = std::max(0, last - textctrl.get_visible_line_count() + 1); line <= last && blank;
       ++line) {
    // Only what the pane shows counts: a line that does not wrap is looked at up to the
    // pane's edge, so a clear costs the screen, not the length of a long line.
    long long x = 0;
    textctrl.for_each_line_piece_from(line, 0, [&](const char* p, int n, uint32_t) {
      for (int i = 0; i < n && blank && (x < width || width <= 0); ++i) {
        blank = p[i] == ' ' || p[i] == '\t';
        x += textctrl.get_char_width((unsigned char)p[i]);
      }
      return blank && (x < width || width <= 0);
    });
  }
  return blank;
}

void vesk_ansi_display_model::process_single_escape(unsigned char byte) {
  // Only ESC c is acted on; any other single escape is logged and dropped.
  if (byte != 'c') {
    vesk_log_at_level(2, "process_ansi_code(1) - got unhandled code %d.\n", byte);
    return;
  }
  reset_color();
  // The clear pushes everything off the screen; a screen that is blank already stays as it
  // is, so repeated clears cost nothing.
  if (screen_blank()) return;
  // Example: 24 visible rows give 49 newlines.
  int newlines = 2 * textctrl.get_visible_line_count() + 1;
  for (int i = 0; i < newlines; ++i) write_text("\n", 1);
}

// The server parser's parse_state and parameter are left alone, as this parse uses its own local
// value. Plain bytes gather until an ESC; each gathered stretch goes through
// vesk_utf8_to_ascii_buffer into a buffer five times its size plus one, then to write_text.
void vesk_ansi_display_model::write_client_text(const char* text) {
  if (!text || !*text) return;
  output_pending = 1;
  std::string run;
  auto write_run = [&] {
    if (run.empty()) return;
    std::vector<char> ascii(run.size() * 5 + 1);
    int n = vesk_utf8_to_ascii_buffer(run.c_str(), ascii.data(), (int)ascii.size());
    write_text(ascii.data(), n);
    run.clear();
  };
  for (const char* p = text; *p; ++p) {
    if (*p != 27) {
      run += *p;
      continue;
    }
    write_run();
    // ESC followed by anything but '[' is dropped together with that byte.
    if (p[1] != '[') {
      // Client text carries colour sequences only.
      if (p[1]) ++p;
      continue;
    }
    p += 2;
    int value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value > parameter_limit ? INT_MAX : value * 16 + (*p - '0');
      ++p;
    }
    // A sequence cut at the string's end is dropped; nothing of it is kept for a later call.
    if (!*p) break;
    process_ansi_code(value, (unsigned char)*p);
  }
  write_run();
}

void vesk_ansi_display_model::process_ansi_code(int value, unsigned char final_byte) {
  // Only SGR ('m') is handled; each value replaces the attribute or the colour code.
  if (final_byte != 'm') {
    vesk_log_at_level(2, "process_ansi_code(2) - ignoring unhandled code %d.\n", final_byte);
    return;
  }
  switch (value) {
    // 0 clears both; 0x22 (digits 22) clears the attribute only. Every value, an unknown one
    // included, ends in process_ansi_color.
    case 0x00: attribute = 0; color_code = 0; break;
    case 0x01: attribute = ansi_attribute_bold; break;
    case 0x02: attribute = ansi_attribute_dim; break;
    case 0x05: attribute = ansi_attribute_blink; break;
    case 0x07: attribute = ansi_attribute_reverse; break;
    case 0x22: attribute = 0; break;
    case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x36: case 0x37:
      color_code = value;
      break;
    default:
      vesk_log_at_level(2, "error in vesk_ansi_display::process_ansi_code() - bad value '%d'.\n",
                        value);
      break;
  }
  process_ansi_color();
}

void vesk_ansi_display_model::process_ansi_color() {
  int slot = slot_of_code(color_code);
  // An unknown code leaves the colour already in force.
  if (slot < 0) {
    vesk_log_at_level(2, "error in vesk_ansi_display::process_ansi_color() - bad color '%d'?\n",
                      color_code);
    return;
  }
  // Bold is tested before dim, so a combined attribute shows bright.
  int shade = (attribute & ansi_attribute_bold)  ? ansi_bright
              : (attribute & ansi_attribute_dim) ? ansi_dim
                                                 : ansi_normal;
  // Skips the text control when nothing changed since the last application; force_color and
  // apply_packed_color set both applied values to -1 and font_changed the attribute alone, to
  // defeat this test.
  if (attribute == applied_attribute && color_code == applied_code) return;
  apply_color(vesk_ansi_color_table()[slot][shade], color_code, attribute);
  applied_attribute = attribute;
  applied_code = color_code;
}

void vesk_ansi_display_model::apply_color(uint32_t color, int code, int attr) {
  current_color = color;
  current_code = code;
  current_attribute = attr;
  // The style is current at once, but becomes the pending run's only while no text is gathered;
  // otherwise add_run_text closes the gathered run on the next write.
  if (pending_length == 0) {
    pending_color = color;
    pending_code = code;
    pending_attribute = attr;
  }
  // While suspended the control keeps its colours; rerender pushes the current ones on resume.
  if (!suspended) push_colors_to_textctrl();
}

void vesk_ansi_display_model::push_colors_to_textctrl() {
  // Reverse video does not swap colours: the background turns grey64 and the foreground stays.
  textctrl.set_colors(current_color,
                      (current_attribute & ansi_attribute_reverse) ? grey64 : black);
}

void vesk_ansi_display_model::set_ansi_color(int attribute_value, int color_value) {
  process_ansi_code(attribute_value, 'm');
  process_ansi_code(color_value, 'm');
}

void vesk_ansi_display_model::reset_stream() {
  parse_state = parser_state::text;
  parameter = 0;
}

// Passing through 0x33 makes the final 0x37 differ from whatever was applied last, so
// process_ansi_color does not skip it and white with attribute 0 always reaches the text control.
void vesk_ansi_display_model::reset_color() {
  attribute = 0;
  color_code = 0x33;
  process_ansi_color();
  color_code = 0x37;
  process_ansi_color();
}

void vesk_ansi_display_model::write_raw_text(const char* text) {
  // Never stored as a run, so a rerender or log loses it.
  if (suspended || !text) return;
  textctrl.append(text, (int)strlen(text));
  follow_dropped_lines();
}

// The control counts the lines it drops from its start; view_line moves up by the newly dropped
// count, floored at 0: view_line 500 with 120 newly dropped gives 380.
void vesk_ansi_display_model::follow_dropped_lines() {
  const uint64_t dropped = textctrl.get_dropped_lines();
  if (dropped == seen_dropped_lines) return;
  const long long moved = (long long)(dropped - seen_dropped_lines);
  seen_dropped_lines = dropped;
  view_line = (int)std::max<long long>((long long)view_line - moved, 0);
  if (view) view->update_scrollbar();
}

void vesk_ansi_display_model::apply_packed_color(uint32_t color, int attr) {
  // Code 0 makes the run uncoded; the -1 values make the next process_ansi_color apply its colour
  // even when the parsed style is unchanged.
  apply_color(color & 0xffffff, 0, attr);
  applied_attribute = -1;
  applied_code = -1;
}

void vesk_ansi_display_model::force_color() {
  applied_attribute = -1;
  applied_code = -1;
  process_ansi_color();
}

void vesk_ansi_display_model::record_style(int attr, int code) {
  // applied_* stay as they are, so the next process_ansi_color applies this style only if it
  // differs from the last applied.
  attribute = attr;
  color_code = code;
}

void vesk_ansi_display_model::write_text(const char* text) {
  write_text(text, text ? (int)strlen(text) : 0);
}

void vesk_ansi_display_model::write_text(const char* text, int length) {
  // A null text or negative length counts as empty. The text joins the pending run even while
  // suspended, so resume_updates can rebuild it; it reaches the control only when not suspended,
  // and a hook only when no hook is running in any display.
  if (!text || length < 0) length = 0;
  if (length > 0) add_run_text(text, length);
  if (!suspended) {
    textctrl.append(text ? text : "", length);
    follow_dropped_lines();
  }
  if (!line_hook_busy) {
    line_hook_busy = 1;
    collect_line(text, length);
    line_hook_busy = 0;
  }
}

void vesk_ansi_display_model::add_run_text(const char* text, int length) {
  // A change of attribute or colour since the pending run began closes that run first; a change of
  // code alone does not.
  if (pending_attribute != current_attribute || pending_color != current_color) {
    if (pending_length > 0) rerender_flush();
    pending_attribute = current_attribute;
    pending_code = current_code;
    pending_color = current_color;
  }
  while (length > 0) {
    // A full run is closed and the text goes on in a new run of the same style.
    if (pending_length == vesk_run_store::max_run_length) rerender_flush();
    int n = std::min(length, vesk_run_store::max_run_length - pending_length);
    memcpy(pending_text + pending_length, text, (size_t)n);
    pending_length += n;
    text += n;
    length -= n;
  }
}

// With nothing pending it logs and only resets the pending style.
void vesk_ansi_display_model::rerender_flush() {
  if (pending_length == 0) {
    vesk_log_at_level(2, "vesk_ansi_display - rerender_flush() - temp space was empty, WTF?\n");
  } else {
    run_list.append(pending_text, pending_length, pending_color, pending_attribute,
                    pending_code);
    pending_length = 0;
  }
  pending_attribute = current_attribute;
  pending_code = current_code;
  pending_color = current_color;
}

void vesk_ansi_display_model::collect_line(const char* text, int length) {
  // Text builds line_buffer across calls until a newline; bytes past max_line_length are dropped,
  // but the line still ends at its newline. i = end and the loop's ++i step past the newline.
  // Example: "ab\ncd" hands "ab" to the hook and leaves "cd" buffered.
  for (int i = 0; i < length; ++i) {
    const char* newline =
        (const char*)memchr(text + i, '\n', (size_t)(length - i));
    int end = newline ? (int)(newline - text) : length;
    int n = std::min(end - i, max_line_length - line_length);
    if (n > 0) {
      memcpy(line_buffer + line_length, text + i, (size_t)n);
      line_length += n;
    }
    if (!newline) break;
    if (line_hook) line_hook->process_line(line_buffer, line_length);
    line_length = 0;
    i = end;
  }
}

void vesk_ansi_display_model::flush_partial_line() {
  if (line_length == 0) return;
  // The previous flag is restored, so a call from inside a hook leaves it set.
  int was_busy = line_hook_busy;
  line_hook_busy = 1;
  if (line_hook) line_hook->process_line(line_buffer, line_length);
  line_hook_busy = was_busy;
  line_length = 0;
}

void vesk_ansi_display_model::clear() {
  // The pending run is flushed just before run_list is cleared, so it goes as well; every colour
  // stage returns to zero before reset_color applies white.
  rerender_flush();
  run_list.clear();
  if (!suspended) textctrl.clear();
  pending_attribute = pending_code = 0;
  pending_color = 0;
  current_attribute = current_code = 0;
  current_color = 0;
  reset_color();
}

void vesk_ansi_display_model::resume_updates() {
  if (!suspended) {
    vesk_log_at_level(2, "Error in vesk_ansi_display::resume_updates(), updates were not "
                      "suspended?\n");
    return;
  }
  suspended = 0;
  // Text written while suspended reached only the runs, so the control is rebuilt from them.
  rerender();
  repaint_all();
}

void vesk_ansi_display_model::rerender() {
  rerender_flush();
  // Each stored run is replayed with its own colours.
  textctrl.clear();
  run_list.for_each([&](const vesk_run_store::run& r) {
    uint32_t color = (uint32_t)(r.red << 16 | r.green << 8 | r.blue);
    textctrl.set_colors(color, (r.attribute & ansi_attribute_reverse) ? grey64 : black);
    textctrl.append(r.text, r.length);
  });
  // New text must come out in the style in force now, not the last run's.
  push_colors_to_textctrl();
  // Resyncing here keeps follow_dropped_lines from moving view_line for lines dropped during the
  // rebuild.
  seen_dropped_lines = textctrl.get_dropped_lines();
  scroll_to_end();
}

void vesk_ansi_display_model::set_wrap(bool on) {
  // Wrapping changes the line breaks, so the control is rebuilt.
  textctrl.set_wrap(on);
  rerender();
}

void vesk_ansi_display_model::set_scrollback_limits(int max_lines, uint64_t max_bytes) {
  textctrl.set_limits(max_lines, max_bytes);
  run_list.set_limits(max_lines, max_bytes);
}

void vesk_ansi_display_model::font_changed() {
  // Resetting the attribute alone is enough to make process_ansi_color apply the colour again.
  applied_attribute = -1;
  process_ansi_color();
  if (view) view->update_scrollbar();
  repaint_all();
}

// ---- view ----

// Only leaving follow mode moves the view (to the end, where a following view already
// is): freezing a frozen view keeps it where the player scrolled it, so each scroll key
// pages on from there.
void vesk_ansi_display_model::freeze_output() {
  // never_freeze keeps the view following; the repaint and notification happen either way.
  if (!never_freeze && following) {
    following = 0;
    textctrl.set_frozen(true);
    scroll_to_end();
  }
  repaint_all();
  if (view) view->follow_state_changed();
}

void vesk_ansi_display_model::follow_output() {
  following = 1;
  textctrl.set_frozen(false);
  scroll_to_end();
  repaint_all();
  if (view) view->follow_state_changed();
}

void vesk_ansi_display_model::freeze_if_following() {
  if (following) freeze_output();
}

void vesk_ansi_display_model::follow_if_frozen() {
  if (!following) follow_output();
}

void vesk_ansi_display_model::enter_follow_mode() { follow_if_frozen(); }

void vesk_ansi_display_model::scroll_to_end() {
  int last = textctrl.get_last_line();
  // A top-anchored control scrolls by its first visible line: last 99 with 25 visible gives 75.
  // Otherwise view_line is the bottom line.
  view_line = textctrl.get_top_anchored() ? last + 1 - textctrl.get_visible_line_count()
                                          : last;
  textctrl.set_scroll_position(view_line);
  if (view) view->update_scrollbar();
}

void vesk_ansi_display_model::scroll_lines(int n) {
  int visible = textctrl.get_visible_line_count();
  int last = textctrl.get_last_line();
  // Bottom-anchored, view_line runs from visible - 1 to last; top-anchored, from 0 to last + 1 -
  // visible.
  long long low = visible - 1, high = last;
  if (textctrl.get_top_anchored()) {
    low = 0;
    high = (long long)last + 1 - visible;
  }
  long long wanted = std::max<long long>((long long)view_line + n, low);
  // Reaching the end re-enters follow mode; view_line is set again afterwards because
  // follow_output's scroll_to_end also moves it.
  if (wanted >= high) {
    view_line = (int)high;
    enter_follow_mode();
    view_line = (int)high;
  } else {
    view_line = (int)wanted;
  }
  textctrl.set_scroll_position(view_line);
  if (view) view->update_scrollbar();
}

void vesk_ansi_display_model::scroll_up(int n) {
  int half = textctrl.get_visible_line_count() / 2;
  // Steps clamp to 1..half a screen: scroll_up(3) with 4 visible rows moves 2.
  scroll_lines(-std::max(1, std::min(n, half)));
}

void vesk_ansi_display_model::scroll_down(int n) {
  int half = textctrl.get_visible_line_count() / 2;
  scroll_lines(std::max(1, std::min(n, half)));
}

void vesk_ansi_display_model::half_page_up() {
  scroll_lines(-std::max(1, textctrl.get_visible_line_count() / 2));
}

void vesk_ansi_display_model::half_page_down() {
  scroll_lines(std::max(1, textctrl.get_visible_line_count() / 2));
}

void vesk_ansi_display_model::set_scroll_position(int top_line) {
  repaint_all();
  // view_line takes the control's clamp of top_line.
  view_line = textctrl.clamp_scroll_position(top_line);
  if (view) view->update_scrollbar();
}

void vesk_ansi_display_model::scrollbar_moved(int thumb_position) {
  int visible = textctrl.get_visible_line_count();
  long long last = textctrl.get_last_line();
  // A top-anchored length adds a screen so both anchorings compare alike.
  if (textctrl.get_top_anchored()) last += visible;
  if (last > visible) {
    view_line = textctrl.clamp_scroll_position(thumb_position);
    // Leaving the end freezes unless never_freeze; reaching the end, or having no more than a
    // screen of text, re-enters follow mode.
    if (view_line < last) {
      if (following && !never_freeze) {
        following = 0;
        textctrl.set_frozen(true);
        repaint_all();
        if (view) view->follow_state_changed();
      }
    } else {
      enter_follow_mode();
    }
  } else {
    view_line = thumb_position;
    enter_follow_mode();
  }
}

void vesk_ansi_display_model::mousewheel(int rotation) {
  if (rotation == 0) return;
  // The wheel freezes first, then moves three lines, capped at half a screen.
  freeze_if_following();
  if (rotation < 0) scroll_down(3);
  else scroll_up(3);
}

void vesk_ansi_display_model::size_changed() { follow_if_frozen(); }

// ---- export ----

bool vesk_ansi_display_model::write_html_log(FILE* file) {
  return write_html_log(file, time(nullptr));
}

bool vesk_ansi_display_model::write_html_log(FILE* file, time_t now) {
  if (!file) return false;
  // The pending run is flushed so the newest text is saved; a failed time conversion leaves the
  // title with only a newline.
  rerender_flush();
  char when[64];
  struct tm local;
  if (!localtime_r(&now, &local) || !asctime_r(&local, when)) strcpy(when, "\n");
  bool ok = true;
  // One failed write makes the result false, but writing goes on.
  auto put = [&](const char* s) { ok = fputs(s, file) >= 0 && ok; };
  put("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n");
  ok = fprintf(file, "<html>\n<head>\n<title>Quendris Logfile - %s</title>\n", when) >= 0 && ok;
  put("<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" >\n");
  put("<style type=\"text/css\">\n");
  put("body     {background-color:#000000}\n");
  static const char* const names[] = {"white", "red", "yellow", "green",
                                      "cyan", "blue", "purple"};
  static const char* const prefixes[] = {"d", "", "b"};
  // Each of 7 colours gets three shades from the default table, with the class prefix "d" for dim,
  // none for normal and "b" for bright.
  for (int slot = 0; slot < 7; ++slot) {
    for (int shade = 0; shade < 3; ++shade) {
      char label[16];
      snprintf(label, sizeof label, ".%s%s", prefixes[shade], names[slot]);
      ok = fprintf(file, "%-9s{color:%06x}\n", label,
                   (unsigned)ansi_color_tables[ansi_table_default][slot][shade]) >= 0 && ok;
    }
  }
  put("</style>\n");
  put("</head>\n");
  put("<body><pre><tt>\n");
  run_list.for_each([&](const vesk_run_store::run& r) {
    const char* name = html_color_name(r.code);
    char cls[16];
    if (!name) {
      vesk_log_at_level(2, "error in render_get_html_color() - bad color '%d'?\n", r.code);
      strcpy(cls, "bogus");
    } else {
      const char* prefix = (r.attribute & ansi_attribute_bold)  ? "b"
                           : (r.attribute & ansi_attribute_dim) ? "d"
                                                                : "";
      snprintf(cls, sizeof cls, "%s%s", prefix, name);
    }
    // Each run becomes one span; '<', '>' and '&' are escaped and other bytes pass through
    // export_byte.
    ok = fprintf(file, "<span class=\"%s\">", cls) >= 0 && ok;
    for (int i = 0; i < r.length; ++i) {
      char c = export_byte(r.text[i]);
      if (c == '<') put("&lt;");
      else if (c == '>') put("&gt;");
      else if (c == '&') put("&amp;");
      else ok = fputc(c, file) != EOF && ok;
    }
    put("</span>");
  });
  put("\n</tt></pre></body>\n</html>\n");
  return ok;
}

bool vesk_ansi_display_model::write_text_log(FILE* file) {
  if (!file) return false;
  // The pending run is flushed first; the runs go out in order, control bytes as '.'.
  rerender_flush();
  bool ok = true;
  run_list.for_each([&](const vesk_run_store::run& r) {
    for (int i = 0; i < r.length; ++i) ok = fputc(export_byte(r.text[i]), file) != EOF && ok;
  });
  return ok;
}

size_t vesk_ansi_display_model::memory_bytes() const {
  return textctrl.memory_bytes() + run_list.memory_bytes();
}
