/*
 * Lays out the main output pane on each size change. The ANSI display's own resize runs only when
 * the scrollbar option changed or a new bitmap exists. Then the docked automap and group windows
 * are measured and passed to compute_main_display_dock, and they are moved to where it says.
 */
#include "display/main_display.h"

#include <algorithm>

#include "display/main_display_dock.h"
#include "display/panel_host.h"
#include "display/textctrl.h"

namespace {

// Embedded panels are placed through their own set_position_and_size. Other windows get at least
// one pixel of width and height.
void place(wxWindow* w, int x, int y, int width, int height) {
  if (auto* panel = dynamic_cast<vesk_embedded_window*>(w))
    panel->set_position_and_size(x, y, width, height);
  else
    w->SetSize(x, y, std::max(width, 1), std::max(height, 1));
}

}  // namespace

vesk_main_display::vesk_main_display(wxWindow* parent, wxWindowID id, const wxString& name,
                                     panel_host& host)
    : vesk_ansi_display(parent, id, name, host) {}

void vesk_main_display::process_line(const char*, int) {}

void vesk_main_display::size_changed(bool new_bitmap) {
  const bool wanted = options.scrollbar;
  // Comparing with model.scrollbar_shown skips the base resize when neither the option nor the
  // bitmap changed.
  if ((model.scrollbar_shown != 0) != wanted || new_bitmap) {
    model.scrollbar_shown = wanted ? 1 : 0;
    vesk_ansi_display::size_changed(new_bitmap);
  }

  main_display_dock_input in;
  in.text_width = textctrl->GetSize().GetWidth();
  wxWindow* automap = docked_automap ? docked_automap->dock_window() : nullptr;
  wxWindow* group = docked_group ? docked_group->dock_window() : nullptr;
  if (automap) {
    in.automap_recorded = true;
    // A recorded automap outside the text control is left where it is, but its size and margin
    // still set the group's place.
    in.automap_in_pane = automap->GetParent() == textctrl;
    in.automap_width = automap->GetSize().GetWidth();
    in.automap_height = automap->GetSize().GetHeight();
    in.automap_margin = docked_automap->dock_margin();
  }
  in.playing = host.phase() == connection_phase::playing;
  in.automap_display = options.automap_display;
  if (group) {
    in.group_in_pane = group->GetParent() == textctrl;
    in.group_wanted = options.group_display && docked_group->dock_has_content();
    in.group_height = docked_group->dock_needed_height();
  }
  const main_display_dock dock = compute_main_display_dock(in);
  if (dock.automap_placed) {
    place(automap, dock.automap_x, dock.automap_y, in.automap_width, in.automap_height);
    automap->Show(dock.automap_shown);
  }
  if (dock.group_placed) {
    // Only hidden here: the group display shows itself when members arrive.
    if (!dock.group_shown) group->Hide();
    place(group, dock.group_x, dock.group_y, dock.group_width, dock.group_height);
  }
}
