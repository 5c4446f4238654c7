// vesk_app: the toolkit's application object. Its start-up hook prepares everything the
// client needs in a fixed order; its exit hook logs the closing banner.
// Layer: client (toolkit).
#pragma once

#include <wx/app.h>

// Size of the display that holds the main window, recorded once after it is shown.
extern int screen_width;
extern int screen_height;

class vesk_app : public wxApp {
public:
  bool OnInit() override;
  int OnExit() override;
};

wxDECLARE_APP(vesk_app);
