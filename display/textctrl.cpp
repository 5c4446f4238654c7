#include "display/textctrl.h"

#include "display/ansi_display.h"
#include "display/glyph_font.h"
#include "display/focus_return.h"

vesk_textctrl::vesk_textctrl(wxWindow* parent, wxWindowID id, const wxString& name,
                             vesk_textctrl_model& text_model, panel_host& panel_host)
    : vesk_embedded_window(parent, id, name, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      host(panel_host),
      model(text_model) {
  model.set_view(this);
  set_font(main_font);
  reset_dirty_rows();
  Bind(wxEVT_SET_FOCUS, &vesk_textctrl::focus_handler, this);
  Bind(wxEVT_MOUSEWHEEL, &vesk_textctrl::mousewheel_handler, this);
}

vesk_textctrl::~vesk_textctrl() { model.set_view(nullptr); }

void vesk_textctrl::set_font(const vesk_glyph_font* new_font) {
  if (new_font) font = new_font;
  measure_font();
  reset_dirty_rows();
}

void vesk_textctrl::measure_font() {
  if (!font) return;
  int widths[256] = {};
  for (int c = 32; c <= 126; ++c) font->get_glyph_size(c, &widths[c], nullptr);
  int height = 0;
  font->get_glyph_size('f', nullptr, &height);
  if (compact_mode) --height;
  model.set_char_widths(widths, height);
}

void vesk_textctrl::size_changed(bool /*new_bitmap*/) {
  const wxSize client = GetClientSize();
  // A new width lays the text out again.
  model.set_size(client.GetWidth(), client.GetHeight());
  reset_dirty_rows();
  repaint();
}

void vesk_textctrl::draw(vesk_bitmap& target) {
  if (!font) {
    const uint32_t b = model.get_background();
    target.Clear({(int)(b >> 16 & 0xff), (int)(b >> 8 & 0xff), (int)(b & 0xff)});
    return;
  }
  renderer.repaint(model, target, *font);
}

vesk_bitmap_damage vesk_textctrl::take_damage() {
  // Without a font draw clears the whole bitmap.
  return font ? renderer.take_damage() : vesk_bitmap_damage();
}

void vesk_textctrl::focus_handler(wxFocusEvent& event) {
  if (!transfer_focus_main(this, &host)) event.Skip();
}

void vesk_textctrl::mousewheel_handler(wxMouseEvent& event) {
  if (owner) owner->mousewheel_handler(event);
  else event.Skip();
}
