#include "display/frame.h"

namespace {

wxIconBundle application_icons;
bool application_icons_set = false;

}  // namespace

const wxIconBundle* get_application_icons() {
  return application_icons_set ? &application_icons : nullptr;
}

void set_application_icons(const wxIconBundle& icons) {
  application_icons = icons;
  application_icons_set = true;
}

vesk_frame::vesk_frame(wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& position, const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style, title) {
  SetName("vesk frame " + title);
  if (const wxIconBundle* icons = get_application_icons()) SetIcons(*icons);
}
