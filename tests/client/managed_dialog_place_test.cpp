// Where the exit and disconnect dialogs come up under a window manager (openbox on a
// display of this program's own), read back from the X server: centred on the main window
// at every showing: the first one, one while the dialog is still open after the main
// window moved, one after the dialog was closed, and one after the dialog was closed and
// the main window then moved.
// A program of its own: the toolkit keeps a kind of frame's borders process-wide and gives
// each dialog the ones known when it is made, so the dialogs made here with the first main
// window start without borders, as they do in the client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/config.h"
#include "client/exit_dialogs.h"
#include "client/main_window.h"
#include "tests/support/dialog_place.h"
#include "tests/support/gui_environment.h"
#include "tests/support/managed_window.h"
#include "tests/support/screen_capture.h"
#include "tests/support/test_support.h"

namespace {

using gui_test::cancel;
using gui_test::centred_on;
using gui_test::every_dialog;
using gui_test::server_frame;
using gui_test::tick_until;
using test_support::event_bound_ms;

// The main window moved (or left) by the window manager until the X server has its frame
// at place on two readings with the events between them handled, and the toolkit has its
// size.
bool move_main_window(vesk_mw* window, const wxRect& place) {
  if (!gui_test::move_managed_window(window, place)) return false;
  wxRect last;
  return tick_until(window, [&] {
    const wxRect before = last;
    last = server_frame(window->GetTitle());
    return last == place && before == last && window->GetSize() == place.GetSize();
  }, event_bound_ms);
}

// The main window with the default settings, moved to where each test starts; null when
// the window manager did not move it there.
vesk_mw* main_window_at_start() {
  OConfig::setup_default_config(nullptr);
  vesk_mw* window = gui_test::managed_window();
  if (move_main_window(window, {40, 30, 984, 728})) return window;
  ADD_FAILURE() << "the main window did not reach its starting place";
  return nullptr;
}

// Each dialog at its first showing, before the toolkit knows a dialog's borders; shown
// again while still open after the main window moved; closed and shown again (a window
// manager that lets go of a hidden window takes its borders back, and the toolkit forgets
// them): each time centred on the main window's frame.
TEST(DialogPlace, EveryShowingOfADialogIsCentredOnTheMainWindow) {
  vesk_mw* window = main_window_at_start();
  ASSERT_NE(window, nullptr);
  vesk_exit_dialogs& dialogs = *window->exit_dialogs;
  const std::vector<vesk_exit_dialog*> all = every_dialog(dialogs);
  // Places of the main window far enough apart that a dialog left at the old centre is
  // not at the new one; each dialog moves it to the next.
  const wxRect places[] = {{240, 250, 984, 728}, {40, 30, 984, 728}};
  int next = 0;
  for (vesk_exit_dialog* dialog : all) {
    SCOPED_TRACE(dialog->GetTitle().ToStdString());
    dialogs.show_dialog(dialog);
    ASSERT_TRUE(centred_on(dialog, window));
    ASSERT_TRUE(move_main_window(window, places[next++ % 2]));
    dialogs.show_dialog(dialog);
    EXPECT_TRUE(centred_on(dialog, window));
    cancel(dialog);
    dialogs.show_dialog(dialog);
    EXPECT_TRUE(centred_on(dialog, window));
    cancel(dialog);
  }
  window->Destroy();
}

// A dialog the player dragged aside and asks for again before the program has heard of
// the drag (a busy machine) comes back centred on the main window: the toolkit still
// takes it to stand centred, and it skips a move to where it takes a window to stand. The
// same holds for the window manager's word of a dialog's borders coming late. Each dialog
// in turn.
TEST(DialogPlace, ADialogAskedForAgainBeforeItsDragWasHeardOfIsCentredAgain) {
  vesk_mw* window = main_window_at_start();
  ASSERT_NE(window, nullptr);
  vesk_exit_dialogs& dialogs = *window->exit_dialogs;
  for (vesk_exit_dialog* dialog : every_dialog(dialogs)) {
    const std::string title = dialog->GetTitle().ToStdString();
    SCOPED_TRACE(title);
    dialogs.show_dialog(dialog);
    ASSERT_TRUE(centred_on(dialog, window));
    ASSERT_TRUE(test_support::move_frame(title, 100, 80));
    ASSERT_TRUE(test_support::wait_for_managed_frame(
        title, event_bound_ms,
        [](const test_support::managed_frame& frame) { return frame.x == 100 && frame.y == 80; }));
    dialogs.show_dialog(dialog);
    EXPECT_TRUE(centred_on(dialog, window));
    cancel(dialog);
  }
  window->Destroy();
}

// A dialog closed, then the main window moved, then the dialog asked for again: a window
// manager that lets go of a hidden dialog takes its borders back, and the toolkit then
// takes every frame of that kind (the main window's too) for borderless until one is
// framed again, so it has the moved main window a title bar low. Each dialog in turn,
// each moving the main window to the next place.
TEST(DialogPlace, ADialogAskedForAfterTheMainWindowMovedIsCentredOnIt) {
  vesk_mw* window = main_window_at_start();
  ASSERT_NE(window, nullptr);
  vesk_exit_dialogs& dialogs = *window->exit_dialogs;
  const std::vector<vesk_exit_dialog*> all = every_dialog(dialogs);
  const wxRect places[] = {{240, 250, 984, 728}, {100, 60, 900, 700}, {40, 30, 984, 728}};
  int next = 0;
  for (vesk_exit_dialog* dialog : all) {
    SCOPED_TRACE(dialog->GetTitle().ToStdString());
    dialogs.show_dialog(dialog);
    ASSERT_TRUE(centred_on(dialog, window));
    cancel(dialog);
    ASSERT_TRUE(move_main_window(window, places[next++ % 3]));
    dialogs.show_dialog(dialog);
    EXPECT_TRUE(centred_on(dialog, window));
    cancel(dialog);
  }
  window->Destroy();
}

// Whether the dialog's frame, since the window manager mapped it, stood within 2 px of the
// place where it stands now, read from the X server's news of its frame; on failure, the
// places it took.
::testing::AssertionResult mapped_where_it_stands(test_support::frame_recorder& recorder,
                                                  wxDialog* dialog) {
  const std::vector<test_support::frame_recorder::place> places =
      recorder.places_since_mapping(dialog->GetTitle().ToStdString());
  if (places.empty())
    return ::testing::AssertionFailure() << "no mapping of the dialog's frame was heard of";
  bool steady = true;
  std::string taken;
  for (const test_support::frame_recorder::place& at : places) {
    steady = steady && std::abs(at.x - places.back().x) <= 2 &&
             std::abs(at.y - places.back().y) <= 2;
    taken += " " + std::to_string(at.x) + "," + std::to_string(at.y);
  }
  if (steady) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the frame was mapped and moved at" << taken;
}

// A warning appears where it settles: the window manager maps the dialog's frame at its
// place centred on the main window, at its first showing (before the toolkit knows the
// borders of the dialog's frame) and at a showing after the main window moved (a window
// manager that let go of the hidden dialog, and the toolkit, still have it at its old
// place), so the player never sees it jump.
TEST(DialogPlace, AWarningIsMappedWhereItSettles) {
  vesk_mw* window = main_window_at_start();
  ASSERT_NE(window, nullptr);
  vesk_exit_dialogs& dialogs = *window->exit_dialogs;
  const wxRect places[] = {{240, 250, 984, 728}, {100, 60, 900, 700}};
  int next = 0;
  for (vesk_exit_dialog* dialog : {static_cast<vesk_exit_dialog*>(dialogs.disconnect_dialog),
                                   static_cast<vesk_exit_dialog*>(dialogs.pgm_exit_dialog)}) {
    SCOPED_TRACE(dialog->GetTitle().ToStdString());
    auto show_and_check = [&](const char* when) {
      SCOPED_TRACE(when);
      test_support::frame_recorder recorder;
      dialogs.show_dialog(dialog);
      ASSERT_TRUE(centred_on(dialog, window));
      EXPECT_TRUE(mapped_where_it_stands(recorder, dialog));
      cancel(dialog);
    };
    show_and_check("first showing");
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(move_main_window(window, places[next++]));
    show_and_check("after the main window moved");
    if (::testing::Test::HasFatalFailure()) return;
  }
  window->Destroy();
}

}  // namespace
