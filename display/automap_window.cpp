#include "display/automap_window.h"

#include "display/automap_window_model.h"
#include "display/color_themes.h"
#include "display/focus_return.h"
#include "display/glyph_font.h"
#include "display/panel_host.h"
#include "display/tag_router.h"

vesk_automap_window::vesk_automap_window(wxWindow* parent, wxWindowID id, const wxString& name,
                                         panel_host& panel_host, int configured_cell_size)
    : vesk_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      renderer(this, id, name + " renderer", panel_host, configured_cell_size),
      host(panel_host) {
  Bind(wxEVT_SET_FOCUS, &vesk_automap_window::focus_handler, this);
  fit_to_map();
  start_animation();
}

void vesk_automap_window::fit_to_map() {
  const int f = renderer.model.frame_size;
  const automap_window_geometry size = automap_window_size(f);
  set_size(size.width, size.height);
  renderer.set_position_and_size(automap_map_x, automap_map_y, f, f);
  repaint();
}

void vesk_automap_window::set_cell_size(int n) {
  renderer.set_cell_size(n);
  fit_to_map();
}

void vesk_automap_window::zoom_in() {
  renderer.zoom_in();
  fit_to_map();
}

void vesk_automap_window::zoom_out() {
  renderer.zoom_out();
  fit_to_map();
}

void vesk_automap_window::reset() {
  combat = 0;
  area_name.clear();
  renderer.reset();
  repaint();
}

void vesk_automap_window::add_tags(tag_router& tags, std::function<void()> beep) {
  renderer.add_tags(tags, std::move(beep));
  tags.add("areaname", [this](const char* data, int) { set_area_name(data); });
  tags.add("combat", [this](const char*, int) { set_combat(); });
  // The vitals display follows the end of a fight too.
  tags.add_also("ncombat", [this](const char*, int) { clear_combat(); });
}

void vesk_automap_window::set_combat() {
  combat = 1;
  repaint();
}

void vesk_automap_window::clear_combat() {
  combat = 0;
  repaint();
}

void vesk_automap_window::set_area_name(const char* text) {
  area_name.clear();
  area_name.append(text ? text : "(null)");
  repaint();
}

void vesk_automap_window::size_changed(bool) {}

void vesk_automap_window::draw(vesk_bitmap& target) {
  const automap_title title =
      automap_title_for(host.phase() == connection_phase::playing, combat != 0, area_name.text());
  const vesk_color normal = active_button_theme ? active_button_theme->colors[0] : vesk_color_grey128;
  draw_automap_window(target, status_font, title, flash_frame_color(normal));
}

int vesk_automap_window::animation_callback(int elapsed_ms) {
  renderer.tick();
  if (flash_count != flash_drawn) {
    flash_drawn = flash_count;
    repaint();
  }
  if (flash_count < 1) return 1;
  flash_elapsed += elapsed_ms;
  if (flash_elapsed >= flash_half_period) {
    // One tick never advances more than one half-period.
    flash_elapsed = elapsed_ms < flash_half_period ? flash_elapsed - flash_half_period : 0;
    --flash_count;
  }
  return 1;
}

void vesk_automap_window::focus_handler(wxFocusEvent& event) {
  if (!transfer_focus_main(this, &host)) event.Skip();
}

vesk_automap_frame::vesk_automap_frame(wxWindow* parent)
    : vesk_frame(parent, wxID_ANY, "Quendris Map", wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW |
                     wxFRAME_FLOAT_ON_PARENT | wxCLIP_CHILDREN,
                 frame_keys::to_parent) {  // nothing to type into here
  SetBackgroundColour(*wxBLACK);
  Bind(wxEVT_CLOSE_WINDOW, &vesk_automap_frame::close_handler, this);
  Bind(wxEVT_SIZE, &vesk_automap_frame::size_handler, this);
  Bind(wxEVT_SHOW, &vesk_automap_frame::show_handler, this);
}

void vesk_automap_frame::close_handler(wxCloseEvent& event) {
  // The frame goes only with its parent, which owns the automap window inside it; even a
  // close that cannot be refused only hides it.
  if (event.CanVeto()) event.Veto();
  // The owner first, so it can remember where the frame stood before it goes.
  if (on_close) on_close();
  Hide();
}

void vesk_automap_frame::size_handler(wxSizeEvent&) {
  // Not skipped: the toolkit would stretch the frame's only child, the map, over the client
  // area, and the map keeps the size of its cells.
  const wxWindowList& children = GetChildren();
  if (!IsShown() || children.size() != 1) return;
  const wxSize map = children.front()->GetSize();
  if (GetClientSize() == map || map == refitted) return;
  // A frame without a resize border is laid out anew by the window system when it is
  // mapped, and can come up at a width of its choosing (one pixel, after the map was
  // docked in between): sized to the map again, once for each showing and size of map.
  // Set from within the size event it would be undone by the rest of its handling.
  refitted = map;
  CallAfter([this, map] {
    if (IsShown()) SetClientSize(map);
  });
}

void vesk_automap_frame::show_handler(wxShowEvent& event) {
  event.Skip();
  refitted = wxSize();
}
