/*
 * The window side of the scrollback pane. The constructor registers the window as the model's
 * view, and the destructor withdraws it. Font metrics and the client size go into the model, which
 * lays the text out. Drawing goes through the renderer, whose damage is reported unless there is
 * no font. Mouse events are turned into vesk_mouse_input for the interaction. The interaction's
 * requests come back through the vesk_textctrl_requests methods here: those that scroll or open
 * links go to owner and do nothing while owner is null, the copy goes to the host, and capture
 * goes to the toolkit.
 */
#include "display/textctrl.h"

#include "display/ansi_display.h"
#include "display/glyph_font.h"
#include "display/mouse_events.h"
#include "display/focus_return.h"
#include "display/panel_host.h"

vesk_textctrl::vesk_textctrl(wxWindow* parent, wxWindowID id, const wxString& name,
                             vesk_textctrl_model& text_model, panel_host& panel_host)
    : vesk_embedded_window(parent, id, name, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      host(panel_host),
      model(text_model),
      interaction(text_model, *this, *this) {
  // The model keeps this pointer until the destructor sets it back to null, so it never points at
  // a destroyed window.
  model.set_view(this);
  set_paced(true);
  set_font(main_font);
  // A new font or size makes the old rows useless, so the next repaint redraws everything.
  reset_dirty_rows();
  Bind(wxEVT_SET_FOCUS, &vesk_textctrl::focus_handler, this);
  bind_mouse_events(*this, &vesk_textctrl::handle_mouse, this);
  // A lost capture goes straight to the interaction, which ends any drag.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &vesk_textctrl::mouse_event_handler, this);
}

vesk_textctrl::~vesk_textctrl() {
  // The capture is released before the window goes away.
  if (HasCapture()) ReleaseMouse();
  model.set_view(nullptr);
}

void vesk_textctrl::set_font(const vesk_glyph_font* new_font) {
  if (new_font) font = new_font;
  measure_font();
  reset_dirty_rows();
}

void vesk_textctrl::measure_font() {
  if (!font) return;
  int widths[256] = {};
  // Widths are measured only for printable ASCII, 32..126; every other entry stays 0. The line
  // height comes from the glyph 'f'.
  for (int c = 32; c <= 126; ++c) font->get_glyph_size(c, &widths[c], nullptr);
  int height = 0;
  font->get_glyph_size('f', nullptr, &height);
  // Compact mode packs lines one pixel closer.
  if (compact_mode) --height;
  model.set_char_widths(widths, height);
}

void vesk_textctrl::size_changed(bool /*new_bitmap*/) {
  const wxSize client = GetClientSize();
  // A new width lays the text out again.
  model.set_size(client.GetWidth(), client.GetHeight());
  // A new size invalidates every row, so the next repaint is full.
  reset_dirty_rows();
  repaint();
}

void vesk_textctrl::draw(vesk_bitmap& target) {
  if (!font) {
    const uint32_t b = model.get_background();
    // The background is packed as 0xRRGGBB; for example, 0x102030 gives {16, 32, 48}.
    target.Clear({(int)(b >> 16 & 0xff), (int)(b >> 8 & 0xff), (int)(b & 0xff)});
    return;
  }
  renderer.repaint(model, target, *font);
}

vesk_bitmap_damage vesk_textctrl::take_damage() {
  // Without a font draw clears the whole bitmap.
  return font ? renderer.take_damage() : vesk_bitmap_damage();
}

void vesk_textctrl::paced_repaint_released() {
  if (owner) owner->update_scrollbar();
}

void vesk_textctrl::focus_handler(wxFocusEvent& event) {
  if (!transfer_focus_main(this, &host)) event.Skip();
}

void vesk_textctrl::handle_mouse(wxMouseEvent& event) {
  using in = vesk_mouse_input;
  // Every kind not listed becomes other, which the interaction ignores unless a button is held.
  vesk_mouse_input input;
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_LEFT_DOWN) input.kind = in::left_down;
  else if (type == wxEVT_LEFT_UP) input.kind = in::left_up;
  else if (type == wxEVT_LEFT_DCLICK) input.kind = in::left_double;
  else if (type == wxEVT_MIDDLE_DOWN) input.kind = in::middle_down;
  else if (type == wxEVT_MIDDLE_UP) input.kind = in::middle_up;
  else if (type == wxEVT_MIDDLE_DCLICK) input.kind = in::middle_double;
  else if (type == wxEVT_RIGHT_DOWN) input.kind = in::right_down;
  else if (type == wxEVT_RIGHT_UP) input.kind = in::right_up;
  else if (type == wxEVT_RIGHT_DCLICK) input.kind = in::right_double;
  else if (type == wxEVT_MOUSEWHEEL) input.kind = in::wheel;
  else if (type == wxEVT_MOTION) input.kind = in::motion;
  else input.kind = in::other;
  input.x = event.GetX();
  input.y = event.GetY();
  input.held_left = event.LeftIsDown();
  input.held_middle = event.MiddleIsDown();
  input.held_right = event.RightIsDown();
  // The wheel fields are filled only for wheel events. A horizontal wheel is flagged so the
  // interaction can ignore it.
  if (input.kind == in::wheel) {
    input.wheel_rotation = event.GetWheelRotation();
    input.wheel_delta = event.GetWheelDelta();
    input.wheel_horizontal = event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL;
  }
  interaction.handle_mouse(input);
}

void vesk_textctrl::mouse_event_handler(wxMouseCaptureLostEvent&) {
  interaction.mouse_capture_lost();
}

void vesk_textctrl::freeze_if_following() {
  if (owner) owner->freeze_if_following();
}
void vesk_textctrl::follow_if_frozen() {
  if (owner) owner->follow_if_frozen();
}
void vesk_textctrl::scroll_up(int lines) {
  if (owner) owner->scroll_up(lines);
}
void vesk_textctrl::scroll_down(int lines) {
  if (owner) owner->scroll_down(lines);
}
void vesk_textctrl::middle_click() {
  if (owner) owner->middle_click();
}
void vesk_textctrl::open_url(const char* url) {
  if (owner) owner->open_url(url);
}
void vesk_textctrl::copy_to_clipboard(const std::string& text) {
  // The selected text goes to the host as a C string.
  host.copy_to_selection(text.c_str());
}
void vesk_textctrl::capture_mouse() {
  // Checked first, so a repeated request does not capture twice.
  if (!HasCapture()) CaptureMouse();
}
void vesk_textctrl::release_mouse() {
  // Checked first, so releasing without a capture does nothing.
  if (HasCapture()) ReleaseMouse();
}
