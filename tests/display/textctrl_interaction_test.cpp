// The pane's mouse handling and colour flashes on synthetic events: every printable
// character is 10 pixels wide, rows are 10 pixels high, the pane 100 by 50 pixels
// (10 characters, 5 rows, anchored at the bottom).
#include <gtest/gtest.h>

#include <string>

#include "display/textctrl_interaction.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace {

struct recorded_requests : vesk_textctrl_requests {
  std::string calls;
  std::string clipboard;
  int captured = 0;
  void freeze_if_following() override { calls += "freeze "; }
  void follow_if_frozen() override { calls += "follow "; }
  void scroll_up(int lines) override { calls += "up" + std::to_string(lines) + " "; }
  void scroll_down(int lines) override { calls += "down" + std::to_string(lines) + " "; }
  void middle_click() override { calls += "paste "; }
  void open_url(const char* url) override { calls += std::string("open ") + url + " "; }
  void copy_to_clipboard(const std::string& text) override { clipboard = text; }
  void capture_mouse() override { ++captured; }
  void release_mouse() override { --captured; }
  void reset_dirty_rows() override {}
};

struct counters_only : vesk_animated {
  int animation_callback(int) override { return 0; }
  void repaint() override { ++repaints; }
  int repaints = 0;
};

using in = vesk_mouse_input;

class interaction_test : public ::testing::Test {
protected:
  void SetUp() override {
    int widths[256] = {};
    for (int c = 32; c <= 126; ++c) widths[c] = 10;
    model.set_char_widths(widths, 10);
    model.set_size(100, 50);
    model.set_colors(0xffffff, 0x000010);
  }
  // Row r of the five shown rows, column c (pixel centre of the character).
  void event(in::kind_t kind, int x, int y, bool left = false) {
    vesk_mouse_input e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.held_left = left;
    pane.handle_mouse(e);
  }
  void press(int x, int y) { event(in::left_down, x, y, true); }
  void drag(int x, int y) { event(in::motion, x, y, true); }
  void release(int x, int y) { event(in::left_up, x, y); }
  void wheel(int rotation, bool horizontal = false) {
    vesk_mouse_input e;
    e.kind = in::wheel;
    e.wheel_rotation = rotation;
    e.wheel_horizontal = horizontal;
    pane.handle_mouse(e);
  }

  vesk_textctrl_model model;
  counters_only counters;
  recorded_requests requests;
  vesk_textctrl_interaction pane{model, counters, requests};
};

TEST_F(interaction_test, drag_selects_and_copies_at_once) {
  model.append("one two\nthree\nfive");  // rows 2, 3, 4 of the pane
  press(15, 25);                               // "n" of "one"
  EXPECT_EQ(requests.captured, 1);
  EXPECT_FALSE(pane.has_selection());
  drag(35, 35);  // "e" of "three"
  EXPECT_TRUE(pane.has_selection());
  EXPECT_EQ(requests.clipboard, "ne two\nthre");
  EXPECT_EQ(requests.calls, "freeze ");
  // Dragging back before the anchor swaps start and end.
  drag(5, 25);
  EXPECT_EQ(requests.clipboard, "on");
  release(5, 25);
  EXPECT_EQ(requests.captured, 0);
  EXPECT_FALSE(pane.is_dragging());
  EXPECT_EQ(model.sel_start_offset, 0);
  EXPECT_EQ(model.sel_end_offset, 1);
}

TEST_F(interaction_test, copy_clamps_to_the_text_and_keeps_wrapped_paragraphs_whole) {
  // "aaaa bbbb cccc dddd eeee" wraps over four rows of at most 10 characters.
  model.append("aaaa bbbb cccc dddd eeee\nnext");
  ASSERT_EQ(model.get_last_line(), 4);
  ASSERT_EQ(model.line_text(3), "dddd eeee");
  model.set_selection(0, 0, 3, 8);
  EXPECT_EQ(pane.selection_text(), "aaaa bbbb cccc dddd eeee");
  // Only going on into the next line adds the paragraph's newline.
  model.set_selection(0, 0, 4, 1);
  EXPECT_EQ(pane.selection_text(), "aaaa bbbb cccc dddd eeee\nne");
  // Offsets beyond a line's end copy up to its last character and no further.
  model.set_selection(4, 2, 4, 40);
  EXPECT_EQ(pane.selection_text(), "xt");
  model.set_selection(4, 9, 4, 40);
  EXPECT_EQ(pane.selection_text(), "");
  // A line that is gone aborts the copy.
  test_support::log_capture log;
  vesk_debug_level = 2;
  model.set_selection(3, 0, 9, 0);
  EXPECT_EQ(pane.selection_text(), "");
  EXPECT_NE(log.text().find("Error in copy_selection_to_clipboard(), line 5 NULL."),
            std::string::npos);
}

