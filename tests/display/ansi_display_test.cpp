// The text panes on the test's display: the scrollback window, the ANSI display around it
// and the main output pane.
#include "display/ansi_display.h"
#include "display/main_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "display/frame.h"
#include "display/glyph_font.h"
#include "display/textctrl.h"
#include "display/textctrl_render.h"
#include "tests/support/gui_environment.h"
#include "tests/support/stub_panel_host.h"

namespace {

// Byte offsets of each channel within one pixel of a vesk_bitmap, so the helpers below read
// channels by name and do not depend on the bitmap's channel order.
constexpr int R = vesk_bitmap::red_byte, G = vesk_bitmap::green_byte,
              B = vesk_bitmap::blue_byte, A = vesk_bitmap::alpha_byte;

// The panes' host; it outlives every frame, whose deletion the toolkit defers.
stub_panel_host host;

// A pixel within 2 of the colour in each channel (a fully covered glyph pixel blends to
// just below its colour).
bool has_pixel(const vesk_bitmap& bitmap, int red, int green, int blue) {
  // Scans every pixel row by row and returns on the first match, so an empty bitmap or one without
  // the colour yields false only after a full pass.
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    for (int x = 0; x < bitmap.GetWidth(); ++x) {
      const unsigned char* p = bitmap.pixel_at(x, y);
      if (abs(p[R] - red) <= 2 && abs(p[G] - green) <= 2 && abs(p[B] - blue) <= 2) return true;
    }
  return false;
}

// Exact colour with no tolerance, unlike has_pixel; the tests use it for border and background
// pixels, which are not blended.
vesk_color pixel(const vesk_bitmap& bitmap, int x, int y) {
  const unsigned char* p = bitmap.pixel_at(x, y);
  return {p[R], p[G], p[B]};
}

class TextPane : public ::testing::Test {
protected:
  // The test font must be installed before init_font reads main_font; the pane takes 400x200 of
  // the 700x500 frame before the frame is shown.
  void SetUp() override {
    gui_test::use_test_main_font();
    frame = new vesk_frame(nullptr, wxID_ANY, "Panes", wxDefaultPosition, wxSize(700, 500),
                           wxDEFAULT_FRAME_STYLE);
    display = new vesk_ansi_display(frame, wxID_ANY, "pane", host);
    display->init_font(main_font);
    display->set_position_and_size(0, 0, 400, 200);
    frame->Show();
  }
  void TearDown() override {
    // A case that ran ticks leaves no pane waiting for one.
    vesk_embedded_window::end_pacing();
    // Destroy rather than delete, since the toolkit defers the frame's deletion.
    frame->Destroy();
  }

  // Paints the pane and its text now, as the paint handlers do.
  void paint() {
    // Draws both backing bitmaps directly, so later pixel checks do not wait for paint events to
    // be pumped.
    display->draw(*display->backing_bitmap);
    display->textctrl->draw(*display->textctrl->backing_bitmap);
  }
  void add_lines(int count) {
    for (int i = 0; i < count; ++i) {
      std::string line = "line " + std::to_string(i) + "\n";
      display->display_socket_data(line.data(), (int)line.size());
    }
    display->refresh_display();
  }
  // A rotation equal to m_wheelDelta is one notch; positive rotation scrolls up, and one notch
  // moves three lines, as the wheel test shows.
  void wheel(int rotation) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = 120;
    event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    display->textctrl->GetEventHandler()->ProcessEvent(event);
  }

  vesk_frame* frame = nullptr;
  vesk_ansi_display* display = nullptr;
};

