/*
 * Holds the vitals panel's state and turns it into pixels without the toolkit. The update_*
 * methods parse the words of a server tag into the public fields and return a vesk_vitals_update
 * telling the owner whether to repaint, show or hide. size_changed derives bar_length, the bar and
 * label positions and label_set from the panel size and font, and draw and tooltip_at only read
 * those fields, so a layout of zero length is drawn until size_changed has run. add_tags wires the
 * tag handlers to the router, reading the options afresh on each tag.
 */
#include "display/vitals_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "display/color_themes.h"
#include "display/glyph_set.h"
#include "display/group_model.h"
#include "display/tag_router.h"
#include "foundation/text.h"

const vesk_vitals_bar_colors vitals_hp_colors{{128, 0, 0}, {255, 32, 32}};
const vesk_vitals_bar_colors vitals_mana_colors{{0, 64, 160}, {64, 96, 255}};
const vesk_vitals_bar_colors vitals_move_colors{{160, 160, 0}, {255, 255, 64}};
const vesk_vitals_bar_colors vitals_enemy_colors{{128, 64, 32}, {255, 128, 64}};

vesk_vitals_bar_colors vitals_exp_colors(int layer) {
  const int s = std::min(48 + 32 * layer, 192);
  const int t = std::min(s + 96, 255);
  return {{s, 0, s}, {t, 0, t}};
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// An all-blank text yields a pointer to its terminator, which callers treat as an empty tag.
const char* first_word(const char* text) {
  while (*text && is_blank(*text)) ++text;
  return text;
}

// A word that is not a number (or does not fit an int) reads 0.
int read_number(const char* word) {
  int value = 0;
  return text_to_int(word, &value) ? value : 0;
}

// value * length / divisor in 64 bits, limited to 0..length.
int scaled(int64_t value, int length, int64_t divisor) {
  // The 64-bit product keeps a large value times the length from overflowing, and a divisor of 0
  // or less counts as 1. Example: value 50, length 100, divisor 200 gives 25; value 5 with divisor
  // 0 gives 500, clamped to 100; value -1 gives 0.
  const int64_t f = value * length / std::max<int64_t>(divisor, 1);
  return int(std::min<int64_t>(std::max<int64_t>(f, 0), length));
}

}  // namespace

// ---- values ----------------------------------------------------------------------------

void vesk_vitals_model::reset() {
  // A value of -1 out of 1 scales to a fill of 0, so the bars start empty.
  hp = mana = move = -1;
  hp_max = mana_max = move_max = 1;
  enemy_percent = -1;
  enemy_name = "(no enemy)";
  std::fill(exp_values, exp_values + exp_slots, 0);
}

vesk_vitals_update vesk_vitals_model::update_vitals(const char* data) {
  vesk_vitals_update result;
  if (!data) return result;
  // The tag's words come in this order, for example "100 120 50 60 80 90" sets hp 100 of 120, mana
  // 50 of 60 and move 80 of 90.
  int* const fields[6] = {&hp, &hp_max, &mana, &mana_max, &move, &move_max};
  bool changed = false;
  const char* word = first_word(data);
  for (int i = 0; i < 6; ++i) {
    // Values read so far stay stored; a short tag shows with the next paint.
    if (!word || !*word) return result;
    const int value = read_number(word);
    if (*fields[i] != value) changed = true;
    *fields[i] = value;
    word = next_arg(word);
  }
  // Reached only when all six words were present, so a short tag stores its values but asks for no
  // repaint.
  result.repaint = changed;
  return result;
}

vesk_vitals_update vesk_vitals_model::update_enemy(const char* data,
                                                   const vesk_vitals_options& options) {
  vesk_vitals_update result;
  if (!data) return result;
  const char* word = first_word(data);
  // An empty text clears the enemy; with the enemy bar enabled the panel repaints to show "(no
  // enemy)", otherwise show_enemy is dropped without a repaint or a visibility change.
  if (!*word) {
    enemy_percent = -1;
    enemy_name = "(no enemy)";
    if (options.enemy_hpbar_enable) result.repaint = true;
    else show_enemy = 0;
    return result;
  }
  // With an unchanged name, the repaint depends only on whether the percent moved.
  const int old_percent = enemy_percent;
  enemy_percent = read_number(word);
  const char* name = next_arg(word);
  // A percent without a name stays stored, but the panel is neither repainted nor shown.
  if (!name) return result;
  const std::string new_name(name, std::min<size_t>(strlen(name), max_name_length));
  if (new_name != enemy_name) {
    enemy_name = new_name;
    result.repaint = true;
  } else {
    result.repaint = enemy_percent != old_percent;
  }
  // Every named enemy update sets visibility, even one that changed nothing: shown if any of the
  // three options is on, hidden otherwise.
  const bool any = options.enemy_hpbar_enable || options.hpbar_enable || options.exp_display;
  result.shown = any ? vesk_vitals_update::visibility::show : vesk_vitals_update::visibility::hide;
  return result;
}