TEST_F(interaction_test, link_click_opens_and_copies_or_selects_when_linking_is_off) {
  model.set_size(400, 50);
  model.append("see www.quendris.test/x now");
  press(75, 45);  // the "q" of the link, on the bottom row
  EXPECT_EQ(requests.calls, "open www.quendris.test/x ");
  EXPECT_EQ(requests.clipboard, "www.quendris.test/x");
  EXPECT_EQ(requests.captured, 0);  // no drag starts
  // The rest of the click is swallowed, the selection stays.
  drag(300, 45);
  release(300, 45);
  EXPECT_EQ(requests.clipboard, "www.quendris.test/x");
  EXPECT_EQ(requests.calls, "open www.quendris.test/x ");

  pane.set_url_hotlinking(false);
  requests.calls.clear();
  press(75, 45);
  EXPECT_EQ(requests.calls, "");
  EXPECT_TRUE(pane.is_dragging());
  drag(105, 45);
  EXPECT_EQ(requests.clipboard, ".que");
  EXPECT_EQ(pane.check_url_click(0, 8), 0);
}

TEST_F(interaction_test, wheel_and_other_buttons) {
  // Fractions of a notch add up; a notch scrolls 3 lines; the horizontal wheel does nothing.
  wheel(60);
  EXPECT_EQ(requests.calls, "");
  wheel(60);
  EXPECT_EQ(requests.calls, "freeze up3 ");
  wheel(-240);
  EXPECT_EQ(requests.calls, "freeze up3 freeze down6 ");
  requests.calls.clear();
  wheel(480, true);
  EXPECT_EQ(requests.calls, "");

  // Right button while frozen follows again; middle pastes.
  vesk_mouse_input right;
  right.kind = in::right_down;
  right.held_right = true;
  pane.handle_mouse(right);
  vesk_mouse_input middle;
  middle.kind = in::middle_down;
  middle.held_middle = true;
  pane.handle_mouse(middle);
  EXPECT_EQ(requests.calls, "follow paste ");
  // Motion without a button does nothing.
  event(in::motion, 10, 10);
  EXPECT_EQ(requests.calls, "follow paste ");
}

TEST_F(interaction_test, dragging_beyond_the_pane_scrolls_with_the_ticks) {
  for (int i = 0; i < 20; ++i) model.append("line\n");
  press(5, 45);
  drag(5, -30);  // 30 pixels above: step = -30 * 2 * 10 / 50 = -12
  EXPECT_EQ(pane.get_autoscroll_step(), -12);
  EXPECT_TRUE(counters.is_animated());
  EXPECT_EQ(counters.flash_count, 15);
  requests.calls.clear();
  int scrolls = 0;
  for (int tick = 0; tick < 12; ++tick) {
    EXPECT_NE(pane.animation_callback(20), 0);
    scrolls += requests.calls.find("up12") != std::string::npos;
    requests.calls.clear();
  }
  // Every fourth tick scrolls, and the counter keeps going while the step stays.
  EXPECT_EQ(scrolls, 3);
  release(5, 45);
  EXPECT_EQ(pane.get_autoscroll_step(), 0);
}

// Lines that drop from the front of a bounded scrollback during a drag leave the anchor
// on its text: the selection still starts where the press was.
TEST_F(interaction_test, a_drag_keeps_its_anchor_when_old_lines_drop) {
  model.set_limits(100, 1 << 20);
  model.set_frozen(true);
  for (int i = 0; i < 95; ++i) model.append(("l" + std::to_string(i) + "\n").c_str());
  model.set_scroll_position(60);  // rows 0..4 show lines 56..60
  press(5, 5);                    // "l56"
  drag(15, 15);                   // "5" of "l57"
  EXPECT_EQ(requests.clipboard, "l56\nl5");
  for (int i = 95; i < 130; ++i) model.append(("l" + std::to_string(i) + "\n").c_str());
  ASSERT_GT(model.get_dropped_lines(), 0u);
  drag(25, 25);  // "" after "l58": the view kept its lines
  EXPECT_EQ(requests.clipboard, "l56\nl57\nl58");
  release(25, 25);
}

