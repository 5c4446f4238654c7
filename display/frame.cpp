#include "display/frame.h"

#include <wx/toplevel.h>

namespace {

wxIconBundle application_icons;

}  // namespace

const wxIconBundle* get_application_icons() {
  return application_icons.IsEmpty() ? nullptr : &application_icons;
}

void set_application_icons(const wxIconBundle& icons) { application_icons = icons; }

vesk_frame::vesk_frame(wxWindow* parent, wxWindowID id, const wxString& title,
                       const wxPoint& position, const wxSize& size, long style)
    : shown_as_asked(parent, id, title, position, size, style, title) {
  SetName("vesk frame " + title);
  if (const wxIconBundle* icons = get_application_icons()) SetIcons(*icons);
}

bool refuse_unasked_showing(wxTopLevelWindow& window, bool asked_shown, wxEvent& event) {
  if (asked_shown || event.GetEventType() != wxEVT_SHOW ||
      !static_cast<wxShowEvent&>(event).IsShown())
    return false;
  // The toolkit's flag says shown when the word of the mapping came after the hiding. A
  // first showing the toolkit put off until it knew the frame's borders is reported before
  // its mapping, with the flag as the hiding left it: the mapping's word, still to come,
  // is refused in its turn.
  if (window.IsShown()) window.Hide();
  return true;
}
