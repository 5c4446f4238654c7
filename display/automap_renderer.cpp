/*
 * Connects the toolkit panel to its vesk_automap model, which makes every decision about the map.
 * The constructor wires the model's phase to the panel host. Each public method passes to the
 * model and then repaints; tick repaints only when the model reports a change. Mouse events are
 * turned into automap_mouse kinds, and any movement word the model returns is sent through the
 * host with echo.
 */
#include "display/automap_renderer.h"

#include "display/focus_return.h"
#include "display/glyph_font.h"
#include "display/mouse_events.h"
#include "display/panel_host.h"

vesk_automap_renderer::vesk_automap_renderer(wxWindow* parent, wxWindowID id,
                                             const wxString& name, panel_host& panel_host,
                                             int configured_cell_size)
    : vesk_embedded_window(parent, id, name, wxDefaultPosition, wxSize(20, 20), wxBORDER_NONE),
      model(configured_cell_size),
      host(panel_host) {
  // The model asks the host for the phase each time it needs it, so it always sees the current
  // connection state.
  model.phase = [this] { return host.phase(); };
  bind_mouse_events(*this, &vesk_automap_renderer::mouse_handler, this);
  Bind(wxEVT_SET_FOCUS, &vesk_automap_renderer::focus_handler, this);
}

void vesk_automap_renderer::add_tags(tag_router& tags, std::function<void()> beep) {
  // Every map and every bump that started repaints the panel; only a bump also beeps.
  model.add_tags(tags, [this, beep](bool bumped) {
    repaint();
    if (bumped) beep();
  });
}

void vesk_automap_renderer::reset() {
  model.reset();
  repaint();
}

void vesk_automap_renderer::set_exits(int mask) {
  // An unchanged mask returns early, so calling this every prompt costs no repaint.
  if (model.exits == mask) return;
  model.exits = mask;
  repaint();
}

// Nothing to do here: the model draws at its own frame_size, and the owning window sizes the
// panel.
void vesk_automap_renderer::size_changed(bool) {}

void vesk_automap_renderer::draw(vesk_bitmap& target) { model.draw(target, main_font); }

void vesk_automap_renderer::set_cell_size(int n) {
  model.set_cell_size(n);
  repaint();
}

void vesk_automap_renderer::zoom_in() {
  model.zoom_in();
  repaint();
}

void vesk_automap_renderer::zoom_out() {
  model.zoom_out();
  repaint();
}

void vesk_automap_renderer::tick() {
  if (model.tick()) repaint();
}

// Enter, leave and a left press are the only events the model handles differently; everything
// else, such as motion, goes as other so the hover direction still follows the pointer.
void vesk_automap_renderer::mouse_handler(wxMouseEvent& event) {
  automap_mouse kind = automap_mouse::other;
  if (event.GetEventType() == wxEVT_ENTER_WINDOW) kind = automap_mouse::enter;
  else if (event.GetEventType() == wxEVT_LEAVE_WINDOW) kind = automap_mouse::leave;
  else if (left_press(event)) kind = automap_mouse::left_down;
  bool repaint_needed = false;
  const char* word = model.mouse(kind, event.GetX(), event.GetY(), &repaint_needed);
  // The word is sent before any repaint, with echo on.
  if (word) host.send_command(word, true);
  if (repaint_needed) repaint();
}

void vesk_automap_renderer::focus_handler(wxFocusEvent& event) {
  // When transfer_focus_main returns false the event is skipped, so the toolkit's default focus
  // handling runs.
  if (!transfer_focus_main(this, &host)) event.Skip();
}
