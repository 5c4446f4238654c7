// vesk_ansi_display_model: the text pane's logic without the toolkit. It parses the
// server's bytes with their ANSI escapes, writes coloured text into its scrollback model,
// keeps every styled run so the pane can be rebuilt and saved as HTML or plain text,
// feeds complete lines to a per-line hook, and keeps the follow/freeze state of the view.
// The window (vesk_ansi_display) owns one, implements vesk_ansi_display_view and routes
// toolkit events here.
//
// Escape quirks kept on purpose, because the server's output is written for them: a
// sequence carries one parameter, read with its decimal digits as hexadecimal nibbles
// (digits 3 1 give 0x31), so "ESC[1;31m" ends at the ";" and shows "31m"; attributes
// replace each other; reverse video greys the whole pane's background.
//
// Layer: display model (no toolkit). GUI thread only; line_hook_busy is shared by all
// displays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <vector>

#include "display/textctrl_model.h"

// Attribute flags; an attribute replaces the one before.
enum : int {
  ansi_attribute_blink = 2,
  ansi_attribute_bold = 4,
  ansi_attribute_dim = 8,
  ansi_attribute_reverse = 16,
};

// The styled runs, in order. Text is stored once, each run whole in one block; a run
// holds at most max_run_length characters, and longer text of one style continues in
// further runs of that style; the last block starts small and doubles until whole. Like
// the scrollback, the runs are bounded: past max_lines lines of text or max_bytes (the
// text plus record_size per run) the oldest runs go, down to nine tenths of the bound and
// on to the start of a line, so a saved log holds what the scrollback keeps.
class vesk_run_store {
public:
  static constexpr int max_run_length = 5999;
  static constexpr int block_size = 1 << 20;
  static constexpr int first_capacity = 4096;  // of a new last block
  static constexpr int default_max_lines = vesk_textctrl_model::default_max_lines;
  static constexpr uint64_t default_max_bytes = vesk_textctrl_model::default_max_bytes;

  struct run {
    const char* text;
    int length;
    int red, green, blue;
    int attribute;
    int code;  // 0 or 0x31..0x37
  };

  void append(const char* text, int length, uint32_t color, int attribute, int code);
  template <class F>
  void for_each(F&& visit) const;
  size_t count() const { return records.size(); }
  // Bytes of one run's record (its text is stored apart).
  static int record_size() { return (int)sizeof(record); }
  void clear();
  size_t memory_bytes() const;
  // The bound (at least 10 lines and 10 bytes); applies from the next append.
  void set_limits(int new_max_lines, uint64_t new_max_bytes);
  // Newlines in the kept text, and the kept text's bytes plus record_size per run.
  long long line_count() const { return newlines; }
  uint64_t kept_bytes() const { return text_bytes + records.size() * sizeof(record); }

private:
  struct record {
    uint32_t length;
    uint32_t style;  // colour 0xRRGGBB | code index << 24 | attribute << 27
  };
  const char* front_text() const { return blocks.front().get() + first_block_start; }
  void drop_front(int length);
  void drop_oldest_runs();
  std::vector<std::unique_ptr<char[]>> blocks;
  int last_block_used = block_size;  // bytes used in the last block
  int last_capacity = 0;  // bytes allocated for the last block; it starts small and doubles
  int first_block_start = 0;         // where the first run starts in the first block
  std::deque<record> records;  // grows in small pieces: no doubling slack
  long long newlines = 0;
  uint64_t text_bytes = 0;
  int max_lines = default_max_lines;
  uint64_t max_bytes = default_max_bytes;
};

template <class F>
void vesk_run_store::for_each(F&& visit) const {
  size_t block = 0;
  int used = first_block_start;
  for (const record& r : records) {
    if (used + (int)r.length > block_size) {
      ++block;
      used = 0;
    }
    int code_index = (r.style >> 24) & 7;
    run out{blocks[block].get() + used,
            (int)r.length,
            (int)(r.style >> 16 & 0xff),
            (int)(r.style >> 8 & 0xff),
            (int)(r.style & 0xff),
            (int)(r.style >> 27),
            code_index ? 0x30 + code_index : 0};
    visit(out);
    used += (int)r.length;
  }
}

// What the model asks of its window.
class vesk_ansi_display_view {
public:
  virtual ~vesk_ansi_display_view() = default;
  virtual void repaint_display() = 0;        // the frame and the text control
  virtual void update_scrollbar() = 0;       // from textctrl.get_scroll_info
  virtual void follow_state_changed() = 0;   // the status bar's scroll-lock icon
};

// The per-line processing: one complete line, without its newline.
class vesk_line_hook {
public:
  virtual ~vesk_line_hook() = default;
  virtual void process_line(const char* line, int length) = 0;
};

// Set while a line hook runs, in any display: text the hook writes does not reach a hook.
extern int line_hook_busy;

// Where the window puts its children (panel coordinates), from the client size W by H, the
// scrollbar's width S and the least height the toolkit lets a scrollbar have. The bar is
// never made shorter than that (the toolkit complains on the terminal when it is): in a
// pane lower than the bar, the pane cuts it off.
struct vesk_ansi_display_layout {
  int scrollbar_x, scrollbar_y, scrollbar_width, scrollbar_height;
  int text_x, text_y, text_width, text_height;
};
vesk_ansi_display_layout vesk_ansi_display_compute_layout(int width, int height,
                                                          int scrollbar_width,
                                                          int scrollbar_least_height,
                                                          bool scrollbar_shown, bool border);

