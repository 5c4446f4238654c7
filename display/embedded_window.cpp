#include "display/embedded_window.h"

#include <wx/dcclient.h>

#include <algorithm>
#include <vector>

#include "foundation/log.h"

vesk_embedded_window::vesk_embedded_window(wxWindow* parent, wxWindowID id, const wxString& name,
                                           const wxPoint& position, const wxSize& size,
                                           long style) {
  // Everything on screen comes from the paint handler: GTK must not erase first.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, position, size, style, name);
  backing_bitmap = std::make_unique<vesk_bitmap>(std::max(size.GetWidth(), 1),
                                                 std::max(size.GetHeight(), 1));
  Bind(wxEVT_PAINT, &vesk_embedded_window::paint_handler, this);
  Bind(wxEVT_ERASE_BACKGROUND, &vesk_embedded_window::erase_background_handler, this);
  Bind(wxEVT_SIZE, &vesk_embedded_window::size_handler, this);
}

namespace {

// Ticks counted by release_paced_repaints, and whether they run: nothing is paced before
// the first tick or after end_pacing.
long long paced_tick = 0;
bool ticks_running = false;
// Paced panels whose repaint waits for its tick, in the order they began to wait.
std::vector<vesk_embedded_window*> waiting_panels;

}  // namespace

vesk_embedded_window::~vesk_embedded_window() {
  if (waiting)
    waiting_panels.erase(std::find(waiting_panels.begin(), waiting_panels.end(), this));
}

int vesk_embedded_window::animation_callback(int /*elapsed_ms*/) {
  vesk_log_at_level(1, "Error in vesk_embedded_window::animation_callback(), this handler should "
                    "never be called.\n");
  return 0;
}

bool vesk_embedded_window::resize_bitmap(int width, int height) {
  // Without pixels the picture is gone whatever the size.
  if (released) return true;
  if (backing_bitmap->GetWidth() == width && backing_bitmap->GetHeight() == height) return false;
  backing_bitmap = std::make_unique<vesk_bitmap>(width, height);
  return true;
}

void vesk_embedded_window::release_pixels() {
  if (released) return;
  released = true;
  screen.release();
  backing_bitmap = std::make_unique<vesk_bitmap>(1, 1);
}

void vesk_embedded_window::restore_pixels() {
  if (!released) return;
  released = false;
  const wxSize size = GetSize();
  backing_bitmap =
      std::make_unique<vesk_bitmap>(std::max(size.GetWidth(), 1), std::max(size.GetHeight(), 1));
  size_changed(true);
}

size_t vesk_embedded_window::pixel_bytes() const {
  return (size_t)backing_bitmap->stride() * (size_t)backing_bitmap->GetHeight();
}

namespace {

template <class F>
void for_each_panel(wxWindow& root, F&& act) {
  if (auto* panel = dynamic_cast<vesk_embedded_window*>(&root)) act(*panel);
  for (wxWindow* child : root.GetChildren()) for_each_panel(*child, act);
}

}  // namespace

void release_panel_pixels(wxWindow& root) {
  for_each_panel(root, [](vesk_embedded_window& panel) { panel.release_pixels(); });
}

void restore_panel_pixels(wxWindow& root) {
  for_each_panel(root, [](vesk_embedded_window& panel) { panel.restore_pixels(); });
}

size_t panel_pixel_bytes(const wxWindow& root) {
  size_t bytes = 0;
  for_each_panel(const_cast<wxWindow&>(root),
                 [&](vesk_embedded_window& panel) { bytes += panel.pixel_bytes(); });
  return bytes;
}

void vesk_embedded_window::set_position_and_size(int x, int y, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const bool new_bitmap = resize_bitmap(width, height);
  SetSize(x, y, width, height, wxSIZE_ALLOW_MINUS_ONE);
  size_changed(new_bitmap);
}

void vesk_embedded_window::set_size(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const bool new_bitmap = resize_bitmap(width, height);
  SetSize(width, height);
  size_changed(new_bitmap);
}

void vesk_embedded_window::redo_layout() { size_changed(true); }

void vesk_embedded_window::Refresh(bool erase_background, const wxRect* rect) {
  wxWindow::Refresh(erase_background, rect);
}

void vesk_embedded_window::repaint() {
  // A hidden window gets no paint event until it is shown, and showing paints it whole.
  if (waiting || (repaint_pending && IsShownOnScreen())) return;
  if (paced && ticks_running && paced_tick - asked_tick < paced_ticks) {
    waiting = true;
    waiting_panels.push_back(this);
    return;
  }
  ask_for_repaint();
}

void vesk_embedded_window::ask_for_repaint() {
  // A repaint asked for while no ticks run holds back none of the first tick's.
  asked_tick = ticks_running ? paced_tick : paced_tick - paced_ticks;
  ++requests;
  repaint_pending = true;
  Refresh(false);
}

void vesk_embedded_window::release_paced_repaints() {
  ++paced_tick;
  ticks_running = true;
  const auto still_waiting = std::stable_partition(
      waiting_panels.begin(), waiting_panels.end(),
      [](const vesk_embedded_window* panel) { return paced_tick - panel->asked_tick < paced_ticks; });
  std::vector<vesk_embedded_window*> due(still_waiting, waiting_panels.end());
  waiting_panels.erase(still_waiting, waiting_panels.end());
  release(due);
}

void vesk_embedded_window::end_pacing() {
  ticks_running = false;
  std::vector<vesk_embedded_window*> due;
  due.swap(waiting_panels);
  release(due);
}

void vesk_embedded_window::release(const std::vector<vesk_embedded_window*>& panels) {
  // Off the waiting list already: a released panel's hook may ask for more repaints.
  for (vesk_embedded_window* panel : panels) {
    panel->waiting = false;
    panel->ask_for_repaint();
    panel->paced_repaint_released();
  }
}

wxRegion vesk_embedded_window::own_update_region() const {
  return uncovered_update_region(*this);
}

void vesk_embedded_window::paint_handler(wxPaintEvent& /*event*/) {
  // The toolkit hands over everything asked for since the last paint in one event.
  repaint_pending = false;
  const wxRegion region = own_update_region();
  // A child window that draws itself (the input line's caret) needs nothing from here.
  if (!IsShown() || released || region.IsEmpty()) return;
  ++paints;
  draw(*backing_bitmap);
  screen.paint(*this, *backing_bitmap, region, take_damage());
}

void vesk_embedded_window::erase_background_handler(wxEraseEvent& /*event*/) {}

void vesk_embedded_window::size_handler(wxSizeEvent& /*event*/) {}
