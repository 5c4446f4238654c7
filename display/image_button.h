// The toolkit side of the program's own buttons (the model is display/button_model.h):
// vesk_image_button shows one of five pictures, follows the mouse, and on a press plays the
// click through its host and posts a toolkit button event (wxEVT_BUTTON) to itself, so the
// click is handled after the mouse event from the event loop; vesk_text_button renders its
// pictures from a label in the current button theme; vesk_command_button sends its command
// like a typed line when clicked (one the server made goes to the server only).
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <string>

#include "display/button_model.h"
#include "display/embedded_window.h"
#include "display/panel_host.h"

class vesk_image_button : public vesk_embedded_window {
public:
  // "image button", 20 by 20 pixels, no border; five empty 16 by 16 pictures.
  vesk_image_button(wxWindow* parent, wxWindowID id, panel_host& host);

  // Each copies the bitmap into its slot and repaints; the hover setters mark their
  // picture as set.
  void set_normal_bitmap(const vesk_bitmap& bitmap);
  void set_normal_hover_bitmap(const vesk_bitmap& bitmap);
  void set_pressed_bitmap(const vesk_bitmap& bitmap);
  void set_pressed_hover_bitmap(const vesk_bitmap& bitmap);
  void set_disabled_bitmap(const vesk_bitmap& bitmap);

  // Enabling gives the normal state, disabling the disabled one; either ends the hover.
  void set_enabled(bool enabled);
  void set_state(int state);
  // A hidden and shown button never keeps a stale hover picture.
  bool Show(bool show = true) override;

  void draw(vesk_bitmap& target) override;
  int animation_callback(int elapsed_ms) override;
  // Every mouse event of the button comes here.
  void mouse_handler(wxMouseEvent& event);

  vesk_bitmap normal_bitmap, normal_hover_bitmap, pressed_bitmap, pressed_hover_bitmap,
      disabled_bitmap;
  int has_normal_hover = 0;
  int has_pressed_hover = 0;
  // state, hover and toggle; owners such as tab bars set toggle.
  vesk_button_state button;

protected:
  panel_host& host;
};

class vesk_text_button : public vesk_image_button {
public:
  static constexpr size_t max_label_length = 400;

  vesk_text_button(wxWindow* parent, wxWindowID id, panel_host& host);

  // Keeps at most 400 characters (null is empty), then renders.
  void set_label(const char* text);
  void set_active(bool active);
  void size_changed(bool new_bitmap) override;
  // Renders the five pictures from the label in status_font and the current button theme;
  // owners call it again after a theme change. Nothing to render before both exist.
  virtual void render_state_bitmaps();

  std::string label;
  int active = 1;  // the lit look
};

class vesk_command_button : public vesk_text_button {
public:
  static constexpr size_t max_command_length = 400;

  // wxID_ANY, empty label and command, disabled.
  vesk_command_button(wxWindow* parent, panel_host& host);

  // Label and command (null is empty; at most 400 characters each), then enabled or not.
  void set_command(const char* label, const char* command, bool enabled);
  void reset();
  // The posted button event: sends the command with echo unless disabled, hands the
  // keyboard focus back to the input line and lets the main output follow again.
  void button_handler(wxCommandEvent& event);

  std::string command;
  // The server made the command (its owner says so): a click sends it to the server only
  // (panel_host::send_server_command), never as one of the client's own commands.
  bool server_made = false;
};
