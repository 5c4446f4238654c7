#include "client/window_helpers.h"

#include <algorithm>
#include <cstdio>

#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "display/frame.h"
#include "foundation/log.h"

void wx_center_window(wxWindow* window) {
  int index = wxDisplay::GetFromWindow(window);
  wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetGeometry();
  int width = area.GetWidth(), height = area.GetHeight();
  if (width < 1) {
    vesk_log_at_level(1, "Error in wx_center_window(), got bogus screen/display xsize of %d.  "
                         "Setting to 640.\n", width);
    width = 640;
  }
  if (height < 1) {
    vesk_log_at_level(1, "Error in wx_center_window(), got bogus screen/display ysize of %d.  "
                         "Setting to 480.\n", height);
    height = 480;
  }
  vesk_log_at_level(2, "wx_center_window(), got screen/display size of %d, %d.\n", width, height);
  wxSize size = window->GetSize();
  window->Move((width - size.GetWidth()) / 2, (height - size.GetHeight()) / 2);
}

namespace {

// The toolkit skips a move to the place it believes the window at, which need not be where
// the window manager has just put it: a step aside first makes the move a real one.
void move_for_real(wxTopLevelWindow& window, const wxPoint& place) {
  if (window.GetPosition() == place) window.Move(place.x + 1, place.y, wxSIZE_ALLOW_MINUS_ONE);
  window.Move(place.x, place.y, wxSIZE_ALLOW_MINUS_ONE);
}

// Held windows hidden in the process so far: each may have left the toolkit taking its
// kind of frame for borderless.
unsigned hidings = 0;

}  // namespace

std::vector<held_place*>& held_place::all_held() {
  static std::vector<held_place*> all;
  return all;
}

held_place::held_place(wxTopLevelWindow& window) : window(window) {
  window.Bind(wxEVT_SHOW, &held_place::show_handler, this);
  window.Bind(wxEVT_MOVE, &held_place::move_handler, this);
  all_held().push_back(this);
}

held_place::~held_place() {
  window.Unbind(wxEVT_SHOW, &held_place::show_handler, this);
  window.Unbind(wxEVT_MOVE, &held_place::move_handler, this);
  std::vector<held_place*>& all = all_held();
  all.erase(std::find(all.begin(), all.end(), this));
}

void held_place::move(const wxPoint& place) {
  last_place = place;
  placed = true;
  // On the screen the toolkit's idea of the window's place can lag behind the window
  // manager's (a drag, or the frame's borders, not yet heard of), and a move to that idea
  // would be skipped. Hidden, this is the place the window manager maps the frame at.
  if (mapped) {
    move_for_real(window, place);
    return;
  }
  window.Move(place.x, place.y, wxSIZE_ALLOW_MINUS_ONE);
  place_for_mapping(window, place);
}

bool held_place::place_sound() const { return hidings == hidings_at_show; }

wxPoint held_place::position() const {
  if (!window.IsShown()) return placed ? last_place : window.GetPosition();
  if (!border_known) return window.GetPosition();
  return window.ClientToScreen(wxPoint(0, 0)) - border;
}

void held_place::keep_place() {
  if (!window.IsShown() || window.IsMaximized() || window.IsIconized()) return;
  last_place = position();
  placed = true;
}

void held_place::measure_border() {
  if (!window.IsShown() || !place_sound()) return;
  const wxPoint distance = window.ClientToScreen(wxPoint(0, 0)) - window.GetPosition();
  const wxSize added = window.GetSize() - window.GetClientSize();
  // Outside the frame's borders and bars it is no measure (the frame not framed yet), nor
  // is a left border other than half the two side borders (the toolkit's place taken with
  // the borders of a hidden frame, the frame's own since reported).
  if (distance.x < 0 || distance.y < 0 || distance.x * 2 != added.GetWidth() ||
      distance.y > added.GetHeight())
    return;
  border = distance;
  border_known = true;
}

void held_place::move_handler(wxMoveEvent& event) {
  event.Skip();
  keep_place();
}

void held_place::show_handler(wxShowEvent& event) {
  event.Skip();
  if (event.IsShown()) {
    hidings_at_show = hidings;
  } else {
    // The last moment the other shown windows' places are sure to be sound.
    for (held_place* held : all_held()) held->measure_border();
    ++hidings;
  }
  mapped = event.IsShown();
}

int resize_debug_depth = 0;

void resize_debug_function(const char* label, int end, int x, int y) {
  printf("%*s%s - %s %4d, %4d\n", resize_debug_depth, "", label, end ? "end  " : "start", x, y);
  fflush(stdout);
  resize_debug_depth += end ? -3 : 3;
  if (resize_debug_depth < 0) {
    vesk_log_at_level(1, "Error in resize_debug_function(), negative depth %d?\n",
                      resize_debug_depth);
    resize_debug_depth = 0;
  }
}
