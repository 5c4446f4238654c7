// vesk_textctrl: the scrollback pane's window. The content, layout and scrolling live in a
// vesk_textctrl_model that the owning display keeps; this window gives the model its size
// and the font's glyph widths, draws it through vesk_textctrl_renderer into the backing
// bitmap, and turns the toolkit's mouse events into vesk_textctrl_interaction calls
// (selection, links, wheel, colour flashes), carrying out what that asks of the toolkit:
// the owner's scrolling, the mouse capture and the X primary selection.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include "display/embedded_window.h"
#include "display/textctrl_interaction.h"
#include "display/textctrl_model.h"
#include "display/textctrl_render.h"

class vesk_ansi_display;
class vesk_glyph_font;
class panel_host;

class vesk_textctrl : public vesk_embedded_window,
                      public vesk_textctrl_view,
                      public vesk_textctrl_requests {
public:
  // The model and the host must outlive the window's use of them; the owner destroys
  // this window first.
  vesk_textctrl(wxWindow* parent, wxWindowID id, const wxString& name,
                vesk_textctrl_model& model, panel_host& host);
  ~vesk_textctrl() override;

  // The display that embeds this pane; null when none.
  vesk_ansi_display* owner = nullptr;
  panel_host& host;

  // The compact-mode option, pushed in by the owner of the window; the next measure uses it.
  void set_compact_mode(bool on) { compact_mode = on; }

  // Takes the font's glyph widths and line height (one less in compact mode) and lays the
  // text out again. A null font keeps the old one.
  void set_font(const vesk_glyph_font* font);
  void measure_font();
  const vesk_glyph_font* get_font() const { return font; }
  // The next repaint clears and redraws everything.
  void reset_dirty_rows() override { renderer.reset_dirty_rows(); }

  void size_changed(bool new_bitmap) override;
  void draw(vesk_bitmap& target) override;
  vesk_bitmap_damage take_damage() override;
  void request_repaint() override { repaint(); }
  int animation_callback(int elapsed_ms) override {
    return interaction.animation_callback(elapsed_ms);
  }

  // A server colour flash: "start target duration [target duration]...".
  void parse_colorflash(const char* text) { interaction.parse_colorflash(text); }

  // vesk_textctrl_requests: to the owner, the toolkit and the client.
  void freeze_if_following() override;
  void follow_if_frozen() override;
  void scroll_up(int lines) override;
  void scroll_down(int lines) override;
  void middle_click() override;
  void open_url(const char* url) override;
  void copy_to_clipboard(const std::string& text) override;
  void capture_mouse() override;
  void release_mouse() override;

  vesk_textctrl_model& model;
  vesk_textctrl_interaction interaction;

protected:
  // The owner's scrollbar waited with the pane.
  void paced_repaint_released() override;

private:
  void focus_handler(wxFocusEvent& event);
  void handle_mouse(wxMouseEvent& event);
  void mouse_event_handler(wxMouseCaptureLostEvent& event);

  const vesk_glyph_font* font = nullptr;
  bool compact_mode = false;
  vesk_textctrl_renderer renderer;
};
