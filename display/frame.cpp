#include "display/frame.h"

namespace {

wxIconBundle application_icons;

}  // namespace

const wxIconBundle* get_application_icons() {
  return application_icons.IsEmpty() ? nullptr : &application_icons;
}

void set_application_icons(const wxIconBundle& icons) { application_icons = icons; }

vesk_frame::vesk_frame(wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& position, const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style, title) {
  SetName("vesk frame " + title);
  if (const wxIconBundle* icons = get_application_icons()) SetIcons(*icons);
}
