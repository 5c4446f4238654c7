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

// Where the frame goes instead when its map would not show: wholly onto a screen's work
// area, the primary screen first among equals.
wxRect on_screen(const wxRect& frame, const wxRect& map) {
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
  const layout_rect place =
      keep_frame_on_screen({frame.x, frame.y, frame.width, frame.height},
                           {map.x, map.y, map.width, map.height}, screens);
  if (place.x != frame.x || place.y != frame.y)
    vesk_log_at_level(2, "Warning in automap_frame_place::show(), the map at %d,%d would not "
                         "show; its frame moved from %d,%d to %d,%d.\n",
                      map.x, map.y, frame.x, frame.y, place.x, place.y);
  return wxRect(place.x, place.y, place.width, place.height);
}

}  // namespace

automap_frame_place::automap_frame_place(vesk_automap_frame& automap_frame)
    : frame(automap_frame), held(automap_frame) {}

void automap_frame_place::show(const wxSize& client) {
  if (frame.IsShown()) {
    // Only when it changes: the login lays the frame out several times, and sized again
    // while its first showing is held back, the toolkit asks for the frame 1 pixel wide
    // after the mapping, a request that openbox answers by moving a frame the player
    // dragged as it appeared.
    if (frame.GetClientSize() != client) frame.SetClientSize(client);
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
  const window_place place = held.place();
  record->automap_frame_placed = 1;
  record->automap_frame_x = place.corner.x;
  record->automap_frame_y = place.corner.y;
  record->automap_frame_client_place = place.frame_corner ? 0 : 1;
}

bool automap_frame_place::move_to_remembered_place() {
  int x = 0, y = 0;
  bool client_place = false;
  if (!OConfig::get_automap_frame_position(&x, &y, &client_place)) return false;
  held.move({{x, y}, !client_place}, on_screen);
  return true;
}

void automap_frame_place::move_over_parent() {
  held.move({frame.GetParent()->ClientToScreen(wxPoint(0, 0)), true}, on_screen);
}
