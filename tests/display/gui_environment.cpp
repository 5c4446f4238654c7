/*
 * Starts wxWidgets once for the whole test run through a global gtest environment, which makes a
 * wxApp, starts the toolkit on the display and installs an active event loop, then undoes these in
 * reverse order. pump_events_until yields to that active loop until a condition holds or the time
 * runs out.
 */
#include "tests/display/gui_environment.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <memory>

namespace {

class toolkit_environment : public ::testing::Environment {
public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "display_gui_tests";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display for the toolkit";
    loop = std::make_unique<wxEventLoop>();
    wxEventLoopBase::SetActive(loop.get());
  }
  void TearDown() override {
    // The loop is deactivated before it is destroyed, so the active pointer never dangles.
    wxEventLoopBase::SetActive(nullptr);
    loop.reset();
    wxEntryCleanup();
  }

private:
  std::unique_ptr<wxEventLoop> loop;
};

const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new toolkit_environment);

}  // namespace

namespace gui_test {

bool pump_events_until(const std::function<bool()>& done, int milliseconds) {
  wxStopWatch watch;
  while (!done() && watch.Time() < milliseconds) {
    wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_ALL);
    // The short sleep keeps the wait from spinning; done() is checked once more after the loop, so
    // a condition met at the deadline still counts.
    wxMilliSleep(5);
  }
  return done();
}

}  // namespace gui_test
