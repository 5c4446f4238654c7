// vesk_automap_renderer: the automap panel. It shows the picture of its vesk_automap
// (display/automap.h), which holds every decision, forwards the mouse to it and sends the
// compass's movement words with echo through its panel host. While it animates it sits in
// the animation list, whose 20 ms tick drives the slides and rings.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include "display/automap.h"
#include "display/embedded_window.h"
#include "display/main_display.h"

class panel_host;

class vesk_automap_renderer : public vesk_embedded_window, public vesk_dockable {
public:
  // A 20 by 20 panel until its owner sizes it to frame_size; cell size from the configured
  // automap size. The host must outlive the panel.
  vesk_automap_renderer(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host,
                        int configured_cell_size);

  // "map" and "walkfail" tags; walk_fail is true when the bump started (the owner beeps).
  void handle_socket_data(const char* text, int length);
  bool walk_fail(const char* text);
  // The connection closed: the empty map.
  void reset();
  // The compass's exits mask (ten bits).
  void set_exits(int mask);

  void size_changed(bool new_bitmap) override;
  void draw(vesk_bitmap& target) override;
  int animation_callback(int elapsed_ms) override;

  // vesk_dockable: docked in the main display's text area in the "Embedded" layout.
  wxWindow* dock_window() override { return this; }
  int dock_margin() override { return 2 * model.cell_size; }
  int dock_needed_height() override { return model.frame_size; }
  bool dock_has_content() override { return true; }

  vesk_automap model;

private:
  void mouse_handler(wxMouseEvent& event);
  void focus_handler(wxFocusEvent& event);
  // Joins the animation list when the model has work, and asks for a paint.
  void changed();

  panel_host& host;
};
