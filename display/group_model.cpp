/*
 * Turns the "group" tag into member rows and draws each one as hp, mana and move bars beside the
 * member's name. Each data line holds six integers, the three values with their maxima, then an
 * optional name. A leading '-' or '.' makes the row compact, and '-' starts the second section.
 * walk_rows fixes every row's top and height for both draw and member_at, so tooltips hit the rows
 * as they are drawn.
 */
#include "display/group_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "display/color_themes.h"
#include "display/glyph_set.h"
#include "display/tag_router.h"
#include "foundation/log.h"
#include "foundation/text.h"

const vesk_group_bar_colors group_hp_colors{{160, 0, 0}, {255, 64, 128}};
const vesk_group_bar_colors group_mana_colors{{0, 64, 160}, {64, 128, 255}};
const vesk_group_bar_colors group_move_colors{{192, 192, 0}, {255, 255, 128}};

namespace {

const vesk_color bar_frame_dark{64, 64, 64};

const vesk_color& theme_frame_color() {
  return active_button_theme ? active_button_theme->colors[1] : vesk_color_grey128;
}

}  // namespace

// ---- parsing ---------------------------------------------------------------------------

bool vesk_group_model::parse_update_line(const char* text, vesk_group_member* out) {
  if (!text || !*text || *text == '\n') return false;
  // The line alone, so a short line never borrows words from the next one.
  const char* end = strchr(text, '\n');
  const std::string line = end ? std::string(text, end) : std::string(text);

  int values[6];
  const char* word = line.c_str();
  for (int i = 0; i < 6; ++i) {
    // Each later value is read from next_arg of the previous word; a null word, or one that
    // text_to_int rejects, fails the whole line.
    if (i > 0 && word) word = next_arg(word);
    if (!word || !text_to_int(word, &values[i])) {
      vesk_log_at_level(2, "vesk_group_display::parse_update_line() - bad value at offset %d.\n",
                        i);
      return false;
    }
  }
  vesk_group_member m;
  m.hp = values[0];
  m.hp_max = values[1];
  m.mana = values[2];
  m.mana_max = values[3];
  m.move = values[4];
  m.move_max = values[5];
  // The rest of the line after the sixth value is the name, with an optional leading marker: "100
  // 120 50 60 80 90 -Aria" gives hp 100 of 120, mana 50 of 60, move 80 of 90, kind 2 and the name
  // Aria.
  const char* rest = next_arg(word);
  if (rest) {
    if (*rest == '-' || *rest == '.') {
      m.kind = *rest == '-' ? 2 : 1;
      const char* name = rest + 1;
      size_t n = strcspn(name, "\r\n");
      // A marker may close the name too.
      if (n > 0 && (name[n - 1] == '-' || name[n - 1] == '.')) --n;
      m.name.assign(name, std::min<size_t>(n, max_name_length));
    } else {
      m.name.assign(rest, std::min<size_t>(strlen(rest), max_name_length));
    }
  }
  *out = m;
  return true;
}

bool vesk_group_model::parse_update(const char* data) {
  members.clear();
  const char* line = data;
  vesk_group_member m;
  // Stops at the first line that fails, keeping the members read before it.
  while (line && *line && parse_update_line(line, &m)) {
    members.push_back(m);
    line = strchr(line, '\n');
    if (line) ++line;
  }
  return !members.empty();
}

// ---- sizes -----------------------------------------------------------------------------

int vesk_group_model::get_needed_height() const {
  if (members.empty()) return 1;
  // One free pixel per row plus one, as walk_rows lays them out, and 6 more when any row is
  // compact: two full rows of 22 and a compact one of 12 need 4 + 56 + 6 = 66.
  int height = int(members.size()) + 1;
  bool compact = false;
  for (const vesk_group_member& m : members) {
    height += m.kind == 0 ? row_height : compact_row_height;
    if (m.kind != 0) compact = true;
  }
  return compact ? height + 6 : height;
}

void vesk_group_model::update_row_heights(const vesk_glyph_set* font) {
  if (!font) return;
  int width = 0, height = 0;
  // A sample line height of 14 gives compact rows 12 and full rows 22; a null font keeps the
  // current heights.
  font->get_text_extent("Abcdefg", &width, &height);
  compact_row_height = height - 2;
  row_height = 2 * height - 6;
}

// ---- drawing ---------------------------------------------------------------------------

