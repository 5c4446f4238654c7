// Clicks and keys through the X server into the real main window: a click in the main
// pane or its scrollbar hands the typing back to the input line.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "client/config.h"
#include "client/input_window.h"
#include "client/main_window.h"
#include "display/main_display.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"

namespace {

using gui_test::tick_until;

using gui_test::open_main_window;

TEST(MainWindow, AClickInTheMainPaneOrItsScrollbarHandsTypingBackToTheInputLine) {
  vesk_mw* window = open_main_window();
  vesk_line_edit& line = window->input_window->line_edit;
  wxUIActionSimulator player;
  struct {
    const char* name;
    wxWindow* target;
    const char* typed;
  } cases[] = {
      {"pane", window->main_display->textctrl, "look"},
      {"scrollbar", window->main_display->scrollbar, "west"},
  };
  // Away from the top left, where a window of an earlier case may still be closing.
  window->SetSize(680, 730, 600, 290);
  ASSERT_TRUE(tick_until(window, [&] {
    return window->IsShownOnScreen() && window->GetScreenPosition() == wxPoint(680, 730);
  }));
  for (const auto& c : cases) {
    line.Clear();
    const wxRect place = c.target->GetScreenRect();
    player.MouseMove(place.GetLeft() + place.GetWidth() / 2, place.GetTop() + place.GetHeight() / 2);
    player.MouseClick();
    tick_until(window, [] { return false; }, 300);  // the click arrives
    player.Text(c.typed);
    EXPECT_TRUE(tick_until(window, [&] { return line.GetValue() == c.typed; }, 5000))
        << c.name << ": the input line holds '" << line.GetValue() << "'";
  }
  window->Destroy();
}

}  // namespace
