// vesk_frame: the base of the program's top-level frames (the main window, the separate
// automap frame, the popup windows), and the process-wide application icon bundle that
// every new frame takes when one was set.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <wx/frame.h>
#include <wx/iconbndl.h>

class vesk_frame : public wxFrame {
public:
  // The window name becomes "vesk frame " and the title.
  vesk_frame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
             const wxSize& size, long style);
};

// The bundle when one has been set, else null (the frames keep the toolkit's icon).
const wxIconBundle* get_application_icons();
// An empty bundle takes the set one back.
void set_application_icons(const wxIconBundle& icons);