vesk_vitals_update vesk_vitals_model::update_exp_values(const char* data,
                                                        const vesk_vitals_options& options) {
  vesk_vitals_update result;
  if (!data) return result;
  bool changed = false;
  const char* word = first_word(data);
  // Missing words read as 0, so a tag with fewer than eight values clears the remaining slots;
  // "300 700" stores 300 and 700 and zeros.
  for (int i = 0; i < exp_slots; ++i) {
    const bool present = word && *word;
    const int value = present ? read_number(word) : 0;
    if (value != exp_values[i]) changed = true;
    exp_values[i] = value;
    if (present) word = next_arg(word);
  }
  // Changes are detected before sorting, against the sorted stored values, so the same values sent
  // in another order count as changed: stored 700, 300 and a tag "300 700" repaints.
  sort_exp_values();
  result.repaint = changed && options.exp_display;
  return result;
}

void vesk_vitals_model::sort_exp_values() {
  for (int i = 0; i < exp_slots; ++i)
    for (int j = i + 1; j < exp_slots; ++j)
      if (exp_values[j] > exp_values[i]) std::swap(exp_values[i], exp_values[j]);
}

int vesk_vitals_model::fill_length(int v, int m) const { return scaled(v, bar_length, m); }

// ---- layout ----------------------------------------------------------------------------

void vesk_vitals_model::size_changed(int width, int height, const vesk_glyph_set* font) {
  // Only mode 0 has a layout; modes 1 and 2 draw the single gauge over the whole panel.
  if (display_mode != 0) return;
  int th = 0;
  // measure keeps the height of the last text measured in th, which sets the label rows below;
  // with no font both stay 0.
  auto measure = [&](const char* text) {
    int w = 0, h = 0;
    if (font) font->get_text_extent(text, &w, &h);
    th = h;
    return w;
  };
  // Three columns when the enemy is shown or experience is not; four when hit points and
  // experience are shown without an enemy; experience alone otherwise.
  const bool three = show_enemy || (!show_hp && !show_exp) || (show_hp && !show_exp);
  const bool four = !three && show_hp;
  if (!three && !four) {
    // Experience alone.
    exp_x = 10;
    bar_length = 2 * width / 3;
    measure(" exp: FULL ");
  } else {
    static const char* const labels[3][4] = {
        {" hp:0000/0000   ", " mana:0000/0000   ", " move:0000/0000   ", " exp: FULL "},
        {" hp:0000/0000 ", " mn:0000/0000 ", " mv:0000/0000 ", " xp: FULL"},
        {" hp:0000  ", " mn:0000  ", " mv:0000  ", " xp: FULL"},
    };
    const int columns = three ? 3 : 4;
    const int limit = three ? width / 7 : width / 10;
    int found = -1, length = 0, widths[4] = {};
    // Label sets are tried widest first, taking the first that leaves each bar longer than the
    // limit. Example: width 700, three columns, labels summing to 300 give (700 - 300 - 20) / 3 =
    // 126, above 100, so set 0.
    for (int set = 0; set < 3 && found < 0; ++set) {
      int sum = 0;
      for (int c = 0; c < columns; ++c) sum += widths[c] = measure(labels[set][c]);
      length = (width - sum - 20) / columns;
      if (length > limit) found = set;
    }
    hp_x = 10;
    if (found >= 0) {
      label_set = found;
      bar_length = length;
      // Each bar is followed by its own label, so the next bar starts after the bar's length and
      // that label's width.
      mana_x = hp_x + length + widths[0];
      move_x = mana_x + length + widths[1];
      // In three columns experience shares the move column, drawn in the top row.
      exp_x = four ? move_x + length + widths[2] : move_x;
    } else {
      // label_set 3 draws no labels; bars sit 10 pixels apart with a length of at least 15. Width
      // 200 in three columns gives 50, mana at 70 and move at 130.
      label_set = 3;
      bar_length = std::max((width - 50) / columns, 15);
      mana_x = bar_length + 20;
      move_x = 2 * bar_length + 30;
      exp_x = four ? 3 * bar_length + 40 : move_x;
    }
  }
  // Two rows, each half the height with a bar a quarter high in its middle: height 40 gives bars
  // 10 high at y 5 and 25.
  if (show_enemy && show_hp) {
    bar_height = height / 4;
    top_bar_y = height / 8;
    bar_y = height / 8 + height / 2;
    top_label_y = (height / 2 - th) / 2;
    label_y = height / 2 + (height / 2 - th) / 2;
  } else {
    bar_height = height / 2;
    bar_y = top_bar_y = height / 4;
    label_y = top_label_y = (height - th) / 2;
  }
}

