// The animation list and the border flash, timed headless with a stand-in panel.
#include "display/animation.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/log.h"

namespace {

class flashing_panel : public vesk_animated {
public:
  int animation_callback(int elapsed_ms) override {
    ++calls;
    return flash_step(elapsed_ms);
  }
  void repaint() override {
    ++repaints;
    frames.push_back(flash_frame_color(vesk_color_green));
  }
  int calls = 0;
  int repaints = 0;
  std::vector<vesk_color> frames;  // the frame colour at each repaint
};

// Stays listed for a given number of ticks; may list another panel from its callback.
class counting_panel : public vesk_animated {
public:
  explicit counting_panel(int ticks) : ticks_left(ticks) {}
  int animation_callback(int) override {
    ++calls;
    if (to_start) to_start->start_animation();
    return --ticks_left > 0;
  }
  void repaint() override {}
  int ticks_left;
  int calls = 0;
  vesk_animated* to_start = nullptr;
};

std::vector<vesk_animated*> listed() {
  std::vector<vesk_animated*> out;
  for (vesk_animated* p = animation_list; p; p = p->next_animated) out.push_back(p);
  return out;
}

TEST(AnimationList, PanelsJoinAtTheHeadOnceAndLeaveCleanly) {
  counting_panel a(1), b(1);
  a.start_animation();
  b.start_animation();
  a.start_animation();
  EXPECT_EQ(listed(), (std::vector<vesk_animated*>{&b, &a}));
  counting_panel unlisted(1);
  unlisted.stop_animation();
  EXPECT_EQ(listed(), (std::vector<vesk_animated*>{&b, &a}));
  b.stop_animation();
  EXPECT_EQ(listed(), (std::vector<vesk_animated*>{&a}));
  EXPECT_EQ(b.next_animated, nullptr);
  {
    counting_panel short_lived(5);
    short_lived.start_animation();
  }
  EXPECT_EQ(listed(), (std::vector<vesk_animated*>{&a}));  // a destroyed panel leaves
  a.stop_animation();
  EXPECT_EQ(animation_list, nullptr);
}

TEST(AnimationList, TicksDropFinishedPanelsAndDeferNewcomers) {
  counting_panel once(1), twice(2), newcomer(1);
  twice.start_animation();
  once.start_animation();
  once.to_start = &newcomer;
  tick_animations(20);
  EXPECT_EQ(once.calls, 1);
  EXPECT_EQ(twice.calls, 1);
  EXPECT_EQ(newcomer.calls, 0);  // listed during the tick: first called on the next
  EXPECT_EQ(listed(), (std::vector<vesk_animated*>{&newcomer, &twice}));
  tick_animations(20);
  EXPECT_EQ(newcomer.calls, 1);
  EXPECT_EQ(twice.calls, 2);
  EXPECT_EQ(animation_list, nullptr);
}

TEST(BorderFlash, RunsSixteenHalfPeriodsBlackFirstWhiteLast) {
  flashing_panel panel;
  panel.start_flash();
  EXPECT_EQ(panel.flash_count, 16);
  EXPECT_EQ(panel.repaints, 1);
  EXPECT_EQ(listed(), (std::vector<vesk_animated*>{&panel}));
  int ticks = 0;
  while (animation_list && ticks < 1000) {
    tick_animations(20);
    ++ticks;
    if (ticks == 9) {
      EXPECT_EQ(panel.flash_count, 16);
    }
    if (ticks == 10) {
      EXPECT_EQ(panel.flash_count, 15);
    }
  }
  EXPECT_EQ(ticks, 160);  // 3.2 s at the 20 ms tick
  EXPECT_EQ(panel.flash_count, 0);
  ASSERT_EQ(panel.repaints, 17);
  for (int i = 0; i < 16; ++i) {
    // Repaint i shows count 16 - i: black on even counts, white on odd ones.
    EXPECT_EQ(panel.frames[i], i % 2 ? vesk_color_white : vesk_color_black) << i;
  }
  EXPECT_EQ(panel.frames[16], vesk_color_green);  // back to the normal frame
}

TEST(BorderFlash, RestartsFromSixteenAndNeverSkipsAHalfPeriod) {
  flashing_panel panel;
  panel.start_flash();
  for (int i = 0; i < 85; ++i) tick_animations(20);
  EXPECT_EQ(panel.flash_count, 8);
  panel.start_flash();
  EXPECT_EQ(panel.flash_count, 16);
  EXPECT_EQ(panel.flash_elapsed, 0);
  EXPECT_EQ(listed(), (std::vector<vesk_animated*>{&panel}));

  tick_animations(500);  // one half-period only; the rest is dropped
  EXPECT_EQ(panel.flash_count, 15);
  EXPECT_EQ(panel.flash_elapsed, 0);
  tick_animations(150);
  tick_animations(150);  // 300 gathered: one half-period, 100 carried over
  EXPECT_EQ(panel.flash_count, 14);
  EXPECT_EQ(panel.flash_elapsed, 100);
  panel.stop_animation();
}

}  // namespace
