// vesk_group_display: the panel of the player's group. It shows the rows of its model
// (display/group_model.h), rebuilt from every "group" tag, takes the height its rows need
// and hides itself while the list is empty. The window places it in its left column or
// docks it in the main display's text area; the option values it follows
// (group_status_display, group_status_inverted_bars, current_layout) are pushed in.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <functional>

#include "display/embedded_window.h"
#include "display/group_model.h"
#include "display/main_display.h"

class panel_host;
class tag_router;

class vesk_group_display : public vesk_embedded_window, public vesk_dockable {
public:
  // Empty and hidden, with row heights from status_font.
  vesk_group_display(wxWindow* parent, wxWindowID id, const wxString& name, panel_host& host);

  // Hidden, with no members.
  virtual void clear();
  // Registers the model's tag ("group") with the router: the panel shows its rows (hidden
  // without any) and takes their height; a changed height goes to height_changed (the
  // owner lays out again).
  void add_tags(tag_router& tags, std::function<void()> height_changed);
  // Takes the height the rows need, keeping x, y and width (in layout 2 the bottom edge
  // stays instead); true when it changed.
  bool fit_height();
  // Row heights from status_font, then fit_height and a repaint.
  void update_row_heights();

  void size_changed(bool) override {}
  void draw(vesk_bitmap& target) override;

  // vesk_dockable: docked in the main display's text area in the "Embedded" layout.
  wxWindow* dock_window() override { return this; }
  int dock_margin() override { return 0; }
  int dock_needed_height() override { return model.get_needed_height(); }
  bool dock_has_content() override { return !model.members.empty(); }

  vesk_group_model model;
  // The option current_layout, pushed in by the owner.
  int current_layout = 0;

private:
  // After a "group" tag: true when the panel's height changed.
  bool show_update(bool listed);
  void mouse_handler(wxMouseEvent& event);
  void focus_handler(wxFocusEvent& event);

  panel_host& host;
};
