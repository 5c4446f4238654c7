// The main window's automap and direction pad: the automap window with its frame and its
// tags, where the window lives by the options (the frame at its remembered place:
// client/automap_frame_place.h), and the "dirs" news from the session for the pad and the
// map's compass.
#include "client/automap_frame_place.h"
#include "client/main_window.h"
#include "display/automap_window.h"
#include "display/direction_pad.h"
#include "display/main_display.h"
#include "display/textctrl.h"
#include "sound/mixer.h"

namespace {

// A walk into a wall. The source hands itself to the mixer, which destroys it after playing.
void beep() { new vesk_beep_source(); }

}  // namespace

void vesk_mw::create_direction_pad() {
  direction_pad = std::make_unique<vesk_direction_pad>(this, *this);
  direction_pad->setup_buttons();
}

void vesk_mw::create_automap() {
  automap_frame = new vesk_automap_frame(this);
  map_frame_place = std::make_unique<automap_frame_place>(*automap_frame);
  automap_frame->on_close = [this] { set_automap_display(0); };
  automap = new vesk_automap_window(this, wxID_ANY, "main automap", *this,
                                    OConfig::get_automap_size());
  OConfig::set_automap_size(automap->renderer.model.cell_size);
  automap->Hide();
  automap->add_tags(session.tags, beep);
}

void vesk_mw::show_automap() {
  if (!automap) return;
  relayout();
  automap->repaint();
}

void vesk_mw::reset_automap() {
  if (automap) automap->reset();
}

void vesk_mw::place_automap(const main_layout& layout, const main_layout_input& in) {
  if (!automap) return;
  const int width = automap->get_width();
  const int height = automap->get_height();
  if (!in.automap_docked) {
    if (automap->GetParent() != automap_frame) automap->Reparent(automap_frame);
    automap->set_position_and_size(0, 0, width, height);
    automap->Show(in.automap_display);
    // Shown before this window is mapped, the window manager would take the frame for one
    // of its own and stack this window over it; shown after, it floats on this window.
    if (in.automap_display && shown_on_screen)
      map_frame_place->show(wxSize(width, height));
    else
      map_frame_place->hide();
    automap_frame->Refresh();
    return;
  }
  map_frame_place->hide();
  if (layout.automap.placed) {
    // Beside the text (layouts 1 and 2).
    if (automap->GetParent() != this) automap->Reparent(this);
    const layout_rect& r = layout.automap.rect;
    automap->set_position_and_size(r.x, r.y, width, height);
    automap->Show(layout.automap.shown);
  } else if (in.current_layout == 0) {
    // In the "Embedded" layout the main display's text area places and shows it.
    wxWindow* pane = main_display->textctrl;
    if (automap->GetParent() != pane) automap->Reparent(pane);
    main_display->docked_automap = automap;
  } else {
    automap->Hide();
  }
}

void vesk_mw::set_direction_buttons(bool enabled) {
  if (!direction_pad) return;
  if (enabled)
    direction_pad->enable_buttons();
  else
    direction_pad->disable_buttons();
}

void vesk_mw::set_exits(int mask) {
  if (direction_pad) direction_pad->set_exits(mask);
  if (automap) automap->renderer.set_exits(mask);
}
