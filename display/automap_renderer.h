// vesk_automap_renderer: the automap panel. It shows the picture of its vesk_automap
// (display/automap.h), which holds every decision, forwards the mouse to it and sends the
// compass's movement words with echo through its panel host. It lives inside the automap
// window (display/automap_window.h), whose 20 ms tick calls its tick; it never joins the
// animation list itself.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <functional>

#include "display/automap.h"
#include "display/embedded_window.h"

class panel_host;
class tag_router;

class vesk_automap_renderer : public vesk_embedded_window {
public:
  // A 20 by 20 panel until its owner sizes it to frame_size; cell size from the configured
  // automap size. The host must outlive the panel.
  vesk_automap_renderer(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host,
                        int configured_cell_size);

  // Registers the model's tags ("map" and "walkfail") with the router: each change is
  // repainted, and a bump that started also calls beep.
  void add_tags(tag_router& tags, std::function<void()> beep);
  // The connection closed: the empty map.
  void reset();
  // The compass's exits mask (ten bits).
  void set_exits(int mask);

  // The map's cell size (made odd) or a zoom step of 2; the owner fits itself afterwards.
  void set_cell_size(int n);
  void zoom_in();
  void zoom_out();
  // One 20 ms step of the slides, bumps and rings; repaints when the picture changed.
  void tick();

  void size_changed(bool new_bitmap) override;
  void draw(vesk_bitmap& target) override;

  vesk_automap model;

private:
  void mouse_handler(wxMouseEvent& event);
  void focus_handler(wxFocusEvent& event);

  panel_host& host;
};
