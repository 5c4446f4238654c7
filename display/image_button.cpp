/*
 * Holds the toolkit side of the program's buttons. vesk_image_button keeps five pictures and a
 * vesk_button_state, turns each mouse event into a kind for button_mouse_event and, on a click,
 * queues a wxEVT_BUTTON with its own id. vesk_text_button renders those pictures from its label.
 * vesk_command_button receives the queued event and sends its command.
 */
#include "display/image_button.h"

#include "display/glyph_font.h"
#include "display/mouse_events.h"

vesk_image_button::vesk_image_button(wxWindow* parent, wxWindowID id, panel_host& host)
    : vesk_embedded_window(parent, id, "image button", wxDefaultPosition, wxSize(20, 20),
                           wxBORDER_NONE),
      host(host) {
  // Every type in the mouse set goes to mouse_handler, so entering and leaving reach it as well as
  // presses.
  bind_mouse_events(*this, &vesk_image_button::mouse_handler, this);
}

void vesk_image_button::set_normal_bitmap(const vesk_bitmap& bitmap) {
  normal_bitmap = bitmap;
  repaint();
}

void vesk_image_button::set_normal_hover_bitmap(const vesk_bitmap& bitmap) {
  normal_hover_bitmap = bitmap;
  has_normal_hover = 1;
  repaint();
}

void vesk_image_button::set_pressed_bitmap(const vesk_bitmap& bitmap) {
  pressed_bitmap = bitmap;
  repaint();
}

void vesk_image_button::set_pressed_hover_bitmap(const vesk_bitmap& bitmap) {
  pressed_hover_bitmap = bitmap;
  has_pressed_hover = 1;
  repaint();
}

void vesk_image_button::set_disabled_bitmap(const vesk_bitmap& bitmap) {
  disabled_bitmap = bitmap;
  repaint();
}

void vesk_image_button::set_enabled(bool enabled) {
  // Either change clears hover, so the next picture does not carry over the hover of the old
  // state.
  button.hover = 0;
  button.state = enabled ? vesk_button_normal : vesk_button_disabled;
  repaint();
}

void vesk_image_button::set_state(int state) {
  button.state = state;
  repaint();
}

bool vesk_image_button::Show(bool show) {
  button.hover = 0;
  return vesk_embedded_window::Show(show);
}

void vesk_image_button::draw(vesk_bitmap& target) {
  // The disabled picture is the default, so a picture value the switch does not name is drawn as
  // disabled.
  const vesk_bitmap* picture = &disabled_bitmap;
  switch (shown_button_picture(button, has_normal_hover, has_pressed_hover)) {
    case vesk_button_picture::normal: picture = &normal_bitmap; break;
    case vesk_button_picture::normal_hover: picture = &normal_hover_bitmap; break;
    case vesk_button_picture::pressed: picture = &pressed_bitmap; break;
    case vesk_button_picture::pressed_hover: picture = &pressed_hover_bitmap; break;
    case vesk_button_picture::disabled: break;
  }
  target.DrawBitmapIgnoreAlpha(*picture, 0, 0);
  // While flash_count is positive, a frame in the flash colour (derived from black) is drawn along
  // the target's edges over the picture.
  if (flash_count > 0)
    draw_frame_lines(target, flash_frame_color(vesk_color_black), target.GetWidth(),
                     target.GetHeight());
}

int vesk_image_button::animation_callback(int elapsed_ms) { return flash_step(elapsed_ms); }

void vesk_image_button::mouse_handler(wxMouseEvent& event) {
  vesk_button_mouse kind = vesk_button_mouse::other;
  // The order matters. Entering and leaving are tested first, and a left press is tested before
  // any_press so it is classed as left_down, not other_down. Through left_press, the second press
  // of a double click also counts.
  if (event.Entering()) kind = vesk_button_mouse::enter;
  else if (event.Leaving()) kind = vesk_button_mouse::leave;
  else if (left_press(event)) kind = vesk_button_mouse::left_down;
  else if (event.LeftUp()) kind = vesk_button_mouse::left_up;
  else if (any_press(event)) kind = vesk_button_mouse::other_down;
  // The reaction says whether this event completes a click and whether the shown picture changed.
  const vesk_button_reaction reaction = button_mouse_event(button, kind);
  if (reaction.clicked) {
    // Queued, so the owner handles the click after this mouse event, from the event loop.
    wxCommandEvent clicked(wxEVT_BUTTON, GetId());
    clicked.SetEventObject(this);
    GetEventHandler()->AddPendingEvent(clicked);
    // The click sound plays at once, while the command waits for the queued event.
    host.play_click();
  }
  if (reaction.changed) repaint();
}

vesk_text_button::vesk_text_button(wxWindow* parent, wxWindowID id, panel_host& host)
    : vesk_image_button(parent, id, host) {}

void vesk_text_button::set_label(const char* text) {
  label.assign(text ? text : "");
  if (label.size() > max_label_length) label.resize(max_label_length);
  render_state_bitmaps();
}

void vesk_text_button::set_active(bool is_active) {
  active = is_active;
  render_state_bitmaps();
}

void vesk_text_button::size_changed(bool new_bitmap) {
  // The scratch bitmap takes the backing bitmap's size, so the pictures are rendered again only
  // when a new backing bitmap exists.
  if (new_bitmap) render_state_bitmaps();
}

void vesk_text_button::render_state_bitmaps() {
  if (!status_font || !active_button_theme) return;
  vesk_bitmap scratch(backing_bitmap->GetWidth(), backing_bitmap->GetHeight());
  // One scratch bitmap serves all five renders. The lambda returns it by value, so each setter
  // gets its own copy before the next render overwrites the scratch.
  auto render = [&](vesk_button_picture picture) {
    render_text_button_picture(scratch, text_button_look(picture, button.toggle, active),
                               *active_button_theme, *status_font, label.c_str());
    return scratch;
  };
  set_pressed_bitmap(render(vesk_button_picture::pressed));
  set_pressed_hover_bitmap(render(vesk_button_picture::pressed_hover));
  set_normal_bitmap(render(vesk_button_picture::normal));
  // The hover setters also set both has_hover flags, so a rendered text button always has both
  // hover pictures. Each setter repaints, which makes five repaints per render.
  set_normal_hover_bitmap(render(vesk_button_picture::normal_hover));
  set_disabled_bitmap(render(vesk_button_picture::disabled));
}

vesk_command_button::vesk_command_button(wxWindow* parent, panel_host& host)
    : vesk_text_button(parent, wxID_ANY, host) {
  // Starting disabled means a click sends nothing until set_command enables the button.
  set_enabled(false);
  Bind(wxEVT_BUTTON, &vesk_command_button::button_handler, this);
}

void vesk_command_button::set_command(const char* new_label, const char* new_command,
                                      bool enabled) {
  set_label(new_label);
  command.assign(new_command ? new_command : "");
  if (command.size() > max_command_length) command.resize(max_command_length);
  set_enabled(enabled);
}

void vesk_command_button::reset() { set_command(nullptr, nullptr, false); }

void vesk_command_button::button_handler(wxCommandEvent& /*event*/) {
  // The state is read when the queued event is handled, so a button disabled between the press and
  // this handler sends nothing.
  if (button.state != vesk_button_disabled) {
    if (server_made) host.send_server_command(command.c_str(), true);
    else host.send_command(command.c_str(), true);
  }
  // Focus and following happen on every click, whether the button is disabled or not.
  host.return_focus_to_input();
  host.follow_main_output();
}