// ---- drawing ---------------------------------------------------------------------------

void vesk_vitals_model::draw_vital_bar(vesk_bitmap& target, int x, int y, int length, int height,
                                       int fill, const vesk_vitals_bar_colors& colors) {
  // The sides stand at x and x + length + 1, so the fill spans x + 1 to x + fill inside them; a
  // fill of 0 leaves only the frame and its middle line.
  target.DrawLine(x, y, x, y + height + 1, vesk_color_white);
  target.DrawLine(x + length + 1, y, x + length + 1, y + height + 1, vesk_color_white);
  target.DrawLine(x, y + height / 2 + 1, x + length, y + height / 2 + 1, vesk_color_white);
  if (fill <= 0) return;
  target.DrawFilledRectangle(x + 1, y + 1, x + fill, y + height, colors.fill);
  target.DrawLine(x + 1, y + 1, x + fill, y + 1, colors.line);
  target.DrawLine(x + 1, y + height, x + fill, y + height, colors.line);
  // A partial fill ends with black pixels on its top and bottom rows, marking where it stops.
  if (fill != length) {
    target.SetPixel(x + fill, y + 1, vesk_color_black);
    target.SetPixel(x + fill, y + height, vesk_color_black);
  }
}

void vesk_vitals_model::draw_ticks(vesk_bitmap& target, int x, int value, int maximum,
                                   const vesk_vitals_bar_colors& colors) const {
  if (maximum <= 100) return;
  // Marks closer than 2 pixels would smear the bar, and a huge maximum would take
  // forever: then there are none.
  if (int64_t(bar_length) * 100 < 2 * int64_t(maximum)) return;
  const int middle = bar_y + bar_height / 2;
  // Ticks fall every 100 of the maximum. Bar length 200 and maximum 500 give ticks at x + 40, 80,
  // 120 and 160; those the value has reached get coloured dots above and below the bar, the rest a
  // short white mark at its middle.
  for (int64_t k = 100; k < maximum; k += 100) {
    const int tx = x + int(int64_t(bar_length) * k / maximum);
    if (value >= k) {
      target.SetPixel(tx, bar_y - 1, colors.line);
      target.SetPixel(tx, bar_y + bar_height + 1, colors.fill);
    } else {
      target.DrawLine(tx, middle - 1, tx, middle + 1, vesk_color_white);
    }
  }
}

