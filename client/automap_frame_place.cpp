#include "client/automap_frame_place.h"

#include <wx/display.h>

#include <vector>

#include "client/config.h"
#include "client/frame_placement.h"
#include "display/automap_window.h"
#include "foundation/log.h"

namespace {

std::string current_character() {
  const single_config* record = OConfig::current();
  return record ? record->name : std::string();
}

}  // namespace

automap_frame_place::automap_frame_place(vesk_automap_frame& automap_frame)
    : frame(automap_frame), held(automap_frame) {}

void automap_frame_place::show(const wxSize& client) {
  if (frame.IsShown()) {
    frame.SetClientSize(client);
    const std::string now = current_character();
    if (character == now) return;
    // Left open through a login to another character: where it stands is the place of the
    // one before, and the next save would write it into the current character's file. A
    // blank record that is gone was named by this login: the frame stays the same one's.
    const bool named = character.empty() && !OConfig::find_config("");
    store();
    character = now;
    if (!named) move_to_remembered_place();
    return;
  }
  frame.SetClientSize(client);
  character = current_character();
  // Where the toolkit would leave it, the screen's corner, a desktop without a window
  // manager shows it over the main window's menus, and the player cannot move it there.
  if (!move_to_remembered_place()) {
    move_over_parent();
    over_parent = !parent_placed;
  }
  frame.Show();
}

void automap_frame_place::parent_mapped() {
  if (over_parent && frame.IsShown()) move_over_parent();
  over_parent = false;
  parent_placed = true;
}

void automap_frame_place::move_over_parent() {
  move_on_screen(frame.GetParent()->ClientToScreen(wxPoint(0, 0)));
}

void automap_frame_place::hide() {
  if (!frame.IsShown()) return;
  // The record may already be the next character's: the place is the one's it stood for.
  store();
  over_parent = false;
  frame.Hide();
}

void automap_frame_place::store() {
  if (!frame.IsShown()) return;
  single_config* record = OConfig::find_config(character.c_str());
  if (!record) return;
  // The toolkit's own reading may be a border and a title bar off (held_place).
  const wxPoint corner = held.position();
  record->automap_frame_placed = 1;
  record->automap_frame_x = corner.x;
  record->automap_frame_y = corner.y;
}

bool automap_frame_place::move_to_remembered_place() {
  int x = 0, y = 0;
  if (!OConfig::get_automap_frame_position(&x, &y)) return false;
  move_on_screen({x, y});
  return true;
}

void automap_frame_place::move_on_screen(const wxPoint& corner) {
  const int x = corner.x, y = corner.y;
  std::vector<layout_rect> screens;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxDisplay display(i);
    const wxRect area = display.GetClientArea();
    const layout_rect screen = {area.x, area.y, area.width, area.height};
    // The primary screen first: a frame that lies off every screen goes there.
    if (display.IsPrimary())
      screens.insert(screens.begin(), screen);
    else
      screens.push_back(screen);
  }
  const wxSize size = frame.GetSize();
  const layout_rect place = keep_frame_on_screen({x, y, size.GetWidth(), size.GetHeight()},
                                                 screens);
  if (place.x != x || place.y != y)
    vesk_log_at_level(2, "Warning in automap_frame_place::show(), the map frame's place "
                         "%d,%d lies off every screen; moved to %d,%d.\n",
                      x, y, place.x, place.y);
  held.move({place.x, place.y});
}
