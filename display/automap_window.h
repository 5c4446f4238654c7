// vesk_automap_window: the automap as the player sees it: a title bar with the area's
// name ("  Map  " while not playing, "Combat!" during a fight), a thin frame that can
// flash, and the map panel (vesk_automap_renderer) below them as its child. It stays in the
// animation list for its whole life: its 20 ms tick drives the map's slides, bumps and
// rings and its own border flash. The picture of the title bar and frame is
// display/automap_window_model.h.
//
// vesk_automap_frame: the small top-level frame "Quendris Map" that holds the automap
// window when the player does not dock it, at the map's size. A close request only hides
// it and tells its owner, which switches the automap off; the frame lives until its parent
// goes.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <functional>

#include "display/automap_renderer.h"
#include "display/embedded_window.h"
#include "display/frame.h"
#include "display/main_display.h"
#include "foundation/fixed_string.h"

class panel_host;
class tag_router;

class vesk_automap_window : public vesk_embedded_window, public vesk_dockable {
public:
  // Sized to its map at once and listed for animation. The host must outlive the window.
  vesk_automap_window(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host,
                      int configured_cell_size);

  // The window takes its size from the map: frame_size + 2 by frame_size + 23, the map
  // panel at (1, 22).
  void fit_to_map();
  int get_width() const { return GetSize().GetWidth(); }
  int get_height() const { return GetSize().GetHeight(); }

  // The map's cell size (made odd, at least 5) or a zoom step of 2, then fit_to_map.
  void set_cell_size(int n);
  void zoom_in();
  void zoom_out();

  // The connection closed: no fight, no area name, the empty map.
  void reset();
  // Registers the map's tags (see the renderer; beep sounds a bump) and the title bar's
  // with the router.
  void add_tags(tag_router& tags, std::function<void()> beep);
  // The title-bar tags: "combat" and "ncombat" (their text is ignored) and "areaname"
  // (null reads as "(null)"; at most 5999 characters kept).
  void set_combat();
  void clear_combat();
  void set_area_name(const char* text);
  // The colour theme, the button font or the main font changed: the title bar is drawn
  // again.
  void theme_changed() { repaint(); }
  void ui_font_changed() { repaint(); }
  void font_changed() { repaint(); }

  void size_changed(bool new_bitmap) override;
  void draw(vesk_bitmap& target) override;
  // The map's tick, then the border flash (a changed count is painted one tick later);
  // always 1: the window never leaves the list.
  int animation_callback(int elapsed_ms) override;

  // vesk_dockable: docked in the main display's text area in the "Embedded" layout.
  wxWindow* dock_window() override { return this; }
  int dock_margin() override { return 2 * renderer.model.cell_size; }
  int dock_needed_height() override { return get_height(); }
  bool dock_has_content() override { return true; }

  vesk_automap_renderer renderer;
  vesk_fixed_string area_name;
  int combat = 0;

private:
  void focus_handler(wxFocusEvent& event);

  panel_host& host;
};

class vesk_automap_frame : public vesk_frame {
public:
  // "Quendris Map": caption, system menu, minimise and close boxes, a tool window floating
  // on its parent, no resize border; black behind the map. Its keys are its parent's.
  explicit vesk_automap_frame(wxWindow* parent);

  // Called on a close request, after the frame hid itself.
  std::function<void()> on_close;

private:
  void close_handler(wxCloseEvent& event);
  void size_handler(wxSizeEvent& event);
  void show_handler(wxShowEvent& event);

  // The map's size the frame was sized to again since it was last shown.
  wxSize refitted;
};
