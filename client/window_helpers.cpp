#include "client/window_helpers.h"

#include <cstdio>

#include <wx/display.h>
#include <wx/window.h>

#include "foundation/log.h"

void wx_center_window(wxWindow* window) {
  int index = wxDisplay::GetFromWindow(window);
  wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetGeometry();
  int width = area.GetWidth(), height = area.GetHeight();
  if (width < 1) {
    vesk_log_at_level(1, "Error in wx_center_window(), got bogus screen/display xsize of %d.  "
                         "Setting to 640.\n", width);
    width = 640;
  }
  if (height < 1) {
    vesk_log_at_level(1, "Error in wx_center_window(), got bogus screen/display ysize of %d.  "
                         "Setting to 480.\n", height);
    height = 480;
  }
  vesk_log_at_level(2, "wx_center_window(), got screen/display size of %d, %d.\n", width, height);
  wxSize size = window->GetSize();
  window->Move((width - size.GetWidth()) / 2, (height - size.GetHeight()) / 2);
}

int resize_debug_depth = 0;

void resize_debug_function(const char* label, int end, int x, int y) {
  printf("%*s%s - %s %4d, %4d\n", resize_debug_depth, "", label, end ? "end  " : "start", x, y);
  fflush(stdout);
  resize_debug_depth += end ? -3 : 3;
  if (resize_debug_depth < 0) {
    vesk_log_at_level(1, "Error in resize_debug_function(), negative depth %d?\n",
                      resize_debug_depth);
    resize_debug_depth = 0;
  }
}