// Frame colours (0xRRGGBB): grey 128 inside and white outside, red while frozen; a border
// flash shows both white on odd and both black on even counts.
void vesk_ansi_display_frame_colors(bool following, bool flashing, int flash_count,
                                    uint32_t* inner, uint32_t* outer);

class vesk_ansi_display_model {
public:
  static constexpr int parser_buffer_length = 256;
  static constexpr int max_line_length = 5999;

  vesk_ansi_display_model();
  vesk_ansi_display_model(const vesk_ansi_display_model&) = delete;
  vesk_ansi_display_model& operator=(const vesk_ansi_display_model&) = delete;

  void set_view(vesk_ansi_display_view* v) { view = v; }
  void set_line_hook(vesk_line_hook* hook) { line_hook = hook; }

  // Writing.
  void display_socket_data(const char* bytes, int length);  // server text, with escapes
  void write_text(const char* text);                        // text without escapes
  // The client's own text (its messages and echoes): its colour sequences ("ESC[" value
  // "m", read as the server's are) set the colour, UTF-8 shows as ASCII, and the server
  // stream's parser state stays as it was, so a server sequence cut around client text
  // still completes.
  void write_client_text(const char* text);
  void write_text(const char* text, int length);
  void set_ansi_color(int attribute_value, int color_value);
  void reset_color();
  // The server stream's parser back to plain text: a sequence the last stream left
  // half-sent is dropped.
  void reset_stream();
  void clear();
  void suspend_updates() { suspended = 1; }
  void resume_updates();
  void rerender();
  void set_wrap(bool on);
  // The bound of the scrollback and of the runs kept for the logs.
  void set_scrollback_limits(int max_lines, uint64_t max_bytes);
  // After the font changed: the colour is applied again and the view repainted.
  void font_changed();

  // Small operations beside the parser, for callers that style text themselves.
  // Text straight into the text control: no run (so not in the logs or a rebuild), no hook.
  void write_raw_text(const char* text);
  // A colour packed 0xRRGGBB with an attribute, applied as it is (no colour code, so the
  // HTML log gives its runs no class); the next escape applies its colour again.
  void apply_packed_color(uint32_t color, int attribute);
  // Applies the current attribute and colour code again, even when unchanged.
  void force_color();
  // Records an attribute and colour code (0x30..0x37) for the next application without
  // applying them now.
  void record_style(int attribute, int code);

  // Per-line hook.
  void flush_partial_line();
  bool has_partial_line() const { return line_length > 0; }

  // View. Freezing leaves follow mode at the end; a frozen view stays where it is.
  void freeze_output();
  void follow_output();
  void freeze_if_following();
  void follow_if_frozen();
  void scroll_to_end();
  void scroll_lines(int n);
  void scroll_up(int n);
  void scroll_down(int n);
  void half_page_up();
  void half_page_down();
  void set_scroll_position(int top_line);
  void scrollbar_moved(int thumb_position);
  void mousewheel(int rotation);  // > 0 up, < 0 down
  // A resize always returns to the newest text.
  void size_changed();

  // Log export; false when a write failed. The HTML title carries the given local time.
  bool write_html_log(FILE* file);
  bool write_html_log(FILE* file, time_t now);
  bool write_text_log(FILE* file);

  const vesk_run_store& runs() const { return run_list; }
  size_t memory_bytes() const;

  vesk_textctrl_model textctrl;
  int output_pending = 0;
  int scrollbar_shown = 1;
  int border = 1;
  int following = 1;
  int never_freeze = 0;
  int view_line = 0;
  int get_suspended() const { return suspended; }
  int get_attribute() const { return attribute; }
  int get_color_code() const { return color_code; }
  uint32_t get_current_color() const { return current_color; }

private:
  void write_parser_buffer(char* buffer, int* count);
  void process_ansi_code(int value, unsigned char final_byte);
  void process_single_escape(unsigned char byte);
  // The visible rows at the end of the text hold nothing but blanks.
  bool screen_blank() const;
  void process_ansi_color();
  void apply_color(uint32_t color, int code, int attr);
  void push_colors_to_textctrl();
  void add_run_text(const char* text, int length);
  void rerender_flush();
  void collect_line(const char* text, int length);
  void repaint_all();
  void enter_follow_mode();

  vesk_ansi_display_view* view = nullptr;
  vesk_line_hook* line_hook = nullptr;
  // Keeps view_line on its line when the scrollback drops its oldest lines.
  void follow_dropped_lines();

  uint64_t seen_dropped_lines = 0;
  // Where the server stream's parser stands; kept between reads, so a sequence may be cut
  // at any byte.
  enum class parser_state {
    text,           // plain text
    after_escape,   // ESC read: "[" opens a sequence, any other byte is a single escape
    in_sequence,    // inside "ESC[": digits until the final byte
  };
  parser_state parse_state = parser_state::text;
  int parameter = 0;
  int attribute = 0, applied_attribute = 0;
  int color_code = 0, applied_code = 0;
  int suspended = 0;

  vesk_run_store run_list;
  char pending_text[vesk_run_store::max_run_length];
  int pending_length = 0;
  int pending_attribute = 0, pending_code = 0;
  uint32_t pending_color = 0;
  int current_attribute = 0, current_code = 0;
  uint32_t current_color = 0;

  char line_buffer[max_line_length];
  int line_length = 0;
};