TEST_F(TextPane, ColouredTextLandsInTheBitmapThroughThePaintHandler) {
  const char text[] = "\x1b[1m\x1b[31mMMMM\x1b[0m plain\n";
  // sizeof counts the terminating NUL, so one is subtracted to pass only the text bytes.
  display->display_socket_data(text, sizeof text - 1);
  display->refresh_display();
  vesk_bitmap& picture = *display->textctrl->backing_bitmap;
  // Bright red of the default table is ff5555; the pane's background stays black.
  ASSERT_TRUE(gui_test::pump_events_until([&] { return has_pixel(picture, 0xff, 0x55, 0x55); }));
  EXPECT_TRUE(has_pixel(picture, 0xa0, 0xa0, 0xa0));  // the normal white after ESC[0m
  EXPECT_EQ(pixel(picture, picture.GetWidth() - 1, 0), vesk_color_black);
  // The model keeps only the printable text, with the escape sequences stripped.
  EXPECT_EQ(display->model.textctrl.line_text(0), "MMMM plain");

  // Reverse video greys the whole pane.
  const char reverse[] = "\x1b[7mx";
  display->display_socket_data(reverse, sizeof reverse - 1);
  display->refresh_display();
  // Reverse video repaints the empty right edge of row 0 in 64,64,64 instead of black.
  ASSERT_TRUE(gui_test::pump_events_until(
      [&] { return pixel(picture, picture.GetWidth() - 1, 0) == vesk_color{64, 64, 64}; }));
}

TEST_F(TextPane, WheelFreezesWithARedFrameAndScrollingToTheEndFollowsAgain) {
  add_lines(100);
  paint();
  const vesk_bitmap& frame_picture = *display->backing_bitmap;
  // Outer border column white and inner column grey128 mark a pane that follows new text.
  EXPECT_EQ(pixel(frame_picture, 0, 50), vesk_color_white);
  EXPECT_EQ(pixel(frame_picture, 1, 50), vesk_color_grey128);
  const int bottom = display->model.textctrl.get_scroll_position();
  // While following, the scroll position equals the last line.
  EXPECT_EQ(bottom, display->model.textctrl.get_last_line());

  wheel(120);  // up
  EXPECT_FALSE(display->is_following());
  // One notch up moves the view 3 lines from the end and stops following.
  EXPECT_EQ(display->model.textctrl.get_scroll_position(), bottom - 3);
  paint();
  // A frozen pane draws its border red, with dark red in the inner column.
  EXPECT_EQ(pixel(frame_picture, 0, 50), (vesk_color{255, 0, 0}));
  EXPECT_EQ(pixel(frame_picture, 1, 50), (vesk_color{192, 0, 0}));

  // Frozen: new text does not move the view.
  add_lines(5);
  EXPECT_EQ(display->model.textctrl.get_scroll_position(), bottom - 3);

  // Three notches down move 9 lines, enough to cover the 3 scrolled up plus the 5 lines added
  // meanwhile, so the view reaches the end and follows again.
  wheel(-120);
  wheel(-120);
  wheel(-120);
  EXPECT_TRUE(display->is_following());
  EXPECT_EQ(display->model.textctrl.get_scroll_position(),
            display->model.textctrl.get_last_line());
  paint();
  EXPECT_EQ(pixel(frame_picture, 0, 50), vesk_color_white);
}

TEST_F(TextPane, ScrollbarTracksTheTextAndMovingItAwayFromTheEndFreezes) {
  add_lines(100);
  int top = 0, count = 0, visible = 0;
  display->model.textctrl.get_scroll_info(&top, &count, &visible);
  EXPECT_EQ(display->scrollbar->GetRange(), count);
  EXPECT_EQ(display->scrollbar->GetThumbSize(), visible);
  EXPECT_EQ(display->get_scroll_position(), top);
  // The scrollbar sits at the right edge: pane width 400 minus the bar's width.
  EXPECT_EQ(display->scrollbar->GetPosition().x, 400 - display->get_scrollbar_width());

  wxScrollEvent event(wxEVT_SCROLL_THUMBRELEASE, display->scrollbar->GetId(), 10,
                      wxVERTICAL);
  event.SetEventObject(display->scrollbar);
  display->scrollbar->GetEventHandler()->ProcessEvent(event);
  EXPECT_FALSE(display->is_following());
  // A thumb released at top 10 sets the model position to 10 + visible, so the model's scroll
  // position names the line at the bottom of the view, not at the top.
  EXPECT_EQ(display->model.textctrl.get_scroll_position(), 10 + visible);
}