TEST_F(interaction_test, capture_lost_copies_and_drops_the_selection) {
  model.append("abcdef");
  press(5, 45);
  drag(35, 45);
  requests.clipboard.clear();
  pane.mouse_capture_lost();
  EXPECT_EQ(requests.clipboard, "abcd");
  EXPECT_FALSE(pane.has_selection());
  EXPECT_FALSE(pane.is_dragging());
}

TEST_F(interaction_test, hex_colours) {
  struct {
    const char* text;
    vesk_color color;
  } cases[] = {
      {"ff8000", {255, 128, 0}},
      {"A0b1C2rest", {160, 177, 194}},
      {"ff800", {0, 0, 0}},  // too short
      {"ff80g0", {0, 0, 0}},
      {nullptr, {0, 0, 0}},
  };
  for (auto& c : cases)
    EXPECT_EQ(vesk_textctrl_interaction::GetColorFromHexString(c.text), c.color)
        << (c.text ? c.text : "null");
}

TEST_F(interaction_test, flash_runs_its_ticks_and_ends_on_the_normal_background) {
  pane.parse_colorflash("ff0000 0000ff 10");
  // The first tick is taken at once: the start colour.
  EXPECT_EQ(model.get_background(), 0xff0000u);
  EXPECT_EQ(counters.flash_count, 11);
  EXPECT_TRUE(counters.is_animated());
  int ticks = 0;
  while (pane.animation_callback(20)) {
    ++ticks;
    if (ticks == 5) {
      EXPECT_EQ(model.get_background(), 0x7f007fu);  // halfway, truncated
    }
    if (ticks == 10) {
      EXPECT_EQ(model.get_background(), 0x0000ffu);
    }
  }
  EXPECT_EQ(ticks + 1, 11);
  EXPECT_EQ(model.get_background(), 0x000010u);
  EXPECT_TRUE(pane.get_flashes().empty());
}

TEST_F(interaction_test, flash_words_that_are_no_numbers) {
  test_support::log_capture log;
  vesk_debug_level = 2;
  pane.parse_colorflash("ff0000 00ff00 soon");
  EXPECT_TRUE(pane.get_flashes().empty());
  EXPECT_EQ(counters.flash_count, 0);
  EXPECT_EQ(model.get_background(), 0x000010u);
  EXPECT_NE(log.text().find("parse_colorflash() - bad duration."), std::string::npos);
  // A later bad duration keeps the steps read so far.
  pane.parse_colorflash("ff0000 00ff00 2 0000ff x");
  ASSERT_EQ(pane.get_flashes().size(), 1u);
  EXPECT_EQ(pane.get_flashes()[0]->steps.size(), 1u);
  EXPECT_EQ(counters.flash_count, 3);
  EXPECT_NE(log.text().find("bad subsequent duration."), std::string::npos);
}

TEST_F(interaction_test, flash_edges_zero_duration_overflow_and_bound) {
  // A step of duration 0 shows its target for its tick.
  pane.parse_colorflash("000000 00ff00 0 ff0000 0");
  EXPECT_EQ(model.get_background(), 0x00ff00u);
  pane.animation_callback(20);
  EXPECT_EQ(model.get_background(), 0xff0000u);
  pane.animation_callback(20);
  EXPECT_EQ(model.get_background(), 0x000010u);

  // Huge durations neither overflow the colour nor the tick total.
  vesk_textctrl_interaction fresh(model, counters, requests);
  counters.flash_count = 0;
  fresh.parse_colorflash("ffffff 000000 2147483647 ffffff 2147483647");
  EXPECT_EQ(model.get_background(), 0xffffffu);
  fresh.animation_callback(20);
  EXPECT_EQ(model.get_background(), 0xfefefeu);  // 255 * 1999999 / 2000000
  EXPECT_GT(counters.flash_count, 0);

  // Flashes at once are bounded; the maximum per channel shows.
  for (int i = 0; i < 40; ++i) fresh.parse_colorflash("102030 102030 500");
  EXPECT_EQ((int)fresh.get_flashes().size(), vesk_textctrl_interaction::max_flashes);
}

}  // namespace
