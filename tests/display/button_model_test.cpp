// The buttons' mouse state machine, pictures, looks, bevel and label fitting.
#include "display/button_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "display/glyph_set.h"
#include "tests/display/picture.h"

namespace {

using mouse = vesk_button_mouse;

// One row of the mouse table: the button before the event, the event, and the expected state,
// hover and reaction flags afterwards. The third value of a vesk_button_state is 1 in both toggle
// rows and 0 in the others; state 2 is the disabled button.
struct mouse_case {
  const char* name;
  vesk_button_state before;
  mouse event;
  int state, hover;
  bool clicked, changed;
};

// A plain button reports its click on the left press, not at release; a release or a leave only
// unpresses it. A toggle flips on any press and keeps its state through release and leave. A
// disabled button changes nothing, not even hover.
TEST(ButtonModel, MouseEventsFollowTheStateTable) {
  const vesk_button_state plain{0, 0, 0}, plain_hover{0, 1, 0}, plain_pressed{1, 1, 0},
      disabled{2, 0, 0}, toggle_off{0, 1, 1}, toggle_on{1, 1, 1};
  const mouse_case cases[] = {
      {"enter", plain, mouse::enter, 0, 1, false, true},
      {"left down clicks", plain_hover, mouse::left_down, 1, 1, true, true},
      {"held: motion sends nothing", plain_pressed, mouse::other, 1, 1, false, false},
      {"release unpresses, no click", plain_pressed, mouse::left_up, 0, 1, false, true},
      {"leaving ends the press", plain_pressed, mouse::leave, 0, 0, false, true},
      {"right press on a plain button", plain_hover, mouse::other_down, 0, 1, false, false},
      {"disabled ignores enter", disabled, mouse::enter, 2, 0, false, false},
      {"disabled ignores presses", disabled, mouse::left_down, 2, 0, false, false},
      {"toggle on by left", toggle_off, mouse::left_down, 1, 1, true, true},
      {"toggle on by right", toggle_off, mouse::other_down, 1, 1, true, true},
      {"toggle off by middle", toggle_on, mouse::other_down, 0, 1, true, true},
      {"toggle keeps on at release", toggle_on, mouse::left_up, 1, 1, false, false},
      {"toggle keeps on when left", toggle_on, mouse::leave, 1, 0, false, true},
  };
  // SCOPED_TRACE puts the row's name on any failure, so a broken row can be told from the others.
  for (const mouse_case& c : cases) {
    SCOPED_TRACE(c.name);
    // button_mouse_event changes the button in place, so each row works on its own copy of the
    // starting state.
    vesk_button_state button = c.before;
    const vesk_button_reaction r = button_mouse_event(button, c.event);
    EXPECT_EQ(button.state, c.state);
    EXPECT_EQ(button.hover, c.hover);
    EXPECT_EQ(r.clicked, c.clicked);
    EXPECT_EQ(r.changed, c.changed);
  }
}

// Trace: enter sets hover; left_down presses and clicks once; other changes nothing; leave
// unpresses and clears hover; left_up on the normal button does nothing. One click, and the button
// ends normal and unhovered.
TEST(ButtonModel, PressMoveOutReleaseClicksOnceAndEndsNormal) {
  vesk_button_state button;
  int clicks = 0;
  for (mouse e : {mouse::enter, mouse::left_down, mouse::other, mouse::leave, mouse::left_up})
    clicks += button_mouse_event(button, e).clicked;
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(button.state, 0);
  EXPECT_EQ(button.hover, 0);
}

// The first flag allows the hover picture for an unpressed button and the second for a pressed
// one. Without hover set, the plain picture shows whatever the flags are, and state 2 shows the
// disabled picture in every case.
TEST(ButtonModel, HoverPicturesShowOnlyWhenSet) {
  using p = vesk_button_picture;
  EXPECT_EQ(shown_button_picture({0, 1, 0}, true, false), p::normal_hover);
  EXPECT_EQ(shown_button_picture({0, 1, 0}, false, true), p::normal);
  EXPECT_EQ(shown_button_picture({0, 0, 0}, true, true), p::normal);
  EXPECT_EQ(shown_button_picture({1, 1, 0}, true, false), p::pressed);
  EXPECT_EQ(shown_button_picture({1, 1, 0}, true, true), p::pressed_hover);
  EXPECT_EQ(shown_button_picture({2, 1, 0}, true, true), p::disabled);
}

// Colours are theme indices. Inactive normal looks use indices 6 higher than active ones (3 to 9,
// 6 to 12). Toggles have their own pressed colours (18 to 22), while a plain pressed look is the
// same active or not. The bevel is 2 only for pressed pictures, and every picture without hover
// has a frame of -1 in this table.
TEST(ButtonModel, LooksUseTheirThemeColours) {
  using p = vesk_button_picture;
  struct look_case {
    p picture;
    bool toggle, active;
    int fill, bevel, frame, label;
  };
  const look_case cases[] = {
      {p::normal, false, true, 3, 1, -1, 4},        {p::normal_hover, false, true, 6, 1, 5, 7},
      {p::normal, false, false, 9, 1, -1, 10},      {p::normal_hover, false, false, 12, 1, 11, 13},
      {p::pressed, false, true, 15, 2, -1, 16},     {p::pressed_hover, false, false, 15, 2, 14, 16},
      {p::pressed, true, true, 18, 2, -1, 19},      {p::pressed_hover, true, false, 21, 2, 20, 22},
      {p::disabled, true, true, 24, 1, -1, 25},
  };
  for (const look_case& c : cases) {
    SCOPED_TRACE(int(c.picture));
    const vesk_text_button_look look = text_button_look(c.picture, c.toggle, c.active);
    EXPECT_EQ(look.fill, c.fill);
    EXPECT_EQ(look.bevel, c.bevel);
    EXPECT_EQ(look.frame, c.frame);
    EXPECT_EQ(look.label, c.label);
  }
}

// Only the colour bytes are read, so the alpha byte never affects the comparisons.
vesk_color pixel(const vesk_bitmap& b, int x, int y) {
  const unsigned char* p = b.pixel_at(x, y);
  return {p[vesk_bitmap::red_byte], p[vesk_bitmap::green_byte], p[vesk_bitmap::blue_byte]};
}

// Integer halving gives the dark edges: 255 / 2 = 127 on the raised right and bottom, and 100 / 2
// = 50, 0, 10 / 2 = 5 on the sunken left. The white light edges stay at 255. Rows 1 and 8 show
// that the bevel is more than one pixel deep, and with vesk_bevel_none the edge keeps the plain
// fill.
TEST(ButtonModel, BevelOnWhiteCapsTheLightEdgesAndHalvesTheDark) {
  vesk_bitmap raised(20, 10), sunken(20, 10);
  fill_state_bitmap(raised, {255, 255, 255}, vesk_bevel_raised);
  fill_state_bitmap(sunken, {100, 0, 10}, vesk_bevel_sunken);
  EXPECT_EQ(pixel(raised, 0, 5), (vesk_color{255, 255, 255}));    // left
  EXPECT_EQ(pixel(raised, 10, 1), (vesk_color{255, 255, 255}));   // top, second row
  EXPECT_EQ(pixel(raised, 19, 5), (vesk_color{127, 127, 127}));   // right
  EXPECT_EQ(pixel(raised, 10, 8), (vesk_color{127, 127, 127}));   // bottom, second row
  EXPECT_EQ(pixel(sunken, 0, 5), (vesk_color{50, 0, 5}));         // dark left
  EXPECT_EQ(pixel(sunken, 19, 5), (vesk_color{198, 48, 63}));     // light right
  EXPECT_EQ(pixel(sunken, 10, 5), (vesk_color{100, 0, 10}));      // fill inside
  vesk_bitmap flat(20, 10);
  fill_state_bitmap(flat, {1, 2, 3}, vesk_bevel_none);
  EXPECT_EQ(pixel(flat, 0, 5), (vesk_color{1, 2, 3}));
}

// Glyphs 6 pixels wide, 10 high, a full green column at x 0.
class Labels : public ::testing::Test {
protected:
  // Each test gets a freshly filled font, so no test sees glyphs another test changed.
  void SetUp() override { test_picture::fill_column_glyphs(font); }
  vesk_glyph_set font;
};

// The room is the width less 2. At 38 the room is 36, and six glyphs of 6 fit exactly. At 37 the
// room is 35, so only 5 fit. At 3 the room is 1, yet one character is still returned. Null or
// empty text gives 0, and text is capped at 254 characters however wide the room.
TEST_F(Labels, LabelsAreCutToWhatFitsInWidthLessTwo) {
  EXPECT_EQ(fit_text_length(font, "abcdef", 38), 6);  // 36 fits in 36
  EXPECT_EQ(fit_text_length(font, "abcdef", 37), 5);
  EXPECT_EQ(fit_text_length(font, "abcdef", 3), 1);   // the first character always shows
  EXPECT_EQ(fit_text_length(font, "", 50), 0);
  EXPECT_EQ(fit_text_length(font, nullptr, 50), 0);
  const std::string long_text(300, 'x');
  EXPECT_EQ(fit_text_length(font, long_text.c_str(), 10000), 254);
  EXPECT_EQ(fit_text_length(font, long_text.substr(0, 254).c_str(), 10000), 254);
}

TEST_F(Labels, PicturesAreFilledFramedAndLabelledCentred) {
  vesk_button_theme theme;
  // Colour i is {i, 2i, 3i}, so every index has a distinct colour and a pixel shows which entry
  // drew it.
  for (int i = 0; i < vesk_button_theme::color_count; ++i) theme.colors[i] = {i, i * 2, i * 3};
  vesk_bitmap picture(40, 20);
  render_text_button_picture(picture, text_button_look(vesk_button_picture::normal_hover, false,
                                                       true),
                             theme, font, "ab");
  EXPECT_EQ(pixel(picture, 10, 10), theme.colors[6]);  // fill
  EXPECT_EQ(pixel(picture, 10, 0), theme.colors[5]);   // frame over the bevel
  // "ab" is 12 wide, 10 high: drawn from (14, 5), each glyph's column 0 in the label colour.
  // Full coverage blends as c * 255 / 256.
  const vesk_color& l = theme.colors[7];
  // For index 7, {7, 14, 21} becomes {6, 13, 20}: for example 7 * 255 = 1785, and 1785 / 256 = 6
  // after truncation.
  const vesk_color label = {l.red * 255 / 256, l.green * 255 / 256, l.blue * 255 / 256};
  EXPECT_EQ(pixel(picture, 14, 5), label);
  // The second glyph begins at 14 + 6 = 20, and row 14 is the label's last row (5 + 10 - 1).
  EXPECT_EQ(pixel(picture, 20, 14), label);
  // Column 1 of a glyph and the row above the label are uncovered, so they keep the fill.
  EXPECT_EQ(pixel(picture, 15, 5), theme.colors[6]);
  EXPECT_EQ(pixel(picture, 14, 4), theme.colors[6]);
}

}  // namespace
