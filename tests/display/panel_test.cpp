// The panel base and the frame base on the test's display.
#include "display/embedded_window.h"
#include "display/frame.h"

#include <gtest/gtest.h>
#include <wx/icon.h>

#include <vector>

#include "foundation/log.h"
#include "tests/support/gui_environment.h"
#include "tests/support/test_support.h"

namespace {

constexpr int R = vesk_bitmap::red_byte, G = vesk_bitmap::green_byte,
              B = vesk_bitmap::blue_byte, A = vesk_bitmap::alpha_byte;

class test_panel : public vesk_embedded_window {
public:
  explicit test_panel(wxWindow* parent)
      : vesk_embedded_window(parent, wxID_ANY, "test panel", wxPoint(0, 0), wxSize(30, 20),
                             wxBORDER_NONE) {}
  void size_changed(bool new_bitmap) override { size_changes.push_back(new_bitmap); }
  void draw(vesk_bitmap& target) override {
    ++draws;
    target.Clear(vesk_color_red);
  }
  std::vector<bool> size_changes;
  int draws = 0;
};

class PanelBase : public ::testing::Test {
protected:
  void SetUp() override {
    frame = new vesk_frame(nullptr, wxID_ANY, "Panels", wxDefaultPosition, wxSize(200, 150),
                           wxDEFAULT_FRAME_STYLE);
    panel = new test_panel(frame);
  }
  void TearDown() override { frame->Destroy(); }
  vesk_frame* frame = nullptr;
  test_panel* panel = nullptr;
};

// A panel of its own beside the others in the frame; a repaint of it, once drawn, shows that
// the toolkit has carried out every repaint asked for before it (a frame's windows are all
// painted in one pass), so a panel not drawn by then was never going to be.
void paint_pass(test_panel* witness) {
  const int before = witness->draws;
  witness->repaint();
  ASSERT_TRUE(gui_test::pump_events_until([&] { return witness->draws > before; }));
}

test_panel* new_witness(wxWindow* frame) {
  auto* witness = new test_panel(frame);
  witness->set_position_and_size(150, 110, 20, 20);
  return witness;
}

TEST_F(PanelBase, PlacementReplacesTheBitmapOnlyWhenTheSizeChanges) {
  EXPECT_EQ(panel->backing_bitmap->GetWidth(), 30);
  EXPECT_EQ(panel->GetBackgroundStyle(), wxBG_STYLE_PAINT);

  panel->set_size(0, 0);
  EXPECT_EQ(panel->GetSize(), wxSize(1, 1));
  EXPECT_EQ(panel->backing_bitmap->GetWidth(), 1);
  EXPECT_EQ(panel->backing_bitmap->GetHeight(), 1);

  panel->set_position_and_size(5, 7, 40, 25);
  EXPECT_EQ(panel->GetSize(), wxSize(40, 25));
  const vesk_bitmap* picture = panel->backing_bitmap.get();
  panel->set_position_and_size(-3, 9, 40, 25);  // only moves
  EXPECT_EQ(panel->GetPosition(), wxPoint(-3, 9));
  EXPECT_EQ(panel->backing_bitmap.get(), picture);
  panel->redo_layout();
  EXPECT_EQ(panel->size_changes, (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(panel->backing_bitmap->GetWidth(), 40);
}

TEST_F(PanelBase, PaintsOnlyWhenShown) {
  frame->Show();
  panel->set_position_and_size(0, 0, 50, 40);
  panel->repaint();
  ASSERT_TRUE(gui_test::pump_events_until([&] { return panel->draws > 0; }));
  EXPECT_EQ(panel->backing_bitmap->pixel_at(49, 39)[R], 255);

  test_panel* witness = new_witness(frame);
  panel->Hide();
  const int draws = panel->draws;
  panel->repaint();
  paint_pass(witness);
  EXPECT_EQ(panel->draws, draws);
}

// A panel whose pixels are released holds no picture through any number of resizes, is
// never painted, and gets a picture of its size, laid out as new, when they come back.
TEST_F(PanelBase, ReleasedPixelsComeBackAtThePanelsSize) {
  frame->Show();
  auto* inner = new test_panel(panel);
  panel->set_position_and_size(0, 0, 120, 90);
  inner->set_position_and_size(0, 0, 60, 50);
  panel->size_changes.clear();
  inner->size_changes.clear();
  release_panel_pixels(*frame);
  EXPECT_TRUE(panel->pixels_released());
  EXPECT_TRUE(inner->pixels_released());
  EXPECT_EQ(panel_pixel_bytes(*frame), 2u * 4u);
  panel->set_position_and_size(0, 0, 150, 100);  // a resize while hidden makes no picture
  EXPECT_EQ(panel->pixel_bytes(), 4u);
  const int draws = panel->draws;
  test_panel* witness = new_witness(frame);  // made after the release, so it paints
  panel->repaint();
  paint_pass(witness);
  EXPECT_EQ(panel->draws, draws);
  witness->Destroy();

  restore_panel_pixels(*frame);
  EXPECT_EQ(panel->backing_bitmap->GetWidth(), 150);
  EXPECT_EQ(panel->backing_bitmap->GetHeight(), 100);
  EXPECT_EQ(inner->backing_bitmap->GetWidth(), 60);
  EXPECT_EQ(panel_pixel_bytes(*frame), (150u * 100u + 60u * 50u) * 4u);
  EXPECT_EQ(panel->size_changes, (std::vector<bool>{true, true}));
  EXPECT_EQ(inner->size_changes, (std::vector<bool>{true}));
  panel->repaint();
  ASSERT_TRUE(gui_test::pump_events_until([&] { return panel->draws > draws; }));
  EXPECT_EQ(panel->backing_bitmap->pixel_at(149, 99)[R], 255);
}

TEST_F(PanelBase, ABitmapOfAnotherSizeThanTheWindowIsReplaced) {
  panel->set_size(40, 25);
  panel->size_changes.clear();
  // The window took a size behind the panel's back; the bitmap still has the old one.
  panel->SetSize(60, 50);
  panel->set_size(60, 50);
  EXPECT_EQ(panel->backing_bitmap->GetWidth(), 60);
  EXPECT_EQ(panel->backing_bitmap->GetHeight(), 50);
  EXPECT_EQ(panel->size_changes, (std::vector<bool>{true}));
}

TEST_F(PanelBase, ManyRepaintRequestsPaintOnceAndCoveredPanelsNotAtAll) {
  frame->Show();
  panel->set_position_and_size(0, 0, 50, 40);
  test_panel* witness = new_witness(frame);
  ASSERT_TRUE(gui_test::pump_events_until([&] { return panel->draws > 0; }));
  paint_pass(witness);
  int draws = panel->draws;
  for (int i = 0; i < 50; ++i) panel->repaint();
  paint_pass(witness);
  // One paint for the fifty requests; a busy machine may add stray exposes, but nowhere
  // near one paint per request.
  EXPECT_GT(panel->draws, draws);
  EXPECT_LE(panel->draws, draws + 10);

  // A child window over the whole panel: the panel has nothing of its own to show.
  test_panel* child = new test_panel(panel);
  child->set_position_and_size(0, 0, 50, 40);
  ASSERT_TRUE(gui_test::pump_events_until([&] { return child->draws > 0; }));
  paint_pass(witness);
  draws = panel->draws;
  const int child_draws = child->draws;
  panel->repaint();
  ASSERT_TRUE(gui_test::pump_events_until([&] { return child->draws > child_draws; }));
  paint_pass(witness);
  EXPECT_EQ(panel->draws, draws);
}

TEST_F(PanelBase, BaseAnimationCallbackLogsAndLeavesTheList) {
  test_support::log_capture log;
  vesk_debug_level = 1;
  panel->start_animation();
  tick_animations(20);
  EXPECT_EQ(animation_list, nullptr);
  EXPECT_EQ(log.text(),
            "Error in vesk_embedded_window::animation_callback(), this handler should never be "
            "called.\n");
}

TEST_F(PanelBase, FramesAreNamedAfterTheirTitleAndTakeTheIconsOnlyWhenSet) {
  EXPECT_EQ(frame->GetName(), "vesk frame Panels");
  EXPECT_EQ(frame->GetTitle(), "Panels");
  EXPECT_EQ(get_application_icons(), nullptr);
  EXPECT_TRUE(frame->GetIcons().IsEmpty());

  wxBitmap picture(16, 16, 24);
  wxIcon icon;
  icon.CopyFromBitmap(picture);
  set_application_icons(wxIconBundle(icon));
  ASSERT_NE(get_application_icons(), nullptr);
  vesk_frame* second = new vesk_frame(nullptr, wxID_ANY, "Second", wxDefaultPosition,
                                      wxSize(100, 100), wxDEFAULT_FRAME_STYLE);
  EXPECT_EQ(second->GetIcons().GetIconCount(), 1u);
  second->Destroy();
}

}  // namespace
