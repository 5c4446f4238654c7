/*
 * The toolkit side of the status panels. Each panel passes its client size, the status font and
 * the host's state into its model, draws through that model, and turns mouse positions into
 * tooltips. The status bar owns a sky display as a child window: the bar model's "skystate"
 * callback updates that child, and the bar's layout decides where the child sits. Focus events on
 * every panel go first to transfer_focus_main with the host, and reach the toolkit only when that
 * call returns false. The percentage gauge keeps its own value and has no model.
 */
#include "display/status_panels.h"

#include <wx/tooltip.h>

#include <algorithm>

#include "display/builtin_images.h"
#include "display/focus_return.h"
#include "display/glyph_font.h"
#include "display/mouse_events.h"
#include "display/panel_host.h"

namespace {

// Every status panel lays out and draws with status_font. It is read on each call, so a font set
// later is used by the next layout or draw.
const vesk_glyph_set* font() { return status_font; }

}  // namespace

void set_panel_tooltip(wxWindow* window, const std::string& text) {
  // For an empty text, the tooltip is removed only when one is set, so empty texts on repeated
  // mouse moves cost nothing.
  if (text.empty()) {
    if (window->GetToolTip()) window->UnsetToolTip();
    return;
  }
  const wxString wanted = wxString::FromUTF8(text.c_str());
  // Comparing first keeps an unchanged tooltip from being set again on every mouse move.
  if (window->GetToolTipText() != wanted) window->SetToolTip(wanted);
}

// ---- status panel ----------------------------------------------------------------------

vesk_status_panel::vesk_status_panel(wxWindow* parent, wxWindowID id, const wxString& name,
                                     panel_host& panel_host)
    : vesk_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      host(panel_host) {
  Bind(wxEVT_SET_FOCUS, &vesk_status_panel::focus_handler, this);
}

const vesk_color* vesk_status_panel::border_flash_color() const {
  // Null tells the model to use its normal border colours. While flash_count is above zero, the
  // border takes the colour flash_frame_color gives for white.
  return flash_count > 0 ? &flash_frame_color(vesk_color_white) : nullptr;
}

void vesk_status_panel::show_tooltip(const std::string& text) { set_panel_tooltip(this, text); }

void vesk_status_panel::focus_handler(wxFocusEvent& event) {
  // The event is skipped on to the toolkit only when transfer_focus_main does not take the focus.
  if (!transfer_focus_main(this, &host)) event.Skip();
}

// ---- vitals display --------------------------------------------------------------------

vesk_status_display::vesk_status_display(wxWindow* parent, wxWindowID id, const wxString& name,
                                         panel_host& panel_host)
    : vesk_status_panel(parent, id, name, panel_host) {
  bind_mouse_events(*this, &vesk_status_display::mouse_handler, this);
  // Resetting also hides the display until a tag's update asks to show it.
  reset();
}

void vesk_status_display::reset() {
  model.reset();
  Show(false);
}

void vesk_status_display::apply(const vesk_vitals_update& update) {
  // An update that neither shows nor hides leaves the visibility as it is. A repaint happens only
  // when the update asks for one.
  if (update.shown == vesk_vitals_update::visibility::show) Show(true);
  if (update.shown == vesk_vitals_update::visibility::hide) Show(false);
  if (update.repaint) repaint();
}

void vesk_status_display::add_tags(tag_router& tags,
                                   std::function<vesk_vitals_options()> options) {
  model.add_tags(tags, std::move(options),
                 [this](const vesk_vitals_update& update) { apply(update); });
}

void vesk_status_display::size_changed(bool) {
  const wxSize size = GetClientSize();
  model.size_changed(size.GetWidth(), size.GetHeight(), font());
}

void vesk_status_display::draw(vesk_bitmap& target) {
  model.draw(target, target.GetWidth(), target.GetHeight(), font(), border_flash_color());
}

void vesk_status_display::mouse_handler(wxMouseEvent& event) {
  // Skipped so that other handlers still see the event. The tooltip follows the point under the
  // mouse.
  event.Skip();
  show_tooltip(model.tooltip_at(event.GetX(), event.GetY()));
}

// ---- sky -------------------------------------------------------------------------------

