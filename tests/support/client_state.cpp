// The client's process-wide state: the windows an earlier case left, the main window's
// globals, the layout trace's indentation and the main glyph font, which the font menu
// items change. A destroyed window is deleted only when the toolkit goes idle, which a
// case that ends with Destroy() never gives it; until then it stays among the top-level
// windows, with its timers and its link.
#include <wx/app.h>
#include <wx/toplevel.h>

#include "client/main_window.h"
#include "client/window_helpers.h"
#include "display/glyph_font.h"
#include "tests/support/process_state.h"

namespace {

void reset_client_state() {
  if (wxTheApp) {
    for (wxWindow* window : wxTopLevelWindows) {
      if (!wxTheApp->IsScheduledForDestruction(window)) window->Destroy();
    }
    // Deletes what is scheduled; no timer runs, so no tick of a window that went.
    wxTheApp->ProcessIdle();
  }
  // Back to the font the gui tests start with (gui_test::use_test_main_font).
  if (main_font)
    main_font->copy_font(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_MODERN)));
  main_window = nullptr;
  main_window_constructed = 0;
  focus_restore_pending = 0;
  partial_line_ticks = 0;
  resize_debug_depth = 0;
}

test_support::layer_reset client(test_support::layer::client, reset_client_state);

}  // namespace
