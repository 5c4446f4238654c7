// The automap window, its frame and the direction pad on the test's display, with a stub
// host: sizes, the title's tags, the border flash, the frame's close, the pad's clicks
// and lights.
#include "display/automap_window.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <string>

#include "display/color_themes.h"
#include "display/direction_pad.h"
#include "display/glyph_font.h"
#include "tests/support/gui_environment.h"
#include "tests/support/stub_panel_host.h"

namespace {

// Both globals are created only once per process, so every fixture's SetUp can call this without
// making a second font or rebuilding the themes.
void use_button_font_and_theme() {
  if (!status_font)
    status_font = new vesk_glyph_font(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL,
                                      wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                      wxFONTENCODING_DEFAULT);
  if (!active_button_theme) {
    create_color_themes();
    switch_button_theme(0);
  }
}

vesk_color pixel(const vesk_bitmap& b, int x, int y) {
  const unsigned char* p = b.pixel_at(x, y);
  return {p[vesk_bitmap::red_byte], p[vesk_bitmap::green_byte], p[vesk_bitmap::blue_byte]};
}

bool same(const vesk_color& a, const vesk_color& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

class AutomapWindow : public ::testing::Test {
protected:
  // The window is built with cell size 9 as a child of a fresh frame. host is the stub whose calls
  // string the pad tests read.
  void SetUp() override {
    use_button_font_and_theme();
    frame = new vesk_frame(nullptr, wxID_ANY, "Map test", wxDefaultPosition, wxSize(400, 400),
                           wxDEFAULT_FRAME_STYLE);
    window = new vesk_automap_window(frame, wxID_ANY, "main automap", host, 9);
  }
  // Destroying the frame also disposes of the automap window, which is its child, so the window is
  // never deleted on its own.
  void TearDown() override { frame->Destroy(); }

  // The frame's colour in the window's picture now.
  vesk_color frame_color() {
    // Draws the window into a bitmap of its own size and samples (5, 0), a pixel on the top frame
    // edge.
    vesk_bitmap picture(window->get_width(), window->get_height());
    window->draw(picture);
    return pixel(picture, 5, 0);
  }

  stub_panel_host host;
  vesk_frame* frame = nullptr;
  vesk_automap_window* window = nullptr;
};

// At cell 9 the width is 9 * 18 + 3 + 2 = 167. The renderer is a child whose name is the window's
// name plus " renderer".
TEST_F(AutomapWindow, SizesFollowTheCellSize) {
  EXPECT_EQ(window->GetName(), "main automap");
  EXPECT_EQ(window->renderer.GetName(), "main automap renderer");
  EXPECT_EQ(window->renderer.GetParent(), window);
  EXPECT_EQ(window->get_width(), 9 * 18 + 5);
  // An even cell size is raised to the next odd one, here 7. That gives the 131 by 152 window of
  // the model test.
  window->set_cell_size(6);  // made odd
  EXPECT_EQ(window->renderer.model.cell_size, 7);
  EXPECT_EQ(window->get_width(), 131);
  EXPECT_EQ(window->get_height(), 152);
  // The renderer sits inside the one-pixel frame, below the title strip and the separator row. Its
  // square side is 7 * 18 + 3 = 129.
  EXPECT_EQ(window->renderer.GetPosition(), wxPoint(1, 22));
  EXPECT_EQ(window->renderer.GetSize(), wxSize(129, 129));
  // zoom_in takes cell 7 to 9. The three zoom_outs then end at 5, giving a height of 5 * 18 + 3 +
  // 23 = 116.
  window->zoom_in();
  EXPECT_EQ(window->get_width(), 9 * 18 + 5);
  window->zoom_out();
  window->zoom_out();
  window->zoom_out();  // not below 5
  EXPECT_EQ(window->renderer.model.cell_size, 5);
  EXPECT_EQ(window->get_height(), 5 * 18 + 3 + 23);
}

TEST_F(AutomapWindow, TitleTagsAndResetAndTheWindowStaysListed) {
  EXPECT_TRUE(window->is_animated());
  window->set_combat();
  EXPECT_EQ(window->combat, 1);
  window->clear_combat();
  EXPECT_EQ(window->combat, 0);
  // A 7000-character name is cut to 5999 characters, and a null name is stored as the text
  // "(null)".
  window->set_area_name(std::string(7000, 'a').c_str());
  EXPECT_EQ(strlen(window->area_name.text()), 5999u);
  window->set_area_name(nullptr);
  EXPECT_STREQ(window->area_name.text(), "(null)");
  window->set_combat();
  // reset clears both the combat flag and the area name.
  window->reset();
  EXPECT_EQ(window->combat, 0);
  EXPECT_STREQ(window->area_name.text(), "");
  // Each tick returns 1 even with no flash running, and is_animated is still true afterwards.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(window->animation_callback(20), 1);
  EXPECT_TRUE(window->is_animated());
}

// Black first, white last, 16 half-periods of 200 ms, then the theme's colour 0 again.
TEST_F(AutomapWindow, FlashRunsBlackToWhiteThenBackToTheTheme) {
  // The frame starts in colour 0 of the active button theme.
  const vesk_color normal = active_button_theme->colors[0];
  EXPECT_TRUE(same(frame_color(), normal));
  // start_flash turns the frame black at once, before any tick.
  window->start_flash();
  EXPECT_TRUE(same(frame_color(), vesk_color_black));
  std::string seen;
  // At 20 ms a tick, each 200 ms half-period is 10 ticks, so 16 half-periods take 160 ticks. The
  // two extra ticks let the frame return to its normal colour.
  for (int tick = 0; tick < 16 * 10 + 2; ++tick) {
    window->animation_callback(20);
    const vesk_color c = frame_color();
    // Each sampled colour becomes a letter: b for black, w for white, n for anything else.
    const char shade = same(c, vesk_color_black) ? 'b' : same(c, vesk_color_white) ? 'w' : 'n';
    // A letter is added only when the shade changes, so the string records the order of shades,
    // not how long each lasted.
    if (seen.empty() || seen.back() != shade) seen += shade;
  }
  // The flash shows eight black and eight white half-periods, then the normal colour, and the
  // flash counter is back at 0.
  EXPECT_EQ(seen, "bwbwbwbwbwbwbwbwn");
  EXPECT_EQ(window->flash_count, 0);
}

TEST(AutomapFrame, CloseHidesItTellsTheOwnerAndKeepsIt) {
  vesk_frame* owner = new vesk_frame(nullptr, wxID_ANY, "Owner", wxDefaultPosition,
                                     wxSize(300, 300), wxDEFAULT_FRAME_STYLE);
  vesk_automap_frame* map_frame = new vesk_automap_frame(owner);
  EXPECT_EQ(map_frame->GetTitle(), "Quendris Map");
  EXPECT_TRUE(map_frame->HasFlag(wxFRAME_FLOAT_ON_PARENT));
  EXPECT_FALSE(map_frame->HasFlag(wxRESIZE_BORDER));
  int closes = 0;
  bool shown_when_told = false;
  // The callback counts its runs and records whether the frame was still shown when it ran.
  map_frame->on_close = [&] {
    ++closes;
    shown_when_told = map_frame->IsShown();
  };
  map_frame->Show();
  // Close runs on_close while the frame is still visible, then hides it without starting its
  // deletion.
  map_frame->Close();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(shown_when_told);  // the owner can still read where it stood
  EXPECT_FALSE(map_frame->IsShown());
  EXPECT_FALSE(map_frame->IsBeingDeleted());
  map_frame->Show();
  // Even a forced close only hides the frame and reports it.
  map_frame->Close(true);  // not even a forced close ends it
  EXPECT_EQ(closes, 2);
  // Running pending events gives any queued destruction the chance to happen before IsBeingDeleted
  // is checked again.
  wxTheApp->ProcessPendingEvents();
  EXPECT_FALSE(map_frame->IsBeingDeleted());
  owner->Destroy();
}

class DirectionPad : public ::testing::Test {
protected:
  // The test owns the pad, but the pad's buttons are children of the frame, as the next test
  // checks.
  void SetUp() override {
    use_button_font_and_theme();
    frame = new vesk_frame(nullptr, wxID_ANY, "Pad test", wxDefaultPosition, wxSize(300, 300),
                           wxDEFAULT_FRAME_STYLE);
    pad = std::make_unique<vesk_direction_pad>(frame, host);
    pad->setup_buttons();
  }
  // The pad is released first, while the frame and the buttons it points to still exist.
  // Destroying the frame then removes the buttons.
  void TearDown() override {
    pad.reset();
    frame->Destroy();
  }
  // Sends enter, press and release in the order a real click delivers them, each to the button's
  // own handler. It then runs pending events, so anything the button posted reaches the stub host
  // before host.calls is read.
  void click(int i) {
    vesk_command_button* b = pad->buttons[i];
    for (wxEventType type : {wxEVT_ENTER_WINDOW, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent event(type);
      event.SetEventObject(b);
      b->GetEventHandler()->ProcessEvent(event);
    }
    wxTheApp->ProcessPendingEvents();
  }
  // A button counts as lit when its active flag is set, whether or not it is enabled.
  std::string lit() {
    std::string names;
    for (vesk_command_button* b : pad->buttons)
      if (b->active) names += b->label + " ";
    return names;
  }

  stub_panel_host host;
  vesk_frame* frame = nullptr;
  std::unique_ptr<vesk_direction_pad> pad;
};

// The pad is 97 by 130, matching the model's place table. Every button starts disabled yet lit.
TEST_F(DirectionPad, StartsDisabledAllLitAndLaysOutItsButtons) {
  EXPECT_EQ(pad->get_width(), 97);
  EXPECT_EQ(pad->get_height(), 130);
  for (vesk_command_button* b : pad->buttons) {
    EXPECT_EQ(b->GetParent(), frame);
    EXPECT_EQ(b->button.state, vesk_button_disabled);
  }
  EXPECT_EQ(lit(), "NW N NE W Out E SW S SE Up Down ");
  EXPECT_EQ(pad->buttons[0]->command, "nwest");
  EXPECT_EQ(pad->buttons[10]->command, "down");
  // Only the origin is used: Down lands at (20, 10), Up 49 to the right at x 69, and button 8 at
  // (20 + 66, 10 + 99).
  pad->set_geometry(20, 10, 1, 1);  // the size is ignored
  EXPECT_EQ(pad->buttons[10]->GetRect(), wxRect(20, 10, 48, 31));
  EXPECT_EQ(pad->buttons[9]->GetRect(), wxRect(69, 10, 48, 31));
  EXPECT_EQ(pad->buttons[8]->GetRect(), wxRect(86, 109, 31, 31));
  pad->set_visible(false);
  for (vesk_command_button* b : pad->buttons) EXPECT_FALSE(b->IsShown());
  pad->set_visible(true);
  for (vesk_command_button* b : pad->buttons) EXPECT_TRUE(b->IsShown());
}

// A click on a disabled button reaches the host not at all.
TEST_F(DirectionPad, ExitsLightTheirButtonsAndClicksSendOnlyWhenEnabled) {
  click(1);  // disabled: nothing at all
  EXPECT_EQ(host.calls, "");
  // Enabling and lighting are separate: set_exits changes only which buttons are lit.
  pad->enable_buttons();
  pad->set_exits(1);  // "AB"
  EXPECT_EQ(lit(), "N Out ");
  click(1);
  // An enabled click makes four host calls in this order: click, echo of the direction word, focus
  // and follow.
  EXPECT_EQ(host.calls, "click;echo north;focus;follow;");
  host.calls.clear();
  // Out and Up, which is button 9, make the same four calls with their own words.
  click(direction_pad_out);
  click(9);
  EXPECT_EQ(host.calls, "click;echo out;focus;follow;click;echo up;focus;follow;");
  pad->set_exits(31 << 5);
  EXPECT_EQ(lit(), "NW W Out SW Up Down ");
  // disable_buttons keeps the lit set, and after it a click on NW reaches nothing.
  pad->disable_buttons();  // "off": the lights stay
  host.calls.clear();
  click(0);
  EXPECT_EQ(host.calls, "");
  EXPECT_EQ(lit(), "NW W Out SW Up Down ");
  // Nothing is checked after redraw. It only has to run on a disabled pad whose buttons are partly
  // lit.
  pad->redraw();
}

}  // namespace