template <typename Row, typename Separator>
void vesk_group_model::walk_rows(Row row, Separator separator) const {
  // Rows start at y 1, one free pixel apart. The first kind 2 member starts a section 3 pixels
  // lower, with a separator in between when rows come before it: a full row of 22 at y 1 puts the
  // separator at 25 and that row at 28.
  int y = 1;
  bool second_section = false;
  for (size_t i = 0; i < members.size(); ++i) {
    const vesk_group_member& m = members[i];
    if (m.kind == 2 && !second_section) {
      second_section = true;
      if (i > 0) {
        y += 1;
        separator(y);
      }
      y += 3;
    }
    const int h = m.kind == 0 ? row_height : compact_row_height;
    row(m, y, h);
    y += h + 1;
  }
}

void vesk_group_model::draw(vesk_bitmap& target, int width, int height,
                            const vesk_glyph_set* font) const {
  target.Clear(vesk_color_black);
  const vesk_color frame = theme_frame_color();
  walk_rows(
      [&](const vesk_group_member& m, int y, int h) {
        draw_member(m, target, 1, y, width - 2, h, placement, style, inverted, font);
      },
      [&](int y) { target.DrawLine(2, y, width - 3, y, frame); });
  draw_frame_lines(target, frame, width, height);
}

void vesk_group_model::draw_member(const vesk_group_member& member, vesk_bitmap& target, int x,
                                   int y, int w, int h, int placement, int style, bool inverted,
                                   const vesk_glyph_set* font) {
  const bool compact = member.kind != 0;
  // At w 200, style 1 bars are 7 * 197 / 16 - 3 = 83 long and the others 197 / 3 - 3 = 62, a third
  // each for three bars side by side.
  const int length = std::max(style == 1 ? 7 * (w - 3) / 16 - 3 : (w - 3) / 3 - 3, 1);

  if (font) {
    int tw = 0, th = 0;
    font->get_text_extent(member.name.c_str(), &tw, &th);
    int tx, ty;
    // Style 1 names, and compact names in placement 1, start right of the bars. Other compact
    // names go to the right edge when there is room there, and full names sit at the row's top.
    if (style == 1 && !(placement == 1 && compact)) {
      tx = length + 6;
      ty = y + 1 + (h - th) / 2;
    } else if (placement == 1) {
      if (compact) {
        tx = length + 6;
        ty = y + (h - th) / 2;
      } else {
        tx = 3;
        ty = y;
      }
    } else if (compact) {
      tx = std::max(length + 6, w - tw);
      ty = y + (h - th) / 2;
    } else {
      tx = w - tw;
      ty = y;
    }
    target.DrawTextTransparent(*font, member.name.c_str(), tx, std::max(ty, 1), vesk_color_white);
  }

  const int bx = x + 3;
  auto top = [](int v) { return std::max(v, 1); };
  if (compact) {
    const int b = std::max((h - 3) / 2, 1);
    draw_bar(target, member.hp, member.hp_max, bx, top(y + 1), length, b, placement, inverted,
             false, group_hp_colors);
    draw_bar(target, member.move, member.move_max, bx, top(y + 1 + b + 1), length, b, placement,
             inverted, false, group_move_colors);
  } else if (style == 1) {
    // Style 1 stacks three bars from y + 2; h 22 gives bars 6 high at y + 2, y + 9 and y + 16.
    const int b = std::max((h - 4) / 3, 1);
    draw_bar(target, member.hp, member.hp_max, bx, top(y + 2), length, b, placement, inverted,
             false, group_hp_colors);
    draw_bar(target, member.mana, member.mana_max, bx, top(y + 2 + b + 1), length, b, placement,
             inverted, false, group_mana_colors);
    draw_bar(target, member.move, member.move_max, bx, top(y + 2 + 2 * (b + 1)), length, b,
             placement, inverted, false, group_move_colors);
  } else {
    // The three bars stand side by side, length + 3 apart; h 22 gives bars 5 high at y + 15.
    const int b = std::max(h / 4, 1);
    const int by = top(y + h - 3 * b / 2);
    draw_bar(target, member.hp, member.hp_max, bx, by, length, b, placement, inverted, true,
             group_hp_colors);
    draw_bar(target, member.mana, member.mana_max, bx + length + 3, by, length, b, placement,
             inverted, true, group_mana_colors);
    draw_bar(target, member.move, member.move_max, bx + 2 * (length + 3), by, length, b,
             placement, inverted, true, group_move_colors);
  }
}