// While the ticks run: a batch right after the tick that asked for a paint waits one tick,
// and the scrollbar waits with it; after a quiet tick a batch is painted at once, and when
// the ticks stop nothing waits.
TEST_F(TextPane, WhileTextKeepsComingThePanePaintsEveryOtherTick) {
  vesk_textctrl* pane = display->textctrl;
  // Each call stands in for one pacing tick, releasing repaints that have been waiting.
  const auto tick = [] { vesk_embedded_window::release_paced_repaints(); };
  const auto painted = [&] {
    const int before = pane->paint_count();
    return gui_test::pump_events_until([&] { return pane->paint_count() > before; });
  };
  // Waits for the first paint so paint_count has a baseline before ticks begin.
  ASSERT_TRUE(gui_test::pump_events_until([&] { return pane->paint_count() > 0; }));
  tick();
  // The tick just run asked for no paint, so this batch paints at once.
  add_lines(1);
  EXPECT_FALSE(pane->repaint_waiting());
  ASSERT_TRUE(painted());

  tick();
  const int range = display->scrollbar->GetRange();
  // The previous tick asked for a paint, so this batch waits for the next tick, and the scrollbar
  // range stays unchanged until then.
  add_lines(3);
  EXPECT_TRUE(pane->repaint_waiting());
  EXPECT_EQ(display->scrollbar->GetRange(), range);
  add_lines(3);  // more text joins the wait
  tick();
  EXPECT_FALSE(pane->repaint_waiting());
  int top = 0, count = 0, visible = 0;
  display->model.textctrl.get_scroll_info(&top, &count, &visible);
  EXPECT_EQ(display->scrollbar->GetRange(), count);
  ASSERT_TRUE(painted());
  // A fresh render of the model, compared row by row over the full stride, shows that the delayed
  // paint holds all six waiting lines.
  vesk_bitmap fresh(pane->backing_bitmap->GetWidth(), pane->backing_bitmap->GetHeight());
  vesk_textctrl_renderer().repaint(display->model.textctrl, fresh, *main_font);
  for (int y = 0; y < fresh.GetHeight(); ++y)
    ASSERT_EQ(0, memcmp(fresh.pixel_at(0, y), pane->backing_bitmap->pixel_at(0, y),
                        (size_t)fresh.stride()))
        << "row " << y;

  // The first tick finds nothing waiting, which makes the next batch eligible to paint at once.
  tick();  // quiet
  tick();
  add_lines(1);
  EXPECT_FALSE(pane->repaint_waiting());
  ASSERT_TRUE(painted());

  tick();
  add_lines(1);
  EXPECT_TRUE(pane->repaint_waiting());
  // Ending the pacing flushes the waiting repaint, and later batches no longer wait.
  vesk_embedded_window::end_pacing();
  EXPECT_FALSE(pane->repaint_waiting());
  ASSERT_TRUE(painted());
  add_lines(1);
  EXPECT_FALSE(pane->repaint_waiting());
}

TEST_F(TextPane, BorderFlashAlternatesBlackAndWhite) {
  // The flash begins with a black border; one 200 tick turns it white, and twenty more end the
  // animation and bring back the plain grey128 inner column.
  display->start_flash();
  paint();
  EXPECT_EQ(pixel(*display->backing_bitmap, 0, 50), vesk_color_black);
  tick_animations(200);
  paint();
  EXPECT_EQ(pixel(*display->backing_bitmap, 0, 50), vesk_color_white);
  for (int i = 0; i < 20; ++i) tick_animations(200);
  EXPECT_FALSE(display->is_animated());
  paint();
  EXPECT_EQ(pixel(*display->backing_bitmap, 1, 50), vesk_color_grey128);
}

