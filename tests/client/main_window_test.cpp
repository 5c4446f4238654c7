// The real main window on the test display.
#include "client/main_window.h"

#include <gtest/gtest.h>

#include "client/config.h"
#include "tests/support/gui_environment.h"

namespace {

vesk_mw* open_window() {
  OConfig::setup_default_config(nullptr);
  vesk_mw* window = new vesk_mw("Quendris", wxDefaultPosition, wxSize(984, 728));
  window->Show(true);
  return window;
}

TEST(MainWindow, OpensTitledAtItsSize) {
  vesk_mw* window = open_window();
  EXPECT_EQ(main_window, window);
  EXPECT_EQ(main_window_constructed, 1);
  EXPECT_EQ(window->GetTitle(), "Quendris");
  EXPECT_EQ(window->GetSize(), wxSize(984, 728));
  window->Destroy();
}

TEST(MainWindow, ExitCountdownEndsOnTheNinthTickThenForcesTheEnd) {
  vesk_mw* window = open_window();
  bool destroyed = false;
  window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == window) destroyed = true;
    event.Skip();
  });
  window->system_shutdown_handler();
  EXPECT_EQ(window->exit_countdown, vesk_mw::exit_ticks);
  for (int tick = 1; tick <= 8; ++tick) window->tick();
  EXPECT_FALSE(window->IsBeingDeleted());
  window->tick();
  EXPECT_TRUE(window->IsBeingDeleted());
  // Should the process still run one tick later, it ends with status 0.
  EXPECT_EXIT(window->tick(), ::testing::ExitedWithCode(0), "");
  gui_test::pump_events_until([&] { return destroyed; }, 2000);
  EXPECT_TRUE(destroyed);
}

TEST(MainWindow, OptionChangesMarkTheStatusReportDue) {
  vesk_mw* window = open_window();
  window->client_status_due = 0;
  OConfig::set_status_bar(OConfig::get_status_bar() ? 0 : 1);
  EXPECT_EQ(window->client_status_due, 1);
  window->Destroy();
}

}  // namespace
