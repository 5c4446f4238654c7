// What reaches the screen: the pixels of a text pane on an X server of the test's own are
// read back from the server and compared with the pane's bitmap, so the paint path shows
// exactly what the model drew.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "display/ansi_display.h"
#include "display/frame.h"
#include "display/glyph_font.h"
#include "display/textctrl.h"
#include "display/textctrl_render.h"
#include "tests/support/gui_environment.h"
#include "tests/support/screen_capture.h"
#include "tests/support/stub_panel_host.h"


namespace {

// The pane's host; it outlives every frame, whose deletion the toolkit defers.
stub_panel_host host;

// The colours inside a rectangle of screen pixels, read through a connection of our own.
std::vector<uint32_t> screen_pixels(const wxRect& area) {
  return test_support::read_screen(area.x, area.y, area.width, area.height);
}

std::vector<uint32_t> bitmap_pixels(const vesk_bitmap& bitmap) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    for (int x = 0; x < bitmap.GetWidth(); ++x) {
      const unsigned char* p = bitmap.pixel_at(x, y);
      pixels.push_back(uint32_t(p[vesk_bitmap::red_byte]) << 16 |
                       uint32_t(p[vesk_bitmap::green_byte]) << 8 | p[vesk_bitmap::blue_byte]);
    }
  return pixels;
}

class Screen : public ::testing::Test {
protected:
  void SetUp() override {
    // The screen is read through a connection of our own to the program's display, which
    // the test environment started for the toolkit.
    setenv("DISPLAY", gui_test::display_name(), 1);
    if (!main_font)
      main_font = new vesk_glyph_font(10, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL,
                                      wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                      wxFONTENCODING_DEFAULT);
    frame = new vesk_frame(nullptr, wxID_ANY, "Screen", wxPoint(20, 20), wxSize(700, 500),
                           wxDEFAULT_FRAME_STYLE);
    display = new vesk_ansi_display(frame, wxID_ANY, "pane", host);
    display->init_font(main_font);
    display->set_position_and_size(0, 0, 520, 330);
    frame->Show();
  }
  void TearDown() override { frame->Destroy(); }

  // The screen holds what a full redraw of the model gives, and the pane's own bitmap, drawn
  // bit by bit as the text came, holds the same.
  bool shows_the_model() const {
    const vesk_textctrl* pane = display->textctrl;
    vesk_bitmap fresh(pane->GetSize().GetWidth(), pane->GetSize().GetHeight());
    vesk_textctrl_renderer().repaint(display->model.textctrl, fresh, *main_font);
    const std::vector<uint32_t> model = bitmap_pixels(fresh);
    return screen_pixels(wxRect(pane->GetScreenPosition(), pane->GetSize())) == model &&
           bitmap_pixels(*pane->backing_bitmap) == model;
  }
  // Lines of four coloured pieces; some batches end in the middle of a line, as the
  // network cuts them.
  void add_coloured_lines(int first, int count) {
    static const char* colours[] = {"\x1b[31m", "\x1b[1;32m", "\x1b[33m", "\x1b[0m",
                                    "\x1b[36m"};
    for (int i = first; i < first + count; ++i) {
      std::string line;
      for (int part = 0; part < 4; ++part)
        line += std::string(colours[(i + part) % 5]) + "piece " + std::to_string(i * 4 + part) +
                " of the coloured text ";
      line += "\n";
      const int cut = i % 7 == 0 ? 9 : (int)line.size();
      display->display_socket_data(line.data(), cut);
      if (cut < (int)line.size()) {
        display->refresh_display();
        display->display_socket_data(line.data() + cut, (int)line.size() - cut);
      }
    }
    display->refresh_display();
  }
  void wheel_up() {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.m_wheelRotation = 120;
    event.m_wheelDelta = 120;
    event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    display->textctrl->GetEventHandler()->ProcessEvent(event);
  }

  vesk_frame* frame = nullptr;
  vesk_ansi_display* display = nullptr;
};

TEST_F(Screen, ThePixelsOnScreenAreTheTextPanesBitmap) {
  add_coloured_lines(0, 300);
  EXPECT_TRUE(gui_test::pump_events_until([&] { return shows_the_model(); })) << "following";

  wheel_up();
  wheel_up();
  ASSERT_FALSE(display->is_following());
  EXPECT_TRUE(gui_test::pump_events_until([&] { return shows_the_model(); }))
      << "scrolled back";

  add_coloured_lines(300, 40);
  EXPECT_TRUE(gui_test::pump_events_until([&] { return shows_the_model(); }))
      << "frozen while lines arrive";

  display->follow_output();
  for (int i = 0; i < 5; ++i) {
    add_coloured_lines(340 + i, 1);
    EXPECT_TRUE(gui_test::pump_events_until([&] { return shows_the_model(); }))
        << "following again, line " << i;
  }
  EXPECT_EQ(display->model.textctrl.get_scroll_position(),
            display->model.textctrl.get_last_line());
}

}  // namespace