TEST_F(TextPane, ResizeRewrapsAndReturnsToTheNewestText) {
  std::string words;
  // Sixty five-character words make one 300-character line that must wrap in the narrower pane.
  for (int i = 0; i < 60; ++i) words += "word ";
  words += "\n";
  add_lines(100);
  display->display_socket_data(words.data(), (int)words.size());
  const int wide_lines = display->model.textctrl.get_last_line();
  wheel(120);
  EXPECT_FALSE(display->is_following());

  // Resizing rewraps the text and resumes following, even though the wheel froze the view.
  display->set_position_and_size(0, 0, 200, 200);
  EXPECT_TRUE(display->is_following());
  const int narrow_lines = display->model.textctrl.get_last_line();
  EXPECT_GT(narrow_lines, wide_lines);
  // The text width is the pane width less 4 pixels and the scrollbar.
  EXPECT_EQ(display->model.textctrl.get_width(), 200 - 4 - display->get_scrollbar_width());
  // Every line still fits the narrower pane.
  for (int line = 0; line < narrow_lines; ++line)
    EXPECT_LT(display->model.textctrl.text_width(display->model.textctrl.line_text(line).c_str()),
              display->model.textctrl.get_width() + main_font->glyph(' ')->GetWidth())
        << line;
  EXPECT_EQ(display->model.textctrl.get_scroll_position(), narrow_lines);
}

TEST_F(TextPane, DebugFillWritesStraightIntoThePane) {
  ::testing::internal::CaptureStdout();
  // The fill writes 40 lines into the text model and prints its statistics to stdout; no colour
  // runs are created.
  display->debug_fill(40);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("size of vesk_textctrl_chunk "), std::string::npos);
  EXPECT_NE(printed.find("entries in render list          0\n"), std::string::npos);
  EXPECT_EQ(display->model.runs().count(), 0u);
  const vesk_textctrl_model& text = display->model.textctrl;
  int hard = 0;
  std::string all;
  for (int line = 0; line <= text.get_last_line(); ++line) {
    hard += text.line_hard_newline(line);
    all += text.line_text(line);
  }
  // Forty filled lines and the report line each end in a hard newline.
  EXPECT_EQ(hard, 41);  // 40 lines and the report
  EXPECT_NE(all.find(" characters written ("), std::string::npos);
  // Words count down from the letter after their length: "b", "cb", "dcb", ...
  EXPECT_EQ(all.find("ab"), std::string::npos);
}

TEST(MainDisplay, ScrollbarAndCompactModeFollowThePushedOptions) {
  gui_test::use_test_main_font();
  vesk_frame* frame = new vesk_frame(nullptr, wxID_ANY, "Main", wxDefaultPosition,
                                     wxSize(700, 500), wxDEFAULT_FRAME_STYLE);
  vesk_main_display* display = new vesk_main_display(frame, wxID_ANY, "", host);
  main_display_options options;
  options.scrollbar = true;
  // Options are pushed before the font is set, so the display is built with a scrollbar.
  display->set_options(options);
  display->init_font(main_font);
  const int line_height = display->model.textctrl.get_line_height();
  // Compact mode changes the line height only once measure_font runs again, taking one pixel off;
  // turning it off restores the height.
  display->textctrl->set_compact_mode(true);
  display->textctrl->measure_font();
  EXPECT_EQ(display->model.textctrl.get_line_height(), line_height - 1);
  display->textctrl->set_compact_mode(false);
  display->textctrl->measure_font();
  EXPECT_EQ(display->model.textctrl.get_line_height(), line_height);
  display->set_position_and_size(0, 0, 500, 300);
  EXPECT_TRUE(display->scrollbar->IsShown());
  const int with_bar = display->textctrl->GetSize().GetWidth();
  const int bar = display->get_scrollbar_width();
  EXPECT_GT(bar, 0);

  options.scrollbar = false;
  display->set_options(options);
  // redo_layout applies the new option: the bar hides and the text control widens by exactly the
  // bar's width.
  display->redo_layout();
  EXPECT_FALSE(display->scrollbar->IsShown());
  EXPECT_EQ(display->textctrl->GetSize().GetWidth(), with_bar + bar);
  frame->Destroy();
}

}  // namespace