void vesk_group_model::draw_bar(vesk_bitmap& target, int v, int m, int bx, int by, int length,
                                int b, int placement, bool inverted, bool middle_line,
                                const vesk_group_bar_colors& colors) {
  if (v < 1 && m < 1) return;
  // Computed in 64 bits and clamped to 0..length, so overfull values fill the bar and negative
  // ones leave it empty; 30 of 120 over 62 columns fills 15.
  const int64_t fill = int64_t(v) * length / std::max(m, 1);
  const int f = int(std::min<int64_t>(std::max<int64_t>(fill, 0), length));
  const vesk_color frame = middle_line ? vesk_color_grey128 : bar_frame_dark;
  const int bottom = by + b - 1;
  // Drawn before the fill, so when b is at least 2 it shows only across the uncoloured columns.
  if (middle_line) target.DrawLine(bx + 1, by - 1 + b / 2, bx + length - 2, by - 1 + b / 2, frame);

  // The coloured columns from first to last (either order), and where the black marks go.
  int first, last, mark_x, lower_mark_x;
  bool coloured = true;
  // Placement 1 fills from the left and the others from the right; inverted colours the rest
  // instead. With bx 4, length 62 and f 15 this gives columns 4 to 18 with the mark at 18, or
  // columns 51 to 65 with the mark at 51.
  if (placement == 1) {
    if (!inverted) {
      first = bx;
      last = bx + f - 1;
      lower_mark_x = bx + f - 1;
    } else {
      first = bx + f - 1;
      last = bx + length - 1;
      coloured = first < last;
      lower_mark_x = bx + length - 1;
    }
    mark_x = bx + f - 1;
  } else {
    if (!inverted) {
      first = bx + length - f;
      last = bx + length - 1;
      lower_mark_x = bx + length - f;
    } else {
      first = bx;
      last = bx + length - f;
      coloured = first < last;
      lower_mark_x = bx;
    }
    mark_x = bx + length - f;
  }
  if (coloured) {
    target.DrawFilledRectangle(first, by + 1, last, by + b - 2, colors.fill);
    target.DrawLine(first, by, last, by, colors.line);
  }
  target.SetPixel(mark_x, by, vesk_color_black);
  if (middle_line) target.SetPixel(lower_mark_x, by + b - 2, vesk_color_black);

  // Bars with a middle line get frame lines on both sides; the others get one side and a bottom
  // line.
  if (placement == 1) {
    if (middle_line) {
      target.DrawLine(bx - 1, by - 1, bx - 1, bottom, frame);
      target.DrawLine(bx + length - 1, by - 1, bx + length - 1, bottom, frame);
    } else {
      if (inverted) target.DrawLine(bx + length - 1, by, bx + length - 1, bottom, frame);
      else target.DrawLine(bx - 1, by - 1, bx - 1, bottom, frame);
      target.DrawLine(bx, bottom, bx + length - 2, bottom, frame);
    }
  } else {
    if (middle_line) {
      target.DrawLine(bx, by - 1, bx, bottom, frame);
      target.DrawLine(bx + length, by - 1, bx + length, bottom, frame);
    } else if (inverted) {
      target.DrawLine(bx - 1, by, bx - 1, bottom, frame);
      target.DrawLine(bx, bottom, bx + length - 1, bottom, frame);
    } else {
      target.DrawLine(bx + length, by - 1, bx + length, bottom, frame);
      target.DrawLine(bx + 1, bottom, bx + length - 1, bottom, frame);
    }
  }
}

// ---- tooltips --------------------------------------------------------------------------

const vesk_group_member* vesk_group_model::member_at(int y) const {
  const vesk_group_member* found = nullptr;
  walk_rows(
      [&](const vesk_group_member& m, int top, int h) {
        // Each row holds y from top to top + h, its free pixel included; a y in the gap before the
        // second section finds no row.
        if (!found && y >= top && y <= top + h) found = &m;
      },
      [](int) {});
  return found;
}

std::string vesk_group_model::tooltip_at(int y) const {
  const vesk_group_member* m = member_at(y);
  if (!m) return std::string();
  return "Status for group member '" + m->name + "'.";
}

void vesk_group_model::add_tags(tag_router& tags, std::function<void(bool listed)> changed) {
  // The tag's integer argument is unused.
  tags.add("group", [this, changed](const char* data, int) { changed(parse_update(data)); });
}
