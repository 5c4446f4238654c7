// Where the exit and disconnect dialogs come up under a window manager that reports no
// frame's borders (i3, on a display of this program's own, which tiles the main window
// over the screen and floats the dialogs), read back from the X server.
// A program of its own, its every case under i3 from its first window on: the toolkit
// keeps what it learnt of a kind of frame's borders, and whether the window manager
// reports them, process-wide, so a window made after another manager's left the toolkit
// with borders no player under i3 meets.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "client/config.h"
#include "client/exit_dialogs.h"
#include "client/main_window.h"
#include "tests/support/dialog_place.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/private_display.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::cancel;
using gui_test::centred_on;
using gui_test::every_dialog;
using gui_test::tick_until;
using test_support::event_bound_ms;

// Under a window manager that reports no frame's borders (i3, which tiles the main window
// and floats the dialogs), the toolkit takes a frame's outer size for the window's own:
// each dialog comes up centred on the main window's frame all the same, at its first
// showing and after it was closed, not half a border and half a title bar off.
TEST(TiledDialogPlace, EachDialogIsCentredOnTheMainWindow) {
  ASSERT_TRUE(gui_test::use_window_manager(test_support::manager_kind::i3));
  OConfig::setup_default_config(nullptr);
  setenv("DISPLAY", gui_test::display_name(), 1);
  vesk_mw* window = gui_test::show_main_window();
  // Tiled: the X server has the window laid over the screen, the toolkit has heard of its
  // width, and two readings with the events between them handled agree. i3 frames the
  // window at its own size first and tiles it a moment later, and a reading of that first
  // frame agrees with itself as well.
  int screen_width = 0, screen_height = 0;
  ASSERT_TRUE(test_support::screen_size(screen_width, screen_height));
  wxRect last;
  ASSERT_TRUE(tick_until(window, [&] {
    const wxRect before = last;
    test_support::managed_frame frame;
    if (!window->IsShownOnScreen() ||
        !test_support::read_managed_frame(window->GetTitle().ToStdString(), frame) ||
        frame.width != screen_width || frame.height != screen_height ||
        frame.client_width != window->GetClientSize().GetWidth())
      return false;
    last = wxRect(frame.x, frame.y, frame.width, frame.height);
    return last == before;
  }, event_bound_ms));
  vesk_exit_dialogs& dialogs = *window->exit_dialogs;
  for (vesk_exit_dialog* dialog : every_dialog(dialogs)) {
    SCOPED_TRACE(dialog->GetTitle().ToStdString());
    for (const char* when : {"first showing", "after it was closed"}) {
      SCOPED_TRACE(when);
      dialogs.show_dialog(dialog);
      ASSERT_TRUE(centred_on(dialog, window, false));
      cancel(dialog);
    }
  }
  window->Destroy();
}

}  // namespace