vesk_sky_display::vesk_sky_display(wxWindow* parent, wxWindowID id, const wxString& name,
                                   panel_host& panel_host)
    : vesk_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      host(panel_host) {
  // This fixed text stands until the first update replaces it with the model's tooltip.
  SetToolTip("The current view of the sky is displayed here.");
  Bind(wxEVT_SET_FOCUS, &vesk_sky_display::focus_handler, this);
}

void vesk_sky_display::focus_handler(wxFocusEvent& event) {
  if (!transfer_focus_main(this, &host)) event.Skip();
}

void vesk_sky_display::update(const vesk_sky_state& state) {
  model.update(state);
  // The tooltip depends on the new flags, so it is set again on every update.
  set_panel_tooltip(this, model.tooltip());
  repaint();
}

int vesk_sky_display::animation_callback(int) {
  repaint();
  return 1;
}

void vesk_sky_display::draw(vesk_bitmap& target) {
  model.draw(target, target.GetWidth(), target.GetHeight());
}

// ---- status bar ------------------------------------------------------------------------

vesk_status_bar::vesk_status_bar(wxWindow* parent, wxWindowID id, const wxString& name,
                                 panel_host& panel_host)
    : vesk_status_panel(parent, id, name, panel_host) {
  // The sky is a child window of the bar with the same id and name; size_changed places it.
  sky = new vesk_sky_display(this, id, name, panel_host);
  model.border_edges = vesk_border_top | vesk_border_right | vesk_border_bottom | vesk_border_left;
  bind_mouse_events(*this, &vesk_status_bar::mouse_handler, this);
  // The bar starts hidden, but reset(true) leaves its sky child shown for when the bar appears.
  reset(true);
}

void vesk_status_bar::reset(bool sky_shown) {
  model.reset();
  Show(false);
  sky->Show(sky_shown);
}

void vesk_status_bar::add_tags(tag_router& tags) {
  model.add_tags(tags, [this](const vesk_sky_state* state) {
    // A "skystate" update passes the new state to the sky, which repaints itself. For "icons" the
    // state is null and only the bar repaints.
    if (state) sky->update(*state);
    repaint();
  });
}

void vesk_status_bar::size_changed(bool) {
  const wxSize size = GetClientSize();
  // Without a scroll_lock_image, the padlock is laid out with zero width.
  model.size_changed(size.GetWidth(), size.GetHeight(), font(),
                     scroll_lock_image ? scroll_lock_image->GetWidth() : 0);
  // The sky's width is an output of the model's layout, so the sky is placed only after
  // model.size_changed.
  sky->set_position_and_size(model.sky_x(), model.sky_y(), model.sky_width,
                             model.sky_height(size.GetHeight()));
  repaint();
}

void vesk_status_bar::draw(vesk_bitmap& target) {
  // The host's following state is passed in on each draw and each mouse event, so the bar stores
  // no copy of it.
  model.draw(target, target.GetWidth(), target.GetHeight(), font(),
             host.is_main_output_following(), status_icon_images, scroll_lock_image,
             border_flash_color());
}

void vesk_status_bar::mouse_handler(wxMouseEvent& event) {
  event.Skip();
  std::string tooltip;
  if (model.mouse(event.GetX(), event.LeftDown(), host.is_main_output_following(), &tooltip)) {
    // A left press on the padlock makes the host follow the main output again, and the tooltip is
    // left as it was.
    host.follow_main_output();
    return;
  }
  show_tooltip(tooltip);
}

// ---- percentage gauge ------------------------------------------------------------------

vesk_percent_gauge::vesk_percent_gauge(wxWindow* parent, wxWindowID id, const wxString& name)
    : vesk_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE) {}

void vesk_percent_gauge::set_value(double value) {
  // Clamping comes before the comparison, so repeated values beyond the range cause no repaint.
  // For example, 150 becomes 100 and -3 becomes 0.
  value = std::min(std::max(value, 0.0), 100.0);
  if (value == percent) return;
  percent = value;
  repaint();
}

void vesk_percent_gauge::draw(vesk_bitmap& target) {
  target.Clear(background);
  // For example, 37.5 per cent of an 80-pixel width fills 30 columns, 0..29. A value under one
  // column draws only the background.
  const int filled = int(percent * target.GetWidth() / 100);
  if (filled > 0) target.DrawFilledRectangle(0, 0, filled - 1, target.GetHeight() - 1, foreground);
}
