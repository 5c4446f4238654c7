// The function-key bar and the hint buttons on the test's display: the tags label and
// place the buttons, and clicks reach the host as the client's own commands or, for a
// server-set hint button, as a command the server made.
#include "display/button_bars.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <string>

#include "display/color_themes.h"
#include "display/frame.h"
#include "display/glyph_font.h"
#include "foundation/log.h"
#include "tests/support/gui_environment.h"
#include "tests/support/stub_panel_host.h"
#include "tests/support/test_support.h"

namespace {

class ButtonBars : public ::testing::Test {
protected:
  void SetUp() override {
    gui_test::use_test_button_look();
    vesk_debug_level = 2;
    frame = new vesk_frame(nullptr, wxID_ANY, "Buttons", wxDefaultPosition, wxSize(1000, 600),
                           wxDEFAULT_FRAME_STYLE);
  }
  void TearDown() override { frame->Destroy(); }

  // A left press on the button, then the posted button event handled.
  void click(wxWindow* button) {
    wxMouseEvent event(wxEVT_LEFT_DOWN);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(release);
    wxTheApp->ProcessPendingEvents();
  }

  // What the log gained while the action ran.
  template <typename F>
  std::string logged(F action) {
    const size_t before = log.text().size();
    action();
    return log.text().substr(before);
  }

  test_support::log_capture log;
  stub_panel_host host;
  vesk_frame* frame = nullptr;
};

TEST_F(ButtonBars, FunctionKeysTakeTheirLabelsAndSendTheirWordOnlyWhilePlaying) {
  vesk_fkey_manager bar(frame, host);
  bar.set_geometry(10, 500, vesk_fkey_manager::get_width(46), 46);
  EXPECT_EQ(bar.buttons[0]->GetRect(), wxRect(13, 503, 41, 41));
  EXPECT_EQ(bar.buttons[7]->GetRect(), wxRect(13 + 7 * 44, 503, 41, 41));
  EXPECT_EQ(bar.buttons[2]->GetId(), 3);

  EXPECT_EQ(logged([&] { bar.setup_button("bf3", "\nTwo words\nmore"); }), "");
  vesk_fkey_button* f3 = bar.buttons[2];
  EXPECT_EQ(f3->label, "Two words");
  EXPECT_EQ(f3->caption, "F3");
  EXPECT_EQ(f3->active, 1);
  // Wrapped for the button's width.
  const fkey_label_lines expected = wrap_fkey_label(*status_font, "Two words", 41);
  EXPECT_EQ(f3->lines.line1, expected.line1);
  EXPECT_EQ(f3->lines.line2, expected.line2);
  EXPECT_EQ(f3->lines.line1, "Two");

  // Not playing: only the click sound, the focus and the follow.
  click(f3);
  EXPECT_EQ(host.calls, "click;focus;follow;");
  host.calls.clear();
  host.current_phase = connection_phase::playing;
  click(f3);
  EXPECT_EQ(host.calls, "click;send f03;focus;follow;");

  // Dark after a close, labels kept; lit again at the next login.
  bar.set_active(false);
  EXPECT_EQ(f3->label, "Two words");
  EXPECT_EQ(f3->active, 0);
  bar.set_active(true);

  EXPECT_EQ(logged([&] { bar.setup_button("bf9", "Nine"); }), "");
  EXPECT_NE(logged([&] { bar.setup_button("bf13", "X"); })
                .find("Warning in vesk_fkey_manager::setup_button(), requested button number "
                      "13 is bogus.  Ignoring.\n"),
            std::string::npos);
  bar.setup_button("bf3", "");
  EXPECT_EQ(f3->label, "");
  EXPECT_EQ(f3->active, 0);
}

bool shown_at(vesk_command_button* button, int y) {
  return button->IsShown() && button->GetRect() == wxRect(900, y, 97, 26);
}

TEST_F(ButtonBars, HintButtonsStandInRunsAndSendTheServersCommandsToTheServerOnly) {
  vesk_hint_buttons hints(frame, host);
  hints.set_visible(true);
  hints.set_geometry(900, 10, 97, 500);
  for (vesk_command_button* button : hints.buttons) EXPECT_FALSE(button->IsShown());

  // The client's own buttons while no connection is open.
  hints.set_defaults();
  hints.place_buttons();
  EXPECT_TRUE(shown_at(hints.buttons[0], 26));
  EXPECT_TRUE(shown_at(hints.buttons[11], 75));
  EXPECT_EQ(hints.buttons[0]->label, "Connect");
  click(hints.buttons[0]);
  EXPECT_EQ(host.calls, "click;echo connect;focus;follow;");

  // A connection starts: empty. The server fills buttons 1, 2 and 5.
  hints.clear_all();
  for (vesk_command_button* button : hints.buttons) EXPECT_FALSE(button->IsShown());
  EXPECT_EQ(logged([&] {
              hints.setup_button("b1", "Look\nlook");
              hints.setup_button("b2", "Debug\n//debugfilename /tmp/x");
              hints.setup_button("b5", "Flee\nflee");
              hints.setup_button("b2t", "Tip\nnothing");
            }),
            "");
  EXPECT_TRUE(shown_at(hints.buttons[0], 26));
  EXPECT_TRUE(shown_at(hints.buttons[1], 59));
  EXPECT_TRUE(shown_at(hints.buttons[4], 108));
  EXPECT_EQ(hints.buttons[1]->label, "Debug");
  EXPECT_EQ(hints.buttons[1]->active, 1);
  host.calls.clear();
  click(hints.buttons[1]);
  EXPECT_EQ(host.calls, "click;server echo //debugfilename /tmp/x;focus;follow;");

  // A label without a command empties its button; "b13" is logged and changes nothing.
  hints.setup_button("b5", "Flee");
  EXPECT_FALSE(hints.buttons[4]->IsShown());
  EXPECT_EQ(hints.buttons[4]->label, "");
  EXPECT_NE(logged([&] { hints.setup_button("b13", "X\ny"); })
                .find("Warning in vesk_hint_buttons::setup_button(), requested button number "
                      "13 is bogus.  Ignoring.\n"),
            std::string::npos);

  // A hidden column shows nothing; shown again it places what is in use.
  hints.set_visible(false);
  EXPECT_FALSE(hints.buttons[0]->IsShown());
  hints.setup_button("b3", "Wait\nwait");
  EXPECT_FALSE(hints.buttons[2]->IsShown());
  hints.set_visible(true);
  EXPECT_TRUE(shown_at(hints.buttons[2], 92));

  // "bclear" empties everything, the client's own buttons included.
  hints.set_defaults();
  hints.reset_all();
  for (vesk_command_button* button : hints.buttons) {
    EXPECT_FALSE(button->IsShown());
    EXPECT_EQ(button->command, "");
  }
}

}  // namespace
