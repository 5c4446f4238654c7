// The vitals display, the group display, the status bar and the sky without the toolkit:
// the tags they read, their layouts and the pixels they draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/color_themes.h"
#include "display/glyph_set.h"
#include "display/group_model.h"
#include "display/status_bar_model.h"
#include "display/vitals_model.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace {

// Byte offsets of each channel inside a pixel from pixel_at, so at() builds a colour whatever
// order the bitmap keeps its bytes in.
constexpr int R = vesk_bitmap::red_byte, G = vesk_bitmap::green_byte,
              B = vesk_bitmap::blue_byte;

// Glyphs 6 by 10; solid ones draw text as blocks of its colour, blank ones draw nothing.
void make_glyphs(vesk_glyph_set& set, bool solid) {
  // Only the printable codes 32 to 126 get a glyph, each a full 6 by 10 block, so a solid string
  // covers six pixels per character.
  for (int c = 32; c <= 126; ++c) {
    auto g = std::make_unique<vesk_bitmap>(6, 10);
    // Drawn text does not take this green: the tests below find labels white, the ping green and
    // the clock grey, so the colour of text comes from the model.
    g->Clear(solid ? vesk_color_green : vesk_color_black);
    set.set_glyph(c, std::move(g));
  }
}

// x and y are not checked against the bitmap's size, so every caller here keeps them inside it.
vesk_color at(const vesk_bitmap& b, int x, int y) {
  const unsigned char* p = b.pixel_at(x, y);
  return {p[R], p[G], p[B]};
}

// Formats a colour as "red,green,blue" so a failed comparison prints both triples, and colours can
// be checked against literals such as "48,0,48".
std::string show(const vesk_color& c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

#define EXPECT_COLOR(bitmap, x, y, color) \
  EXPECT_EQ(show(at(bitmap, x, y)), show(color)) << "at " << (x) << "," << (y)

// Text and pictures are blended by their alpha, which may leave a channel one below.
bool near(const vesk_color& a, const vesk_color& b) {
  // Each channel may differ by one either way: 254,255,255 is near white, 253,255,255 is not.
  return std::abs(a.red - b.red) <= 1 && std::abs(a.green - b.green) <= 1 &&
         std::abs(a.blue - b.blue) <= 1;
}
#define EXPECT_BLENDED(bitmap, x, y, color) \
  EXPECT_TRUE(near(at(bitmap, x, y), color)) << show(at(bitmap, x, y)) << " at " << (x) << "," << (y)

// Gives each test two glyph sets: blank where layout or bars are checked and text must leave no
// pixels, solid where the labels themselves are looked for.
class models : public ::testing::Test {
protected:
  // Both sets are built afresh before every test, so no test sees glyphs another one left behind.
  void SetUp() override {
    make_glyphs(blank, false);
    make_glyphs(solid, true);
  }
  vesk_glyph_set blank, solid;
};

// ---- vitals: tags ----------------------------------------------------------------------

TEST(VitalsTags, HpStoresWhatItReadsAndRepaintsOnlyAWholeChangedSet) {
  vesk_vitals_model m;
  // One model serves every case in turn, so each case starts from what the previous one left; the
  // six values are hp, hp_max, mana, mana_max, move and move_max.
  struct {
    const char* data;
    int values[6];
    bool repaint;
  } cases[] = {
      {"50 100 20", {50, 100, 20, 1, -1, 1}, false},  // short: stored, not shown yet
      {"50 100 20 40 30 60", {50, 100, 20, 40, 30, 60}, true},
      {"50 100 20 40 30 60", {50, 100, 20, 40, 30, 60}, false},
      {" 50\t100 20 40 30 61", {50, 100, 20, 40, 30, 61}, true},
      {"x 100 20 40 30 61", {0, 100, 20, 40, 30, 61}, true},  // not a number reads 0
      {"9 99999999999 20 40 30 61", {9, 0, 20, 40, 30, 61}, true},
      {"", {9, 0, 20, 40, 30, 61}, false},
      {nullptr, {9, 0, 20, 40, 30, 61}, false},
  };
  // The first case reads only three numbers: the rest keep their starting values, -1 for a current
  // value and 1 for a maximum, and nothing repaints until a full set of six differs from the
  // stored one. A word that is not a number, or one beyond int such as 99999999999, is stored as
  // 0; an empty or null tag changes nothing.
  for (const auto& c : cases) {
    const vesk_vitals_update u = m.update_vitals(c.data);
    const int got[6] = {m.hp, m.hp_max, m.mana, m.mana_max, m.move, m.move_max};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.values[i]) << (c.data ? c.data : "null");
    EXPECT_EQ(u.repaint, c.repaint) << (c.data ? c.data : "null");
    // The hp tag never shows or hides the panel; only update_enemy answers with show or hide.
    EXPECT_EQ(u.shown, vesk_vitals_update::visibility::unchanged);
  }
}

TEST(VitalsTags, EnemyHpTakesPercentAndNameAndFollowsTheOptions) {
  using vis = vesk_vitals_update::visibility;
  // Default options have enemy_hpbar_enable, hpbar_enable and exp_display off, which all_off
  // relies on.
  vesk_vitals_options enemy_on, all_off, hp_only;
  enemy_on.enemy_hpbar_enable = true;
  hp_only.hpbar_enable = true;
  vesk_vitals_model m;
  m.show_enemy = 1;
  struct {
    const char* data;
    const vesk_vitals_options& options;
    int percent;
    const char* name;
    bool repaint;
    vis shown;
    int show_enemy;
  } cases[] = {
      {"75 a big rat", enemy_on, 75, "a big rat", true, vis::show, 1},
      {"75 a big rat", enemy_on, 75, "a big rat", false, vis::show, 1},
      {"50 a big rat", enemy_on, 50, "a big rat", true, vis::show, 1},
      {"40", enemy_on, 40, "a big rat", false, vis::unchanged, 1},  // stored, not shown
      {"40 the ogre", hp_only, 40, "the ogre", true, vis::show, 1},
      {"40 the ogre", all_off, 40, "the ogre", false, vis::hide, 1},
      {"", enemy_on, -1, "(no enemy)", true, vis::unchanged, 1},
      {"", all_off, -1, "(no enemy)", false, vis::unchanged, 0},
      {nullptr, enemy_on, -1, "(no enemy)", false, vis::unchanged, 0},
  };
  // The cases run in order on one model. With either enemy_hpbar_enable or hpbar_enable a named
  // enemy is shown, with neither it is hidden; a bare percent is stored without a repaint or a
  // change of visibility; an empty tag clears to -1 and "(no enemy)", repainting only with the
  // enemy bar option on and otherwise setting show_enemy to 0; a null tag changes nothing.
  for (const auto& c : cases) {
    const vesk_vitals_update u = m.update_enemy(c.data, c.options);
    const char* d = c.data ? c.data : "null";
    EXPECT_EQ(m.enemy_percent, c.percent) << d;
    EXPECT_EQ(m.enemy_name, c.name) << d;
    EXPECT_EQ(u.repaint, c.repaint) << d;
    EXPECT_EQ(u.shown, c.shown) << d;
    EXPECT_EQ(m.show_enemy, c.show_enemy) << d;
  }
}

