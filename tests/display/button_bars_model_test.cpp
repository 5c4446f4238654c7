// The button rows' rules: the "bf" and "b" tags, where the buttons go, how a function-key
// label wraps and how a function-key button draws.
#include "display/button_bars_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/color.h"
#include "display/glyph_set.h"
#include "tests/display/picture.h"

namespace {

TEST(FkeyTags, NumbersLabelsAndClears) {
  struct {
    const char* tag;
    const char* data;
    fkey_tag::kind_t kind;
    int number;
    const char* label;
  } cases[] = {
      {"bf3", "\nTwo words\nmore", fkey_tag::set, 3, "Two words"},
      {"bf1", "Only", fkey_tag::set, 1, "Only"},
      {"bf8", "x\n", fkey_tag::set, 8, "x"},
      {"bf2", "", fkey_tag::clear, 2, ""},
      {"bf2", "\n\n", fkey_tag::clear, 2, ""},
      {"bf9", "Label", fkey_tag::ignore, 9, ""},  // silently: the keys the bar lacks
      {"bf12", "Label", fkey_tag::ignore, 12, ""},
      {"bf13", "Label", fkey_tag::bogus, 13, ""},
      {"bf0", "Label", fkey_tag::bogus, 0, ""},
      {"bf+3", "Label", fkey_tag::bogus, 0, ""},  // leading digits only
      {"bf99999999999999", "", fkey_tag::bogus, 0, ""},
  };
  for (const auto& c : cases) {
    const fkey_tag got = parse_fkey_tag(c.tag, c.data);
    EXPECT_EQ(got.kind, c.kind) << c.tag;
    if (c.number) {
      EXPECT_EQ(got.number, c.number) << c.tag;
    }
    EXPECT_EQ(got.label, c.label) << c.tag;
  }
  EXPECT_EQ(parse_fkey_tag("bf4", std::string(7000, 'a').c_str()).label.size(), 7000u);
}

TEST(HintTags, LabelAndCommandLinesAndIgnoredNumbers) {
  struct {
    const char* tag;
    const char* data;
    hint_tag::kind_t kind;
    int number;
    const char* label;
    const char* command;
  } cases[] = {
      {"b3", "Look\nlook", hint_tag::set, 3, "Look", "look"},
      {"b12", "Go\nnorth\nwest", hint_tag::set, 12, "Go", "north\nwest"},  // the rest whole
      {"b3", "Label only", hint_tag::set, 3, "Label only", ""},
      {"b3", "Label\n", hint_tag::set, 3, "Label", ""},
      {"b1", "\nsay hi", hint_tag::set, 1, "", "say hi"},
      {"b1", "", hint_tag::set, 1, "", ""},
      {"b2t", "Tip\ncommand", hint_tag::ignore, 2, "", ""},
      {"b13", "X\ny", hint_tag::bogus, 13, "", ""},
      {"b13t", "X\ny", hint_tag::bogus, 13, "", ""},
      {"b0", "X\ny", hint_tag::bogus, 0, "", ""},
  };
  for (const auto& c : cases) {
    const hint_tag got = parse_hint_tag(c.tag, c.data);
    EXPECT_EQ(got.kind, c.kind) << c.tag << " " << c.data;
    EXPECT_EQ(got.number, c.number) << c.tag;
    EXPECT_EQ(got.label, c.label) << c.tag << " " << c.data;
    EXPECT_EQ(got.command, c.command) << c.tag << " " << c.data;
  }
}

TEST(ButtonRows, FunctionKeySquaresAndHintRuns) {
  EXPECT_EQ(fkey_bar_width(30), 230);
  EXPECT_EQ(fkey_bar_width(46), 358);
  const vesk_button_place first = fkey_button_place(0, 100, 50, 30);
  const vesk_button_place third = fkey_button_place(2, 100, 50, 30);
  EXPECT_EQ(first.x, 103);
  EXPECT_EQ(first.y, 53);
  EXPECT_EQ(first.width, 25);
  EXPECT_EQ(first.height, 25);
  EXPECT_EQ(third.x, 103 + 2 * 28);
  EXPECT_EQ(fkey_button_place(1, 0, 0, 5).width, 1);

  struct {
    std::vector<int> used;      // button numbers in use
    std::vector<int> offsets;   // their y below the column's top
  } cases[] = {
      {{1, 2, 5}, {16, 49, 98}},
      {{1, 12}, {16, 65}},  // the defaults "Connect" and "Quit"
      {{3, 4, 5}, {16, 49, 82}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    bool in_use[hint_button_count] = {};
    for (int n : c.used) in_use[n - 1] = true;
    vesk_button_place places[hint_button_count];
    place_hint_buttons(in_use, 900, 10, places);
    for (size_t i = 0; i < c.used.size(); ++i) {
      const vesk_button_place& p = places[c.used[i] - 1];
      EXPECT_EQ(p.y, 10 + c.offsets[i]) << "button " << c.used[i];
      EXPECT_EQ(p.x, 900);
      EXPECT_EQ(p.width, 97);
      EXPECT_EQ(p.height, 26);
    }
    for (int n = 1; n <= hint_button_count; ++n)
      EXPECT_EQ(places[n - 1].width, in_use[n - 1] ? 97 : 0) << n;
  }
}

// Glyphs 6 pixels wide and 10 high, a full green column at x 0: a button w wide fits
// (w - 2) / 6 characters.
class FkeyLabels : public ::testing::Test {
protected:
  void SetUp() override { test_picture::fill_column_glyphs(font); }
  vesk_glyph_set font;
};

TEST_F(FkeyLabels, WrapIntoTwoLines) {
  struct {
    const char* label;
    int width;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"Two words", 62, "Two words", ""},                  // fits whole
      {"cast magic missile", 62, "cast magic", "missile"},  // breaks at the blank
      {"go   to", 38, "go", "to"},                         // before the run of blanks
      {"Extraordinary long", 38, "Extrao", "long"},        // a cut first word
      {"Extraordinary", 38, "Extrao", ""},
      {"go to the big dog", 38, "go to", "the"},           // "bi" would be a fragment
      {"xxxxxx abcd e", 38, "xxxxxx", "abcd"},             // so would "e"
      {"a\tb", 62, "a b", ""},                             // tabs show as spaces
      {"ab c", 3, "a", "c"},                               // one character per line
      {"", 62, "", ""},
  };
  for (const auto& c : cases) {
    const fkey_label_lines lines = wrap_fkey_label(font, c.label, c.width);
    EXPECT_EQ(lines.line1, c.line1) << c.label;
    EXPECT_EQ(lines.line2, c.line2) << c.label;
  }
}

using test_picture::pixel_color;

// Full glyph coverage blends as c * 255 / 256.
vesk_color covered(const vesk_color& c) {
  return {c.red * 255 / 256, c.green * 255 / 256, c.blue * 255 / 256};
}

TEST_F(FkeyLabels, LooksAndPictures) {
  using p = vesk_button_picture;
  struct {
    p picture;
    bool active;
    int fill, bevel, frame, label;
  } looks[] = {
      {p::pressed, true, 15, 2, 14, 16},      {p::pressed_hover, false, 15, 2, 14, 16},
      {p::normal, true, 3, 1, -1, 4},         {p::normal, false, 24, 1, -1, 4},
      {p::normal_hover, true, 6, 1, 5, 7},    {p::normal_hover, false, 9, 1, 11, 7},
      {p::disabled, true, 24, 1, -1, 25},
  };
  for (const auto& c : looks) {
    SCOPED_TRACE(int(c.picture));
    const vesk_text_button_look look = fkey_button_look(c.picture, c.active);
    EXPECT_EQ(look.fill, c.fill);
    EXPECT_EQ(look.bevel, c.bevel);
    EXPECT_EQ(look.frame, c.frame);
    EXPECT_EQ(look.label, c.label);
  }

  vesk_button_theme theme;
  for (int i = 0; i < vesk_button_theme::color_count; ++i) theme.colors[i] = {i, i * 2, i * 3};
  const fkey_label_lines lines{"Look", "Here"};
  vesk_bitmap lit(41, 41), dark(41, 41);
  render_fkey_picture(lit, fkey_button_look(p::normal, true), theme, font, font, "F3", &lines);
  render_fkey_picture(dark, fkey_button_look(p::normal, false), theme, font, font, "F3",
                      nullptr);
  // The caption white at 2,2; line 1 below it (10 + 1), line 2 one pixel into line 1's
  // height below that.
  EXPECT_EQ(pixel_color(lit, 2, 2), covered(vesk_color_white));
  EXPECT_EQ(pixel_color(lit, 2, 11), covered(theme.colors[4]));
  EXPECT_EQ(pixel_color(lit, 2, 20), covered(theme.colors[4]));
  EXPECT_EQ(pixel_color(lit, 3, 11), theme.colors[3]);
  EXPECT_EQ(pixel_color(dark, 2, 2), covered(vesk_color_white));
  EXPECT_EQ(pixel_color(dark, 2, 12), theme.colors[24]);  // no label lines in the dark look
}

}  // namespace