void vesk_vitals_model::draw(vesk_bitmap& target, int width, int height,
                             const vesk_glyph_set* font, const vesk_color* border_color) const {
  target.Clear(vesk_color_black);
  if (display_mode == 1 || display_mode == 2) {
    vesk_group_member health;
    health.hp = hp;
    health.hp_max = hp_max;
    health.mana = mana;
    health.mana_max = mana_max;
    health.move = move;
    health.move_max = move_max;
    health.name = "Health";
    // Inset by one pixel, leaving room for the frame lines drawn next.
    vesk_group_model::draw_member(health, target, 1, 1, width - 2, height - 2, display_mode,
                                  group_style, group_inverted, font);
    draw_frame_lines(target,
                     active_button_theme ? active_button_theme->colors[1] : vesk_color_grey128,
                     width, height);
    return;
  }
  if (border_edges)
    draw_border_edges(target, width, height, border_color ? border_edges | 1 : border_edges,
                      border_color);

  const int xs[3] = {hp_x, mana_x, move_x};
  if (font && label_set <= 2) {
    char text[80];
    if (show_hp) {
      static const char* const formats[3][3] = {
          {" hp:%4d/%d", " mana:%4d/%d", " move:%4d/%d"},
          {" hp:%4d/%d", " mn:%4d/%d", " mv:%4d/%d"},
          {" hp:%4d", " mn:%4d", " mv:%4d"},
      };
      const int values[3][2] = {{hp, hp_max}, {mana, mana_max}, {move, move_max}};
      for (int i = 0; i < 3; ++i) {
        // The third format set prints only the value; the maximum passed after it is ignored.
        snprintf(text, sizeof text, formats[label_set][i], values[i][0], values[i][1]);
        target.DrawTextTransparent(*font, text, xs[i] + bar_length + 1, label_y,
                                   vesk_color_white);
      }
    }
    if (show_exp) {
      // Experience counts in tenths of a percent: 455 prints 45%, anything from 1000 prints FULL,
      // and negatives print 0%.
      const int percent = std::max(exp_values[0] / 10, 0);
      const char* word = label_set == 0 ? "exp" : "xp";
      if (percent <= 99) snprintf(text, sizeof text, " %s: %d%%", word, percent);
      else snprintf(text, sizeof text, " %s: FULL", word);
      target.DrawTextTransparent(*font, text, exp_x + bar_length + 1,
                                 show_enemy ? top_label_y : label_y, vesk_color_white);
    }
  }
  if (font && show_enemy) {
    target.DrawTextTransparent(*font, (" " + enemy_name).c_str(), hp_x + bar_length + 1,
                               top_label_y, vesk_color_white);
  }

  if (show_hp) {
    const int values[3][2] = {{hp, hp_max}, {mana, mana_max}, {move, move_max}};
    const vesk_vitals_bar_colors* colors[3] = {&vitals_hp_colors, &vitals_mana_colors,
                                               &vitals_move_colors};
    for (int i = 0; i < 3; ++i)
      draw_vital_bar(target, xs[i] - 1, bar_y - 1, bar_length, bar_height,
                     fill_length(values[i][0], values[i][1]), *colors[i]);
    for (int i = 0; i < 3; ++i) draw_ticks(target, xs[i], values[i][0], values[i][1], *colors[i]);
  }
  if (show_enemy) {
    draw_vital_bar(target, hp_x - 1, top_bar_y - 1, bar_length, bar_height,
                   scaled(enemy_percent, bar_length, 100), vitals_enemy_colors);
  }
  if (show_exp) {
    // The empty frame comes first, then each layer from the largest down overdraws the left part:
    // bar 200 with values 700 and 300 fills 140 pixels in layer 0 colours, then 60 in layer 1.
    draw_vital_bar(target, exp_x - 1, top_bar_y - 1, bar_length, bar_height, 0,
                   vitals_exp_colors(0));
    // Values are sorted largest first, so the first zero ends the layers.
    for (int i = 0; i < exp_slots && exp_values[i] != 0; ++i) {
      const int f = int(std::min<int64_t>(int64_t(exp_values[i]) * bar_length / 1000, bar_length));
      if (f <= 0) continue;
      const vesk_vitals_bar_colors layer = vitals_exp_colors(i);
      const int bottom = top_bar_y + bar_height - 1;
      target.DrawFilledRectangle(exp_x, top_bar_y, exp_x + f - 1, bottom, layer.fill);
      target.DrawLine(exp_x, top_bar_y, exp_x + f - 1, top_bar_y, layer.line);
      target.DrawLine(exp_x, bottom, exp_x + f - 1, bottom, layer.line);
    }
  }
}

// ---- tooltips --------------------------------------------------------------------------

std::string vesk_vitals_model::tooltip_at(int x, int y) const {
  auto over = [&](int bx, int by) {
    // Bounds are inclusive, covering the bar's length and height from its position.
    return x >= bx && x <= bx + bar_length && y >= by && y <= by + bar_height;
  };
  if (show_hp) {
    if (over(hp_x, bar_y)) return "Your current health.";
    if (over(mana_x, bar_y)) return "Your current mana.";
    if (over(move_x, bar_y)) return "Your current movement.";
  }
  // The enemy and experience bars share the top row; the enemy bar takes the point first where
  // they overlap.
  if (show_enemy && over(hp_x, top_bar_y)) return "Your current enemy's health.";
  if (show_exp && over(exp_x, top_bar_y))
    return "Your accumulated experience towards your next level.";
  return std::string();
}

void vesk_vitals_model::add_tags(tag_router& tags, std::function<vesk_vitals_options()> options,
                                 std::function<void(const vesk_vitals_update&)> apply) {
  // options is called at each tag, so changed options take effect without adding the tags again.
  tags.add("hp", [this, apply](const char* data, int) { apply(update_vitals(data)); });
  tags.add("enemyhp", [this, options, apply](const char* data, int) {
    apply(update_enemy(data, options()));
  });
  tags.add("xpp", [this, options, apply](const char* data, int) {
    apply(update_exp_values(data, options()));
  });
  // The end of a fight feeds an empty text to update_enemy, clearing the enemy as an empty
  // "enemyhp" would.
  tags.add_also("ncombat", [this, options, apply](const char*, int) {
    apply(update_enemy("", options()));
  });
}