TEST(VitalsTags, XppFillsEightSortedSlotsAndRepaintsOnChangeWithTheOption) {
  vesk_vitals_options exp_on, exp_off;
  exp_on.exp_display = true;
  vesk_vitals_model m;
  // Eight slots are filled in the tag's order and then sorted largest first; unread slots are 0.
  EXPECT_TRUE(m.update_exp_values("300 950", exp_on).repaint);
  const int sorted[8] = {950, 300, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(sorted, sorted + 8, m.exp_values));
  // Compared with the slots as they were, before the sort.
  EXPECT_FALSE(m.update_exp_values("950 300", exp_on).repaint);
  // The same pair in the other order differs slot by slot from the sorted 950, 300 kept last time,
  // so it repaints though the sorted result is unchanged.
  EXPECT_TRUE(m.update_exp_values("300 950", exp_on).repaint);
  // Without exp_display nothing repaints, yet the values are still stored; only the first eight of
  // the nine are kept, so 9 is dropped and the slots read 8 down to 1.
  EXPECT_FALSE(m.update_exp_values("1 2 3 4 5 6 7 8 9", exp_off).repaint);
  const int nine[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_TRUE(std::equal(nine, nine + 8, m.exp_values));
  // An empty tag zeroes every slot, a change that repaints; a null one leaves them alone.
  EXPECT_TRUE(m.update_exp_values("", exp_on).repaint);
  EXPECT_EQ(m.exp_values[0], 0);
  EXPECT_FALSE(m.update_exp_values(nullptr, exp_on).repaint);
}

// ---- vitals: layout --------------------------------------------------------------------

TEST_F(models, VitalsLayoutFallsBackToShorterLabelsThenToNone) {
  struct {
    int width, height;
    int hp, exp, enemy;
    int label_set, bar_length, hp_x, mana_x, move_x, exp_x;
  } cases[] = {
      // Label widths at 6 pixels a character: set 0 96, 108, 108 (exp 66).
      {700, 21, 1, 0, 0, 0, 122, 10, 228, 458, 458},
      {400, 21, 1, 0, 0, 2, 66, 10, 136, 262, 262},
      {150, 21, 1, 0, 0, 3, 33, 10, 53, 96, 96},
      {60, 21, 1, 0, 0, 3, 15, 10, 35, 60, 60},
      {1000, 21, 1, 1, 0, 0, 150, 10, 256, 514, 772},
      {700, 21, 0, 1, 0, 0, 466, 0, 0, 0, 10},  // experience alone
  };
  // Each case uses a fresh model. Every column starts after the previous bar and its label: at 700
  // pixels with set 0, mana_x 228 = 10 + 122 + 96 and move_x 458 = 228 + 122 + 108. Narrower
  // panels switch to a shorter label set (set 2 spaces columns by 66 + 60) and at set 3 shrink the
  // bar as well. Hidden bars leave their x at 0, and experience alone starts at 10 with 466
  // pixels.
  for (const auto& c : cases) {
    vesk_vitals_model m;
    m.show_hp = c.hp;
    m.show_exp = c.exp;
    m.show_enemy = c.enemy;
    m.size_changed(c.width, c.height, &blank);
    EXPECT_EQ(m.label_set, c.label_set) << c.width;
    EXPECT_EQ(m.bar_length, c.bar_length) << c.width;
    EXPECT_EQ(m.hp_x, c.hp_x) << c.width;
    EXPECT_EQ(m.mana_x, c.mana_x) << c.width;
    EXPECT_EQ(m.move_x, c.move_x) << c.width;
    EXPECT_EQ(m.exp_x, c.exp_x) << c.width;
    EXPECT_EQ(m.bar_height, 10);
    EXPECT_EQ(m.bar_y, 5);
    EXPECT_EQ(m.label_y, 5);
  }
  // With the enemy bar on and 42 pixels the panel holds two 21-pixel rows: the enemy at y 5 in the
  // top one, the own bars at 5 + 21 = 26.
  vesk_vitals_model two_rows;
  two_rows.show_hp = two_rows.show_enemy = 1;
  two_rows.size_changed(700, 42, &blank);
  EXPECT_EQ(two_rows.bar_height, 10);
  EXPECT_EQ(two_rows.top_bar_y, 5);
  EXPECT_EQ(two_rows.bar_y, 26);
  EXPECT_EQ(two_rows.top_label_y, 5);
  EXPECT_EQ(two_rows.label_y, 26);
}

// ---- vitals: drawing -------------------------------------------------------------------

class vitals_drawing : public models {
protected:
  // Hit points alone in a 700 by 21 panel: the bar's frame at x 9 and 132, rows 4..14.
  vesk_bitmap draw(const char* hp_tag) {
    // Layout comes first so the bar positions exist when the tag is read and drawn; the blank
    // glyphs keep the labels out of the checked pixels.
    m.show_hp = 1;
    m.size_changed(700, 21, &blank);
    m.update_vitals(hp_tag);
    vesk_bitmap b(700, 21);
    m.draw(b, 700, 21, &blank, nullptr);
    return b;
  }
  vesk_vitals_model m;
};

TEST_F(vitals_drawing, HitPointsFillTheirFractionInTheirColours) {
  vesk_bitmap half = draw("50 100 20 40 30 60");
  const vesk_color fill = vitals_hp_colors.fill, line = vitals_hp_colors.line;
  EXPECT_COLOR(half, 9, 9, vesk_color_white);  // frame
  // The fill starts just inside the frame: 50 of 100 over 122 pixels is 61, so x 10 to 70 are
  // filled and 71 is the first empty pixel.
  EXPECT_COLOR(half, 10, 9, fill);
  EXPECT_COLOR(half, 70, 9, fill);  // 61 of 122 pixels
  EXPECT_COLOR(half, 71, 9, vesk_color_black);
  // Past the fill a white line runs along row 10 while row 9 stays black.
  EXPECT_COLOR(half, 71, 10, vesk_color_white);  // the middle line past the fill
  // Rows 5 and 14 carry the line colour over the fill, and at its last column, x 70, they are
  // black to mark where the fill ends.
  EXPECT_COLOR(half, 40, 5, line);
  EXPECT_COLOR(half, 40, 14, line);
  EXPECT_COLOR(half, 70, 5, vesk_color_black);  // the end of the fill
  EXPECT_COLOR(half, 132, 9, vesk_color_white);
  // Mana 20 of 40 in its colour, at its column.
  EXPECT_COLOR(half, m.mana_x, 9, vitals_mana_colors.fill);
  EXPECT_COLOR(half, m.mana_x + 60, 9, vitals_mana_colors.fill);
  EXPECT_COLOR(half, m.mana_x + 61, 9, vesk_color_black);

  // A value above its maximum stops at the full 122 pixels, ending at 131 just inside the frame; a
  // negative value fills nothing.
  vesk_bitmap over = draw("150 100 20 40 30 60");
  EXPECT_COLOR(over, 131, 9, fill);
  EXPECT_COLOR(over, 131, 5, line);  // no end mark on a full bar
  vesk_bitmap negative = draw("-5 100 20 40 30 60");
  EXPECT_COLOR(negative, 10, 9, vesk_color_black);
  // 64-bit lengths: three quarters of a maximum near the int limit.
  vesk_bitmap big = draw("1500000000 2000000000 20 40 30 60");
  EXPECT_COLOR(big, 100, 9, fill);
  EXPECT_COLOR(big, 101, 9, vesk_color_black);
}

TEST_F(vitals_drawing, TickMarksEveryHundredBelowTheMaximumAndNoneWhenTooDense) {
  vesk_bitmap ticks = draw("150 250 20 40 30 60");
  // k = 100 at x 10 + 122*100/250 = 58 is reached: marks above and below the bar.
  EXPECT_COLOR(ticks, 58, 4, vitals_hp_colors.line);
  EXPECT_COLOR(ticks, 58, 16, vitals_hp_colors.fill);
  // k = 200 at x 107 is not: a white mark across the middle.
  for (int y = 9; y <= 11; ++y) EXPECT_COLOR(ticks, 107, y, vesk_color_white);
  EXPECT_COLOR(ticks, 107, 12, vesk_color_black);
  // With a maximum of exactly 100 no mark appears, since only multiples strictly below the maximum
  // get one.
  vesk_bitmap hundred = draw("50 100 20 40 30 60");
  EXPECT_COLOR(hundred, 58, 4, vesk_color_black);

  // A huge maximum would put a mark on every pixel: none, and the paint stays quick.
  const auto start = std::chrono::steady_clock::now();
  vesk_bitmap dense = draw("1 2000000000 1 1 1 1");
  // A maximum of 2000000000 has twenty million multiples of 100; the 200 ms bound shows they are
  // not walked one by one, and the row check below shows none were drawn.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  for (int x = 11; x < 131; ++x) EXPECT_COLOR(dense, x, 9, vesk_color_black);
  // At 2 pixels apart they are drawn: 6100 of 122 pixels gives 61 marks.
  vesk_bitmap spaced = draw("0 6100 1 1 1 1");
  int marks = 0;
  // hp 0 leaves no fill, so every white pixel on row 9 from x 10 to 130 is a mark: k = 100 lands
  // at 10 + 122 × 100 / 6100 = 12, k = 6000 at 130, one every 2 pixels, 60 in all.
  for (int x = 10; x < 131; ++x) marks += at(spaced, x, 9) == vesk_color_white;
  EXPECT_EQ(marks, 60);
}

TEST_F(models, VitalsEnemyAndExperienceLayers) {
  vesk_vitals_options on;
  on.enemy_hpbar_enable = on.exp_display = on.hpbar_enable = true;
  vesk_vitals_model m;
  m.show_hp = m.show_enemy = 1;
  m.size_changed(700, 42, &blank);
  // update_enemy only stores the percent and name here; the top row exists because show_enemy was
  // set before size_changed.
  m.update_enemy("75 a big rat", on);
  vesk_bitmap b(700, 42);
  m.draw(b, 700, 42, &blank, nullptr);
  // The enemy bar in the top row (rows 4..14 of its frame): 91 of 122 pixels.
  EXPECT_COLOR(b, 10, 9, vitals_enemy_colors.fill);
  EXPECT_COLOR(b, 100, 9, vitals_enemy_colors.fill);
  EXPECT_COLOR(b, 101, 9, vesk_color_black);
  EXPECT_COLOR(b, 50, 5, vitals_enemy_colors.line);

  vesk_vitals_model x;
  x.show_exp = 1;
  x.size_changed(700, 21, &blank);  // alone: from x 10, 466 long
  // The 466 pixels stand for 1000: 300 fills 139 (to x 148) and 950 fills 442 (to x 451), the
  // smaller value drawn over the larger.
  x.update_exp_values("300 950", on);
  vesk_bitmap e(700, 21);
  x.draw(e, 700, 21, &blank, nullptr);
  EXPECT_COLOR(e, 100, 9, vesk_color(vitals_exp_colors(1).fill));  // 300: 139 pixels, lighter
  EXPECT_COLOR(e, 148, 9, vesk_color(vitals_exp_colors(1).fill));
  EXPECT_COLOR(e, 149, 9, vesk_color(vitals_exp_colors(0).fill));  // 950: 442 pixels
  EXPECT_COLOR(e, 451, 9, vesk_color(vitals_exp_colors(0).fill));
  EXPECT_COLOR(e, 452, 9, vesk_color_black);
  EXPECT_COLOR(e, 300, 5, vesk_color(vitals_exp_colors(0).line));
  EXPECT_COLOR(e, 300, 14, vesk_color(vitals_exp_colors(0).line));
  // Slot colours grow lighter with the slot: slot 0 fills with 48,0,48, slot 5 with 192,0,192 and
  // a 255,0,255 line.
  EXPECT_EQ(show(vitals_exp_colors(0).fill), "48,0,48");
  EXPECT_EQ(show(vitals_exp_colors(5).fill), "192,0,192");
  EXPECT_EQ(show(vitals_exp_colors(5).line), "255,0,255");
}

TEST_F(models, VitalsLabelsShowValuesPercentAndEnemyName) {
  vesk_vitals_options on;
  on.exp_display = true;
  vesk_vitals_model m;
  m.show_hp = m.show_exp = 1;
  m.size_changed(1000, 21, &solid);
  m.update_vitals("50 100 20 40 30 60");
  m.update_exp_values("300 950", on);
  vesk_bitmap b(1000, 21);
  m.draw(b, 1000, 21, &solid, nullptr);
  // " exp: 95%" is nine characters from exp_x + bar_length + 1, white blocks.
  const int x = m.exp_x + m.bar_length + 1;
  EXPECT_BLENDED(b, x + 9 * 6 - 1, m.label_y, vesk_color_white);
  EXPECT_COLOR(b, x + 9 * 6 + 1, m.label_y, vesk_color_black);
  m.update_exp_values("1000", on);
  m.draw(b, 1000, 21, &solid, nullptr);  // " exp: FULL": ten characters
  EXPECT_BLENDED(b, x + 10 * 6 - 1, m.label_y, vesk_color_white);
  // " hp:  50/100" is twelve characters.
  const int hx = m.hp_x + m.bar_length + 1;
  EXPECT_BLENDED(b, hx + 12 * 6 - 1, m.label_y, vesk_color_white);
  EXPECT_COLOR(b, hx + 12 * 6 + 1, m.label_y, vesk_color_black);
}

TEST(VitalsTooltips, NameTheBarUnderThePointer) {
  vesk_vitals_model m;
  m.show_hp = m.show_enemy = 1;
  // The layout needs no glyph set; a null one is passed.
  m.size_changed(700, 42, nullptr);
  struct {
    int x, y;
    const char* tip;
  } cases[] = {
      {m.hp_x, m.bar_y, "Your current health."},
      {m.mana_x + m.bar_length, m.bar_y + m.bar_height, "Your current mana."},
      {m.move_x + 1, m.bar_y + 1, "Your current movement."},
      {m.hp_x + 5, m.top_bar_y + 2, "Your current enemy's health."},
      {m.hp_x - 1, m.bar_y, ""},
      {m.hp_x, m.bar_y + m.bar_height + 1, ""},
  };
  // Hit areas include both ends: hp_x and mana_x + bar_length, bar_y and bar_y + bar_height all
  // count, while hp_x - 1 and the row below the bar give no tip.
  for (const auto& c : cases) EXPECT_EQ(m.tooltip_at(c.x, c.y), c.tip) << c.x << "," << c.y;
  m.show_enemy = 0;
  m.show_exp = 1;
  m.size_changed(700, 21, nullptr);
  // With experience alone in one row, its bar answers at top_bar_y.
  EXPECT_EQ(m.tooltip_at(m.exp_x + 3, m.top_bar_y + 3),
            "Your accumulated experience towards your next level.");
}

TEST_F(models, VitalsResetAndTheHealthGauge) {
  vesk_vitals_model m;
  m.update_vitals("1 2 3 4 5 6");
  m.update_enemy("5 rat", vesk_vitals_options());
  // reset() returns hit points to -1 of 1 and the enemy to -1 and "(no enemy)", whatever the tags
  // set before.
  m.reset();
  EXPECT_EQ(m.hp, -1);
  EXPECT_EQ(m.hp_max, 1);
  EXPECT_EQ(m.enemy_percent, -1);
  EXPECT_EQ(m.enemy_name, "(no enemy)");
  // Mode 1 draws one group row named "Health": vertical bars from the left.
  m.display_mode = 1;
  m.group_style = 1;
  m.update_vitals("10 10 10 10 10 10");
  vesk_bitmap b(200, 40);
  m.draw(b, 200, 40, &blank, nullptr);
  // At 5,4 this finds group_hp_colors, the same pixel GroupDrawing checks for a style 1 member
  // row.
  EXPECT_COLOR(b, 5, 4, group_hp_colors.fill);
}

// ---- group display ---------------------------------------------------------------------

TEST(GroupLines, ParseNumbersMarkerAndName) {
  // The failures below are looked for in the captured log text, with the debug level set to 2
  // first.
  test_support::log_capture log;
  vesk_debug_level = 2;
  struct {
    const char* line;
    bool parsed;
    int kind;
    const char* name;
    int bad_offset;  // -1: nothing logged
  } cases[] = {
      {"10 20 30 40 50 60 Aldric", true, 0, "Aldric", -1},
      {"10 20 30 40 50 60 .Bran.", true, 1, "Bran", -1},
      {"1 2 3 4 5 6 -Cara\r", true, 2, "Cara", -1},
      {"1 2 3 4 5 6 -Cara-\nnext", true, 2, "Cara", -1},
      {"1 2 3 4 5 6 Dane\r", true, 0, "Dane\r", -1},
      {"1 2 3 4 5 6 two words\nnext", true, 0, "two words", -1},
      {"1 2 3 4 5 6", true, 0, "", -1},
      {"1 2 3 4 5", false, 0, "", 5},
      {"1 2 3 4 5\n6 7 8 9 10 11 B", false, 0, "", 5},  // never from the next line
      {"x 2 3 4 5 6 A", false, 0, "", 0},
      {"1 2 3 -x 5 6 A", false, 0, "", 3},
      {"", false, 0, "", -1},
  };
  // Only the log text a case adds is compared, so earlier messages don't count against it.
  for (const auto& c : cases) {
    const size_t before = log.text().size();
    vesk_group_member m;
    EXPECT_EQ(vesk_group_model::parse_update_line(c.line, &m), c.parsed) << c.line;
    const std::string added = log.text().substr(before);
    if (c.parsed) {
      // A leading '.' gives kind 1 and '-' kind 2; for such names a trailing marker or a carriage
      // return is dropped, while an unmarked name keeps its '\r'. Every name ends at the newline,
      // and a missing name is allowed and empty.
      EXPECT_EQ(m.kind, c.kind) << c.line;
      EXPECT_EQ(m.name, c.name) << c.line;
    }
    // The logged offset counts fields, not characters: '1 2 3 -x 5 6 A' logs 3 for its fourth
    // value, and five numbers log 5, the sixth missing before the newline; an empty line fails
    // without a message.
    if (c.bad_offset >= 0)
      EXPECT_NE(added.find("vesk_group_display::parse_update_line() - bad value at offset " +
                           std::to_string(c.bad_offset) + ".\n"),
                std::string::npos)
          << c.line << ": " << added;
    else
      EXPECT_EQ(added, "") << c.line;
  }
  vesk_group_member m;
  // A negative number is a valid field and is kept as read.
  ASSERT_TRUE(vesk_group_model::parse_update_line("1 -2 3 4 5 6", &m));
  EXPECT_EQ(m.hp, 1);
  EXPECT_EQ(m.hp_max, -2);
  EXPECT_EQ(m.move_max, 6);
  EXPECT_FALSE(vesk_group_model::parse_update_line(nullptr, &m));
}

TEST(GroupList, MembersUntilTheFirstBadLineAndTheHeightTheyNeed) {
  vesk_group_model g;
  EXPECT_EQ(g.get_needed_height(), 1);
  struct {
    const char* data;
    size_t members;
    int height;
  } cases[] = {
      {"10 20 30 40 50 60 Aldric\n5 10 5 10 5 10 Bran\n", 2, 2 + 2 * 24 + 1},
      {"1 1 1 1 1 1 A\n1 1 1 1 1 1 .B\n", 2, 2 + 24 + 13 + 1 + 6},
      {"1 1 1 1 1 1 A\n1 1 1 1 1\n1 1 1 1 1 1 C\n", 1, 1 + 24 + 1},
      {"1 1 1 1 1 1 A\n\n1 1 1 1 1 1 C\n", 1, 1 + 24 + 1},
      {"bad\n1 1 1 1 1 1 A\n", 0, 1},
      {"", 0, 1},
  };
  // Each parse replaces the list and returns true only when it read at least one member; a blank
  // or bad line ends the list, so later lines are dropped and a bad first line leaves none. One
  // plain member needs 1 + 24 + 1 = 26 rows, two need 2 + 48 + 1 = 51, and a member marked '.'
  // takes less, so the second case needs 46.
  for (const auto& c : cases) {
    EXPECT_EQ(g.parse_update(c.data), c.members > 0) << c.data;
    EXPECT_EQ(g.members.size(), c.members) << c.data;
    EXPECT_EQ(g.get_needed_height(), c.height) << c.data;
  }
  vesk_glyph_set font;
  make_glyphs(font, false);
  g.update_row_heights(&font);
  // Both heights follow from the glyph height of 10: 8 for a compact row, 14 for a full one.
  EXPECT_EQ(g.compact_row_height, 8);
  EXPECT_EQ(g.row_height, 14);
}

// Pictures of a bar in a 12 by 7 bitmap: 'F' fill, 'L' line, 'k' the dark frame, '+' grey.
std::vector<std::string> bar_picture(int v, int m, int placement, bool inverted, bool middle) {
  // Draws at 2,2 with length 8 and thickness 4 on a black picture, then turns each pixel into one
  // character by the key above, '?' for any other colour, so a whole bar compares as seven
  // strings.
  vesk_bitmap b(12, 7);
  b.Clear(vesk_color_black);
  vesk_group_model::draw_bar(b, v, m, 2, 2, 8, 4, placement, inverted, middle, group_hp_colors);
  std::vector<std::string> rows;
  for (int y = 0; y < 7; ++y) {
    std::string row;
    for (int x = 0; x < 12; ++x) {
      const vesk_color c = at(b, x, y);
      row += c == group_hp_colors.fill   ? 'F'
             : c == group_hp_colors.line ? 'L'
             : c == vesk_color{64, 64, 64} ? 'k'
             : c == vesk_color_grey128   ? '+'
             : c == vesk_color_black     ? '.'
                                         : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(GroupBars, FillFromTheSideOfTheirPlacement) {
  using rows = std::vector<std::string>;
  // Placement 1 puts the dark frame left and below and fills from the left: 5 of 10 over 8 pixels
  // is 4 columns from x 2, the line above them one column shorter.
  EXPECT_EQ(bar_picture(5, 10, 1, false, false),
            (rows{"............", ".k..........", ".kLLL.......", ".kFFFF......",
                  ".kFFFF......", ".kkkkkkkk...", "............"}));
  // Placement 2 mirrors it: frame on the right, fill ending at x 9.
  EXPECT_EQ(bar_picture(5, 10, 2, false, false),
            (rows{"............", "..........k.", ".......LLLk.", "......FFFFk.",
                  "......FFFFk.", "...kkkkkkkk.", "............"}));
  // Inverted placement 1 also fills from the right, against a frame one column further left than
  // placement 2's.
  EXPECT_EQ(bar_picture(5, 10, 1, true, false),
            (rows{"............", "............", "......LLLk..", ".....FFFFk..",
                  ".....FFFFk..", "..kkkkkkkk..", "............"}));
  // With middle set the frame turns grey on both sides and a grey line runs on row 3 from the end
  // of the fill to the far frame.
  EXPECT_EQ(bar_picture(5, 10, 1, false, true),
            (rows{"............", ".+.......+..", ".+LLL....+..", ".+FFFF++++..",
                  ".+FFF....+..", ".+.......+..", "............"}));
  // Nothing at all for 0 of 0; a value above the maximum fills the whole length.
  EXPECT_EQ(bar_picture(0, 0, 1, false, false), rows(7, "............"));
  // 50 of 10 fills all 8 columns.
  EXPECT_EQ(bar_picture(50, 10, 1, false, false)[3], ".kFFFFFFFF..");
}

TEST(GroupDrawing, SectionsRowsAndTooltips) {
  // The frame colour is read from active_button_theme, so the themes are created and the blue one
  // switched on before drawing.
  create_color_themes();
  switch_button_theme(vesk_theme_blue);
  vesk_group_model g;
  g.style = 1;
  g.placement = 1;
  g.parse_update("10 10 10 10 10 10 Aldric\n5 10 5 10 5 10 -Bran\n");
  const int height = g.get_needed_height();
  vesk_bitmap b(100, height);
  g.draw(b, 100, height, nullptr);
  const vesk_color frame = active_button_theme->colors[1];
  // The first row at y 1; the second section starts below it with a line at y 27.
  EXPECT_COLOR(b, 50, 27, frame);
  EXPECT_COLOR(b, 0, 10, frame);
  EXPECT_COLOR(b, 5, 4, group_hp_colors.fill);  // vertical bars: hit points at y 3
  // tooltip_at takes only a row: rows within a member's section name it, while the separator row
  // 27 and rows past the last member give nothing.
  EXPECT_EQ(g.tooltip_at(10), "Status for group member 'Aldric'.");
  EXPECT_EQ(g.tooltip_at(35), "Status for group member 'Bran'.");
  EXPECT_EQ(g.tooltip_at(27), "");
  EXPECT_EQ(g.tooltip_at(60), "");

  // Inside the main display the horizontal bars fill from the right.
  g.style = 2;
  g.placement = 2;
  // This parse replaces both earlier members with Cara alone, so 26 rows (1 + 24 + 1) hold the
  // whole display.
  g.parse_update("5 10 5 10 5 10 Cara\n");
  vesk_bitmap h(100, 26);
  g.draw(h, 100, 26, nullptr);
  const int length = (98 - 3) / 3 - 3;  // 28; the hit point bar from x 4
  const int bar_row = 1 + 24 - 3 * 6 / 2 + 1;  // below the bar's top line
  EXPECT_COLOR(h, 4 + length - 1, bar_row, group_hp_colors.fill);
  EXPECT_COLOR(h, 4 + 1, bar_row, vesk_color_black);
  reset_color_themes();
}

// ---- status bar ------------------------------------------------------------------------

TEST(StatusBarTags, SkystateFlagsTerrainMinuteAndClock) {
  // Failures are checked in the log text, so the debug level is raised before the cases.
  vesk_debug_level = 2;
  struct {
    const char* data;
    bool ok;
    bool outdoors, visible, cloudy;
    int minute;
    const char* clock;
    const char* logged;
  } cases[] = {
      {"110 3 720 12:00 pm", true, true, true, false, 720, "12:00 pm", ""},
      {"111 3 720 12:00 pm", true, true, true, true, 720, "12:00 pm", ""},
      {"101 3 600 10:00 am\nnext", true, true, false, true, 600, "10:00 am", ""},
      {"1x1 3 600 x", true, true, false, false, 600, "x", ""},
      {"x11 3 600 x", true, false, false, false, 600, "x", ""},
      {"110 3 1439", true, true, true, false, 1439, "", ""},
      {"110 x 720 noon", false, 0, 0, 0, 0, "", "bad value for terrain field.\n"},
      {"110", false, 0, 0, 0, 0, "", "bad value for terrain field.\n"},
      {"110 3 noon x", false, 0, 0, 0, 0, "", "bad value for current_minute.\n"},
      {"110 3 1440 x", false, 0, 0, 0, 0, "", "bad value for current_minute.\n"},
      {"110 3 -1 x", false, 0, 0, 0, 0, "", "bad value for current_minute.\n"},
      {"110 3 99999999999 x", false, 0, 0, 0, 0, "", "bad value for current_minute.\n"},
  };
  for (const auto& c : cases) {
    // A logfile of its own: the same line a third time in a row would be counted.
    test_support::log_capture log;
    vesk_status_bar_model bar;
    vesk_sky_state sky;
    const size_t before = log.text().size();
    EXPECT_EQ(bar.update_sky_display(c.data, &sky), c.ok) << c.data;
    const std::string added = log.text().substr(before);
    if (*c.logged)
      EXPECT_NE(added.find(std::string("vesk_status_bar::update_sky_display() - ") + c.logged),
                std::string::npos)
          << c.data << ": " << added;
    else
      EXPECT_EQ(added, "") << c.data;
    // A rejected tag leaves clock_color at 191 grey, while an accepted one sets 192 grey.
    if (!c.ok) {
      EXPECT_EQ(show(bar.clock_color), "191,191,191") << c.data;
      continue;
    }
    // The flags come from the leading digits of the first word: reading stops at the first
    // non-digit, so '1x1' sets only outdoors and 'x11' none, while '101' sets outdoors and cloudy.
    // Terrain must be a number, the minute must lie in 0 to 1439 (a number too large for int is
    // refused like 1440), and the clock is the rest of the line up to a newline, possibly empty.
    EXPECT_EQ(sky.outdoors, c.outdoors) << c.data;
    EXPECT_EQ(sky.sky_visible, c.visible) << c.data;
    EXPECT_EQ(sky.cloudy, c.cloudy) << c.data;
    EXPECT_EQ(sky.terrain, 3) << c.data;
    EXPECT_EQ(sky.minute, c.minute) << c.data;
    EXPECT_EQ(bar.clock_text, c.clock) << c.data;
    EXPECT_EQ(show(bar.clock_color), "192,192,192") << c.data;
  }
}

TEST(StatusBarTags, IconsAndPingAverages) {
  vesk_status_bar_model bar;
  struct {
    const char* data;
    const char* on;
  } icons[] = {{"10", "10000"}, {"", "00000"}, {"11111", "11111"},
               {"1x1", "10100"}, {"111111", "11111"}, {nullptr, "00000"}};
  // A '1' switches an icon on and any other character off; only the first five characters count,
  // and an empty or null tag turns all five off.
  for (const auto& c : icons) {
    bar.update_icons(c.data);
    std::string on;
    for (int flag : bar.icon_on) on += flag ? '1' : '0';
    EXPECT_EQ(on, c.on) << (c.data ? c.data : "null");
  }
  // The average covers the last four samples, each held to 0..99999: -20 counts as 0, giving (300
  // + 400 + 500 + 0) / 4 = 300, and 200000 counts as 99999, giving (400 + 500 + 0 + 99999) / 4 =
  // 25224 after integer division.
  const int samples[] = {100, 200, 300, 400, 500, -20, 200000, 99999, 99999, 99999};
  const int averages[] = {100, 150, 200, 250, 350, 300, 25224, 50124, 74999, 99999};
  for (int i = 0; i < 10; ++i) {
    bar.add_ping_sample(samples[i]);
    EXPECT_EQ(bar.ping_average, averages[i]) << i;
  }
  // The count stops at four, the size of that window.
  EXPECT_EQ(bar.ping_count, 4);
  bar.reset();
  EXPECT_EQ(bar.ping_count, 0);
  EXPECT_EQ(bar.clock_text, "");
}

TEST_F(models, StatusBarLayoutPushesRightWhenNarrow) {
  vesk_status_bar_model bar;
  // Items are placed from the right: lock_x 579 = 600 - 21 for the padlock size passed last, then
  // 10-pixel gaps and 48-pixel ping and clock fields down to clock_left 463; the sky fills the
  // rest, and 100 + 353 + 10 = 463 puts its start at 100.
  bar.size_changed(600, 21, &blank, 21);
  EXPECT_EQ(bar.lock_x, 579);
  EXPECT_EQ(bar.ping_right, 569);
  EXPECT_EQ(bar.ping_x, 521);
  EXPECT_EQ(bar.clock_right, 511);
  EXPECT_EQ(bar.clock_left, 463);
  EXPECT_EQ(bar.sky_width, 353);
  EXPECT_EQ(bar.text_y, 5);
  // At 200 pixels the sky keeps its floor of 21 and the fields follow it rightwards from 100 + 21
  // + 10 = 131, running past the right edge, the padlock ending at 268.
  bar.size_changed(200, 21, &blank, 21);
  EXPECT_EQ(bar.clock_left, 131);
  EXPECT_EQ(bar.clock_right, 179);
  EXPECT_EQ(bar.ping_x, 189);
  EXPECT_EQ(bar.ping_right, 237);
  EXPECT_EQ(bar.lock_x, 247);
  EXPECT_EQ(bar.lock_right, 268);
  EXPECT_EQ(bar.sky_width, 21);
}

TEST_F(models, StatusBarDrawsPingClockIconsAndPadlock) {
  vesk_status_bar_model bar;
  bar.border_edges = 0;
  bar.size_changed(600, 21, &solid, 21);
  vesk_bitmap red(21, 21), blue(17, 17);
  red.Clear(vesk_color_red);
  blue.Clear(vesk_color_blue);
  const vesk_bitmap* icons[5] = {&blue, &blue, &blue, &blue, &blue};
  vesk_bitmap b(600, 21);
  // The true argument means output is followed, so the padlock is not drawn; with no ping sample
  // nothing shows in the ping field.
  bar.draw(b, 600, 21, &solid, true, icons, &red, nullptr);
  EXPECT_COLOR(b, bar.ping_x + 2, bar.text_y + 2, vesk_color_black);  // no sample yet
  EXPECT_COLOR(b, bar.lock_x + 5, 5, vesk_color_black);               // following
  bar.add_ping_sample(42);
  bar.update_icons("01");
  vesk_sky_state sky;
  bar.update_sky_display("110 3 720 12:00", &sky);
  // Drawn again with following off, the red padlock appears. "12:00" is five characters
  // right-aligned to clock_right, covering the 30 pixels before it, so clock_right - 31 stays
  // black; icons sit 18 pixels apart from x 2, and after "01" only the second is on.
  bar.draw(b, 600, 21, &solid, false, icons, &red, nullptr);
  EXPECT_BLENDED(b, bar.ping_x + 2, bar.text_y + 2, vesk_color_green);
  EXPECT_BLENDED(b, bar.clock_right - 1, bar.text_y + 2, vesk_color_grey192);
  EXPECT_BLENDED(b, bar.clock_right - 30, bar.text_y + 2, vesk_color_grey192);
  EXPECT_COLOR(b, bar.clock_right - 31, bar.text_y + 2, vesk_color_black);
  EXPECT_BLENDED(b, bar.lock_x + 5, 5, vesk_color_red);
  EXPECT_COLOR(b, 2 + 5, 7, vesk_color_black);       // icon 1 off
  EXPECT_BLENDED(b, 2 + 18 + 5, 7, vesk_color_blue);   // icon 2 on
  bar.border_edges = 15;
  bar.draw(b, 600, 21, &solid, false, icons, &red, nullptr);
  EXPECT_COLOR(b, 300, 0, vesk_color_white);
  EXPECT_COLOR(b, 1, 10, vesk_color_grey128);
}

TEST_F(models, StatusBarMouseTooltipsAndTheClickOnThePadlock) {
  vesk_status_bar_model bar;
  bar.size_changed(600, 21, &blank, 21);
  bar.update_icons("10");
  std::string tip;
  struct {
    int x;
    bool left_down, following, follows;
    const char* tip;
  } cases[] = {
      {2, false, true, false, "You are not wielding anything."},
      {19, false, true, false, "You are not wielding anything."},
      {20, false, true, false, ""},  // icon 2 is off
      {bar.ping_x, false, true, false,
       "This is the round trip server ping time.\nValues above 500 ms indicate network lag."},
      {bar.clock_left + 1, false, true, false, "This is the in-game time of day."},
      {bar.lock_x + 3, false, false, false, "Scrolling is locked (click to unlock)."},
      {bar.lock_x + 3, false, true, false, ""},
      {bar.lock_x + 3, true, false, true, ""},
      {300, false, true, false, ""},
  };
  // mouse() returns true only for a left click on the padlock while output is not followed, and
  // tip is rewritten on each call, empty where nothing has one: icon 1 answers from x 2 to 19,
  // icon 2 is off, and the padlock has a tip only while locked.
  for (const auto& c : cases) {
    EXPECT_EQ(bar.mouse(c.x, c.left_down, c.following, &tip), c.follows) << c.x;
    EXPECT_EQ(tip, c.tip) << c.x;
  }
}

// ---- sky -------------------------------------------------------------------------------

TEST(Sky, ColourAndStarStrengthByMinute) {
  struct {
    int minute;
    bool bright;
    const char* color;
    int stars;
  } cases[] = {
      {0, true, "0,0,0", 255},       {359, false, "0,0,0", 208},   {360, true, "0,0,0", 255},
      {400, true, "45,90,136", 119}, {434, true, "83,167,251", 4}, {435, true, "85,170,255", 0},
      {720, true, "85,170,255", 0},  {720, false, "69,138,208", 0}, {1124, true, "85,170,255", 0},
      {1125, true, "85,170,255", 0}, {1199, true, "1,2,3", 252},   {1200, true, "0,0,0", 255},
      {1439, false, "0,0,0", 208},
  };
  // Night stays black with stars at 255 until 360; dawn runs to 435, when the sky reaches full
  // blue. At minute 400, 40 of those 75 minutes have passed: 85 × 40 / 75 = 45, likewise 90 and
  // 136, and the stars keep 255 × 35 / 75 = 119. Dusk runs from 1125 back to black at 1200; a
  // cloudy sky is dimmer by day and its stars weaker at night.
  for (const auto& c : cases) {
    vesk_sky_model sky;
    vesk_sky_state state;
    state.outdoors = true;
    state.sky_visible = true;
    state.cloudy = !c.bright;
    state.minute = c.minute;
    sky.update(state);
    EXPECT_EQ(show(sky.sky_color()), c.color) << c.minute << (c.bright ? " bright" : " dim");
    EXPECT_EQ(sky.star_strength(), c.stars) << c.minute;
  }
}

TEST(Sky, TooltipsByFlags) {
  struct {
    bool visible, outdoors, cloudy;
    const char* tip;
  } cases[] = {
      {false, true, false, "You can't see the sky from here."},
      {true, true, true, "It is cloudy and overcast."},
      {true, true, false, "The sky is clear."},
      {true, false, true, "You can see the overcast sky from here."},
      {true, false, false, "You can see the clear sky from here."},
  };
  for (const auto& c : cases) {
    vesk_sky_model sky;
    // The braces list outdoors, visible and cloudy, then zeros for terrain and minute, the order
    // sky_drawing uses too.
    sky.update({c.outdoors, c.visible, c.cloudy, 0, 0});
    EXPECT_EQ(std::string(sky.tooltip()), c.tip);
  }
}

class sky_drawing : public ::testing::Test {
protected:
  // Stars out of sight unless a case places one.
  void SetUp() override {
    for (auto& s : sky.stars) s.y = 0.99;
  }
  vesk_bitmap draw(bool outdoors, bool visible, bool cloudy, int minute) {
    sky.update({outdoors, visible, cloudy, 3, minute});
    vesk_bitmap b(200, 20);
    sky.draw(b, 200, 20);
    return b;
  }
  vesk_sky_model sky;
};

TEST_F(sky_drawing, NoonSunDawnGlowStarsAndAHiddenSky) {
  // The bright noon sky: the sun at 2052/1440 of the width past the day's offset, less
  // twice the width (x 85), the moon out of sight; white edges.
  vesk_bitmap noon = draw(true, true, false, 720);
  EXPECT_COLOR(noon, 150, 3, vesk_color({85, 170, 255}));
  EXPECT_COLOR(noon, 85, 10, vesk_color_white);
  EXPECT_COLOR(noon, 85, 10 - 5, vesk_color_yellow);
  EXPECT_COLOR(noon, 0, 5, vesk_color_white);
  EXPECT_COLOR(noon, 199, 5, vesk_color_white);
  vesk_bitmap overcast = draw(true, true, true, 720);
  EXPECT_COLOR(overcast, 150, 3, vesk_color({69, 138, 208}));
  // Overcast, the sun's centre is 224 grey instead of white.
  EXPECT_COLOR(overcast, 85, 10, vesk_color({224, 224, 224}));

  // At minute 405 the glow is at its strongest at the left edge.
  vesk_bitmap dawn = draw(true, true, false, 405);
  EXPECT_GT(at(dawn, 1, 5).red, 200);
  // By x 35, ten pixels past an eighth of the width, the glow is gone and the sky has the plain
  // colour of minute 405, 45 of 75 dawn minutes in: 85 × 45 / 75 = 51, then 102 and 153.
  EXPECT_COLOR(dawn, 200 / 8 + 10, 5, vesk_color({51, 102, 153}));
  // Dusk glows at the right.
  vesk_bitmap dusk = draw(true, true, false, 1150);
  EXPECT_GT(at(dusk, 198, 5).red, at(dusk, 150, 5).red);

  // A star at midnight: full strength when bright, half when dim.
  sky.stars[0] = {0.25, 0.25, 200, 210, 250};
  vesk_bitmap night = draw(true, true, false, 0);
  EXPECT_COLOR(night, 100, 10, vesk_color({200, 210, 250}));
  vesk_bitmap dim_night = draw(false, true, false, 0);
  // Dim here comes from outdoors being false: the star's channels are halved to 100, 105, 125.
  EXPECT_COLOR(dim_night, 100, 10, vesk_color({100, 105, 125}));
  // By noon the sky has turned it out of sight (and the day hides stars anyway).
  EXPECT_COLOR(noon, 100, 10, vesk_color({85, 170, 255}));

  vesk_bitmap hidden = draw(true, false, false, 720);
  // With the sky hidden the edges turn 160 grey and the inside stays black, even at noon.
  EXPECT_COLOR(hidden, 0, 5, vesk_color({160, 160, 160}));
  EXPECT_COLOR(hidden, 199, 5, vesk_color({160, 160, 160}));
  EXPECT_COLOR(hidden, 100, 10, vesk_color_black);
}

TEST(Sky, StarsAreBluishOrReddishWhite) {
  vesk_sky_model sky;
  // Stars come from the model's own construction; each lies within the width's 0..1, and its
  // colour runs steadily from red to blue through green, the stronger end at least 192.
  for (const auto& s : sky.stars) {
    EXPECT_GE(s.x, 0.0);
    EXPECT_LE(s.x, 1.0);
    EXPECT_GE(std::max(s.red, s.blue), 192);
    EXPECT_LE(std::max(s.red, s.blue), 255);
    EXPECT_TRUE((s.blue >= s.green && s.green >= s.red) ||
                (s.red >= s.green && s.green >= s.blue));
  }
}

}  // namespace
