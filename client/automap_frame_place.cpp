#include "client/automap_frame_place.h"

#include <wx/display.h>

#include <vector>

#include "client/config.h"
#include "client/frame_placement.h"
#include "client/window_helpers.h"
#include "display/automap_window.h"
#include "foundation/log.h"

namespace {

std::string current_character() {
  const single_config* record = OConfig::current();
  return record ? record->name : std::string();
}

// The frame to the current character's place, when one is remembered.
void place_automap_frame(vesk_automap_frame* frame, held_place& held) {
  int x = 0, y = 0;
  if (!OConfig::get_automap_frame_position(&x, &y)) return;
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
  const wxSize size = frame->GetSize();
  const layout_rect place = keep_frame_on_screen({x, y, size.GetWidth(), size.GetHeight()},
                                                 screens);
  if (place.x != x || place.y != y)
    vesk_log_at_level(2, "Warning in vesk_mw::show_automap_frame(), the map frame's place "
                         "%d,%d lies off every screen; moved to %d,%d.\n",
                      x, y, place.x, place.y);
  held.move({place.x, place.y});
}

}  // namespace

void show_automap_frame(vesk_automap_frame* frame, held_place& held, std::string& character,
                        bool shown) {
  if (!frame) return;
  if (frame->IsShown() == shown) {
    if (!shown || character == current_character()) return;
    // Left open through a login to another character: where it stands is the place of the
    // one before, and the next save would write it into the current character's file.
    single_config* before = character.empty() ? nullptr : OConfig::find_config(character.c_str());
    if (before) {
      const wxPoint position = frame->GetPosition();
      before->automap_frame_placed = 1;
      before->automap_frame_x = position.x;
      before->automap_frame_y = position.y;
    }
    character = current_character();
    place_automap_frame(frame, held);
    return;
  }
  if (!shown) {
    store_automap_frame_position(frame);
    frame->Hide();
    return;
  }
  character = current_character();
  place_automap_frame(frame, held);
  frame->Show();
}

void store_automap_frame_position(vesk_automap_frame* frame) {
  if (!frame || !frame->IsShown()) return;
  const wxPoint position = frame->GetPosition();
  OConfig::set_automap_frame_position(position.x, position.y);
}
