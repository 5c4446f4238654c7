// vesk_ansi_display: the text pane of the client (the main output, every chat channel and
// every server popup). The parsing, styled runs, log export and follow/freeze logic live in
// its vesk_ansi_display_model; this window owns the scrollback pane (vesk_textctrl) and the
// vertical scrollbar as child windows, draws its two-pixel frame (red while frozen, white
// and black during a border flash), and turns the wheel, the scrollbar and resizes into
// model calls. Complete lines reach process_line, which does nothing here.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <wx/scrolbar.h>

#include <cstdio>

#include "display/ansi_display_model.h"
#include "display/embedded_window.h"
#include "display/output_pane.h"
#include "display/textctrl_interaction.h"

class panel_host;
class vesk_glyph_font;
class vesk_textctrl;

// The pane's scrollbar; it hands the keyboard focus straight back to the input line.
class vesk_scrollbar : public wxScrollBar {
public:
  vesk_scrollbar(wxWindow* parent, wxWindowID id, panel_host& host);

private:
  void focus_handler(wxFocusEvent& event);

  panel_host& host;
};

class vesk_ansi_display : public vesk_embedded_window,
                          public vesk_ansi_display_view,
                          public vesk_line_hook,
                          public vesk_output_pane {
public:
  // The host must outlive the display.
  vesk_ansi_display(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host);
  ~vesk_ansi_display() override;

  // Gives the text pane its font right after construction.
  void init_font(const vesk_glyph_font* font);
  // A new font: measured again, the colour applied again, everything repainted.
  void set_font(const vesk_glyph_font* font);

  // Writing (see vesk_ansi_display_model).
  void display_socket_data(const char* bytes, int length) override {
    model.display_socket_data(bytes, length);
  }
  void write_text(const char* text) override { model.write_text(text); }
  void write_client_text(const char* text) { model.write_client_text(text); }
  void set_ansi_color(int attribute_value, int color_value) {
    model.set_ansi_color(attribute_value, color_value);
  }
  void reset_color() override { model.reset_color(); }
  void reset_stream() override { model.reset_stream(); }
  void clear() override { model.clear(); }
  void suspend_updates() override { model.suspend_updates(); }
  void resume_updates() override { model.resume_updates(); }
  void start_colorflash(const char* text) override;
  void set_wrap(bool on) { model.set_wrap(on); }
  void write_raw_text(const char* text) { model.write_raw_text(text); }
  void apply_packed_color(uint32_t color, int attribute) {
    model.apply_packed_color(color, attribute);
  }
  void force_color() { model.force_color(); }
  void record_style(int attribute, int code) { model.record_style(attribute, code); }

  // Per-line hook.
  bool has_partial_line() const { return model.has_partial_line(); }
  void flush_partial_line() { model.flush_partial_line(); }
  void process_line(const char* line, int length) override;

  // View.
  void freeze_output() { model.freeze_output(); }
  void follow_output() { model.follow_output(); }
  void freeze_if_following() { model.freeze_if_following(); }
  void follow_if_frozen() { model.follow_if_frozen(); }
  bool is_following() const { return model.following != 0; }
  void scroll_to_end() override { model.scroll_to_end(); }
  void scroll_up(int n) { model.scroll_up(n); }
  void scroll_down(int n) { model.scroll_down(n); }
  void half_page_up() { model.half_page_up(); }
  void half_page_down() { model.half_page_down(); }
  void set_scroll_position(int top_line) override { model.set_scroll_position(top_line); }
  // The scrollbar's thumb position.
  int get_scroll_position() const override;
  void set_scrollbar_shown(bool shown);
  int get_scrollbar_width() const;
  // After a batch of output: the text pane repainted, the scrollbar updated.
  void refresh_display() override;

  // vesk_ansi_display_view
  void repaint_display() override;
  void update_scrollbar() override;
  void follow_state_changed() override;

  // Asks the host to open a link with its next tick; null does nothing.
  void open_url(const char* url);
  // Whether a click on a web link opens it (the "Enable URL Linking" option).
  void set_url_linking(bool on);
  // Asks the host to paste the primary selection into the input line.
  void middle_click();

  bool write_html_log(FILE* file) { return model.write_html_log(file); }
  bool write_text_log(FILE* file) { return model.write_text_log(file); }

  // Fills the text pane (not the runs) with lines of random words in random colours and
  // reports the count in the pane and the record sizes on standard output.
  void debug_fill(int line_count = 100000);

  void mousewheel_handler(wxMouseEvent& event);

  void size_changed(bool new_bitmap) override;
  void draw(vesk_bitmap& target) override;
  int animation_callback(int elapsed_ms) override;

  panel_host& host;
  vesk_ansi_display_model model;
  vesk_textctrl* textctrl = nullptr;
  vesk_scrollbar* scrollbar = nullptr;

private:
  void focus_handler(wxFocusEvent& event);
  void scroll_handler(wxScrollEvent& event);

  vesk_wheel_notches wheel;
  // What the frame was last drawn with: the toolkit asks for the frame's strips beside the
  // pane with nearly every batch of text, and they rarely change.
  struct drawn_frame {
    const vesk_bitmap* bitmap = nullptr;
    int width = 0, height = 0;
    uint32_t inner = 0, outer = 0;
    bool operator==(const drawn_frame& o) const {
      return bitmap == o.bitmap && width == o.width && height == o.height &&
             inner == o.inner && outer == o.outer;
    }
  } frame_drawn;
};
