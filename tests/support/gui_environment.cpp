#include "tests/support/gui_environment.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "display/color_themes.h"
#include "display/glyph_font.h"

namespace {

// The display the toolkit opened.
std::string opened_display;

// The window manager on the program's display, and its kind.
std::unique_ptr<test_support::window_manager> running_manager;
test_support::manager_kind running_kind = test_support::manager_kind::openbox;

bool start_manager(test_support::manager_kind kind) {
  running_manager.reset();  // one manager at a time on a display
  // The toolkit learns of a manager's leaving from the X server's events, which are
  // waiting by now (the manager's windows are gone); until it has handled them it takes
  // the manager for present, and defers a window's first showing for the borders that
  // manager would report, which never come.
  if (wxEventLoopBase* loop = wxTheApp ? wxEventLoopBase::GetActive() : nullptr)
    loop->YieldFor(wxEVT_CATEGORY_ALL);
  running_kind = kind;
  running_manager = std::make_unique<test_support::window_manager>(opened_display, kind);
  return running_manager->running();
}

// A top-level window's Destroy() only queues it; the toolkit deletes it when it next goes
// idle. Each case ends with an idle pass, so no window a case destroyed (a
// panel on the animation list, a frame holding the focus) lives on into the next case.
class delete_destroyed_windows : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (wxTheApp) wxTheApp->ProcessIdle();
    // The next case meets the program's own window manager, whatever this one used.
    if (running_manager && running_kind != test_support::manager_kind::openbox) {
      EXPECT_TRUE(start_manager(test_support::manager_kind::openbox)) << "no window manager";
    }
  }
};

class toolkit_environment : public ::testing::Environment {
public:
  void SetUp() override {
#ifdef QUENDRIS_GUI_PRIVATE_DISPLAY
    // Key presses reach whichever window has the focus: this program's windows live on a
    // display of their own, where no other test's window can take it.
    display = std::make_unique<test_support::private_display>();
    ASSERT_FALSE(display->name.empty()) << "no private display";
    setenv("DISPLAY", display->name.c_str(), 1);
#endif
#ifdef QUENDRIS_GUI_WINDOW_MANAGER
    // Focus and clicks as a player meets them: the windows are managed.
    opened_display = display->name;
    ASSERT_TRUE(start_manager(test_support::manager_kind::openbox)) << "no window manager";
#endif
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display for the toolkit";
    const char* opened = getenv("DISPLAY");
    opened_display = opened ? opened : "";
    loop = std::make_unique<wxEventLoop>();
    wxEventLoopBase::SetActive(loop.get());
    // Appended after the main program's own listener, so it runs first when a case ends,
    // before the case's environment and working folder are put back.
    static bool listening = false;
    if (!listening) {
      ::testing::UnitTest::GetInstance()->listeners().Append(new delete_destroyed_windows);
      listening = true;
    }
  }
  void TearDown() override {
    wxEventLoopBase::SetActive(nullptr);
    loop.reset();
    wxEntryCleanup();
    running_manager.reset();  // goes before its display
  }

private:
  std::unique_ptr<test_support::private_display> display;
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
    wxMilliSleep(5);
  }
  return done();
}

const char* display_name() { return opened_display.c_str(); }

bool use_window_manager(test_support::manager_kind kind) {
  if (!running_manager) {
    ADD_FAILURE() << "the program runs under no window manager of its own";
    return false;
  }
  return running_kind == kind ? running_manager->running() : start_manager(kind);
}

void use_test_main_font() {
  if (!main_font)
    main_font = new vesk_glyph_font(10, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL,
                                    wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                    wxFONTENCODING_DEFAULT);
}

void use_test_button_look() {
  if (!status_font)
    status_font = new vesk_glyph_font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                                      wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                      wxFONTENCODING_DEFAULT);
  if (!ui_font)
    ui_font = new vesk_glyph_font(6, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                                  wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                  wxFONTENCODING_DEFAULT);
  if (!active_button_theme) {
    create_color_themes();
    switch_button_theme(0);
  }
}

}  // namespace gui_test
