/*
 * Ties the group model to a toolkit panel. The model's "group" tag handler reports whether any
 * member was parsed. show_update then either hides the panel, or fits its height to the model,
 * shows it only while model.style is not 0 and repaints. The owner hears of it only when the
 * height changed. Row heights, drawing and tooltips all come from the model, measured and drawn
 * with status_font.
 */
#include "display/group_display.h"

#include "display/focus_return.h"
#include "display/glyph_font.h"
#include "display/mouse_events.h"
#include "display/panel_host.h"
#include "display/status_panels.h"

vesk_group_display::vesk_group_display(wxWindow* parent, wxWindowID id, const wxString& name,
                                       panel_host& panel_host)
    : vesk_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      host(panel_host) {
  bind_mouse_events(*this, &vesk_group_display::mouse_handler, this);
  Bind(wxEVT_SET_FOCUS, &vesk_group_display::focus_handler, this);
  // While status_font is still null the model keeps its row heights; the empty model needs a
  // height of 1.
  clear();
  update_row_heights();
}

void vesk_group_display::clear() {
  Show(false);
  model.clear();
}

void vesk_group_display::add_tags(tag_router& tags, std::function<void()> height_changed) {
  model.add_tags(tags, [this, height_changed](bool listed) {
    if (show_update(listed)) height_changed();
  });
}

bool vesk_group_display::show_update(bool listed) {
  if (!listed) {
    Show(false);
    return false;
  }
  const bool changed = fit_height();
  Show(model.style != 0);
  repaint();
  return changed;
}

bool vesk_group_display::fit_height() {
  const int needed = model.get_needed_height();
  const wxRect r = GetRect();
  if (needed == r.height) return false;
  // In the left column with the map below, the list grows upwards.
  const int y = current_layout == 2 ? r.y + r.height - needed : r.y;
  set_position_and_size(r.x, y, r.width, needed);
  return true;
}

void vesk_group_display::update_row_heights() {
  model.update_row_heights(status_font);
  fit_height();
  repaint();
}

void vesk_group_display::draw(vesk_bitmap& target) {
  model.draw(target, target.GetWidth(), target.GetHeight(), status_font);
}

void vesk_group_display::mouse_handler(wxMouseEvent& event) {
  // Skipped so that other handlers still see the event.
  event.Skip();
  set_panel_tooltip(this, model.tooltip_at(event.GetY()));
}

void vesk_group_display::focus_handler(wxFocusEvent& event) {
  if (!transfer_focus_main(this, &host)) event.Skip();
}
