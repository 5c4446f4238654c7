// The exit and disconnect dialogs on a managed desktop, for the tests of where they come
// up: the frames as the X server has them, the wait for a dialog centred on the main
// window, and the player's click on a dialog's Cancel button. For test programs built
// with QUENDRIS_GUI_WINDOW_MANAGER.
#pragma once

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/exit_dialogs.h"
#include "client/main_window.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace gui_test {

// The outer rectangle of the window titled title as the X server has it; empty while the
// window manager has not framed it.
inline wxRect server_frame(const wxString& title) {
  wxRect r;
  if (!test_support::frame_rect(title.ToStdString(), r.x, r.y, r.width, r.height)) return {};
  return r;
}

// "WxH at X,Y", for messages.
inline std::string rect_text(const wxRect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " +
         std::to_string(r.x) + "," + std::to_string(r.y);
}

// Waits until the X server has the dialog's frame centred on the main window's (their
// centres at most 2 px apart: under load the toolkit can hold the main window's height a
// few pixels off for a moment, 732 for 728, and a dialog centred then stands up to 2 px
// off; the faults this guards against put it 10 and 20 px off), on two readings with the
// events between them handled (the server sends the event of a move before its answer to
// a reading, so no move is still on its way), and the toolkit has heard of that place and
// size (only of the place under a window manager that reports no borders: the toolkit
// then knows no frame's outer size). On failure, the rectangles last read.
inline ::testing::AssertionResult centred_on(wxDialog* dialog, vesk_mw* window,
                                             bool borders_reported = true) {
  wxRect last, main_frame;
  const bool centred = tick_until(window, [&] {
    const wxRect before = last;
    main_frame = server_frame(window->GetTitle());
    last = server_frame(dialog->GetTitle());
    return dialog->IsShownOnScreen() && !last.IsEmpty() && !main_frame.IsEmpty() &&
           std::abs(2 * last.x + last.width - 2 * main_frame.x - main_frame.width) <= 5 &&
           std::abs(2 * last.y + last.height - 2 * main_frame.y - main_frame.height) <= 5 &&
           last == before &&
           (borders_reported ? dialog->GetRect() == last
                             : dialog->GetPosition() == last.GetPosition());
  }, test_support::event_bound_ms);
  if (centred) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the dialog's frame is " << rect_text(last) << " (the toolkit has it "
         << rect_text(dialog->GetRect()) << "), the main window's " << rect_text(main_frame);
}

// A click on the dialog's Cancel button, as the player makes it; returns once the dialog is
// hidden and the window manager has let go of it.
inline void cancel(wxDialog* dialog) {
  wxWindow* button = dialog->FindWindow(wxID_CANCEL);
  ASSERT_NE(button, nullptr);
  const wxRect area = button->GetScreenRect();
  const wxPoint at(area.x + area.width / 2, area.y + area.height / 2);
  wxUIActionSimulator player;
  player.MouseMove(at);
  ASSERT_TRUE(pump_events_until([&] { return wxGetMousePosition() == at; },
                                          test_support::event_bound_ms));
  player.MouseClick();
  ASSERT_TRUE(pump_events_until([&] {
    return !dialog->IsShown() && server_frame(dialog->GetTitle()).IsEmpty();
  }, test_support::event_bound_ms));
}

// The main window's five dialogs.
inline std::vector<vesk_exit_dialog*> every_dialog(vesk_exit_dialogs& dialogs) {
  return {dialogs.save_quit_dialog, dialogs.newbie_quit_dialog, dialogs.newbie_disconnect_dialog,
          dialogs.pgm_exit_dialog, dialogs.disconnect_dialog};
}

}  // namespace gui_test
