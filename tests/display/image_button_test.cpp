// The button shell on the test's display: a press goes through the model, plays the click
// through the host and posts the button event; a command button sends its command once.
#include "display/image_button.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <string>

#include "display/color_themes.h"
#include "display/frame.h"
#include "display/glyph_font.h"
#include "tests/support/gui_environment.h"
#include "tests/support/stub_panel_host.h"

namespace {

class ButtonShell : public ::testing::Test {
protected:
  void SetUp() override {
    gui_test::use_test_button_look();
    frame = new vesk_frame(nullptr, wxID_ANY, "Buttons", wxDefaultPosition, wxSize(200, 150),
                           wxDEFAULT_FRAME_STYLE);
    button = new vesk_command_button(frame, host);
    button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
      ++posted;
      EXPECT_EQ(event.GetEventObject(), button);
      event.Skip();  // the button's own handler runs too
    });
  }
  void TearDown() override { frame->Destroy(); }

  void mouse(wxEventType type) {
    wxMouseEvent event(type);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }
  // Handles the posted button events.
  void settle() { wxTheApp->ProcessPendingEvents(); }

  stub_panel_host host;
  vesk_frame* frame = nullptr;
  vesk_command_button* button = nullptr;
  int posted = 0;
};

TEST_F(ButtonShell, APressSendsTheCommandOnceAndHandsTheFocusBack) {
  button->set_command("North", "north", true);
  mouse(wxEVT_ENTER_WINDOW);
  mouse(wxEVT_LEFT_DOWN);
  // The click sounds at once; the command waits for the posted event.
  EXPECT_EQ(host.calls, "click;");
  EXPECT_EQ(button->button.state, vesk_button_pressed);
  settle();
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(host.calls, "click;echo north;focus;follow;");

  // Holding, leaving and releasing send nothing more; the press ends on leaving.
  mouse(wxEVT_MOTION);
  mouse(wxEVT_LEAVE_WINDOW);
  EXPECT_EQ(button->button.state, vesk_button_normal);
  mouse(wxEVT_LEFT_UP);
  mouse(wxEVT_RIGHT_DOWN);  // not a toggle: nothing
  settle();
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(host.calls, "click;echo north;focus;follow;");
}

TEST_F(ButtonShell, ADisabledButtonDoesNothing) {
  ASSERT_EQ(button->button.state, vesk_button_disabled);  // a new command button
  button->set_command("North", "north", false);
  for (wxEventType type : {wxEVT_ENTER_WINDOW, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN})
    mouse(type);
  settle();
  EXPECT_EQ(posted, 0);
  EXPECT_EQ(host.calls, "");
  EXPECT_EQ(button->button.hover, 0);
}

TEST_F(ButtonShell, LabelsAndCommandsKeepFourHundredCharactersAndRenderTheLooks) {
  const std::string long_text(500, 'x');
  button->set_size(60, 20);
  button->set_command(long_text.c_str(), long_text.c_str(), true);
  EXPECT_EQ(button->label.size(), 400u);
  EXPECT_EQ(button->command.size(), 400u);
  EXPECT_EQ(button->has_normal_hover, 1);
  EXPECT_EQ(button->has_pressed_hover, 1);
  EXPECT_EQ(button->normal_bitmap.GetWidth(), 60);
  // The pressed picture is sunken: its top-left edge is the dark half of its fill.
  const vesk_color& fill = active_button_theme->colors[15];
  const unsigned char* corner = button->pressed_bitmap.pixel_at(1, 1);
  EXPECT_EQ(corner[vesk_bitmap::red_byte], fill.red / 2);

  button->reset();
  EXPECT_EQ(button->label, "");
  EXPECT_EQ(button->command, "");
  EXPECT_EQ(button->button.state, vesk_button_disabled);
}

}  // namespace
