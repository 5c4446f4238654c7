// vesk_group_model: the group display without the toolkit. It parses the server's "group"
// tag into member rows (hit points, mana and movement with their maxima, a row kind and a
// name), says how tall the rows need the panel to be, draws the rows with their three bars
// into a bitmap and finds the row under the pointer for the tooltip. The panel
// (display/group_display.h) sizes, shows and hides itself from what this says; the option
// values it follows are pushed in by the window's owner.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "display/bitmap.h"

class tag_router;
class vesk_glyph_set;

// One parsed line of a "group" tag.
struct vesk_group_member {
  int hp = 0, hp_max = 0;
  int mana = 0, mana_max = 0;
  int move = 0, move_max = 0;
  // 0 a normal row; 1 a compact row (marker "."); 2 a compact row of the second section
  // (marker "-").
  int kind = 0;
  std::string name;  // at most 5999 characters
};

// The three bars' colours: fill and top line.
struct vesk_group_bar_colors {
  vesk_color fill, line;
};
extern const vesk_group_bar_colors group_hp_colors, group_mana_colors, group_move_colors;

class vesk_group_model {
public:
  static constexpr int max_name_length = 5999;

  // One line (up to its line feed): six numbers, then an optional marker and name. False,
  // with the offending value's number logged at debug level 2, when a number fails; false
  // without a log for an absent or empty line.
  static bool parse_update_line(const char* text, vesk_group_member* out);
  // The "group" tag: the list is replaced by the members of the leading lines that parse;
  // the first line that does not ends it. True when the list is not empty.
  bool parse_update(const char* data);
  void clear() { members.clear(); }
  // The model's tag with the router, "group"; changed hears of each, with parse_update's
  // answer.
  void add_tags(tag_router& tags, std::function<void(bool listed)> changed);

  // 1 without members; else the rows, their heights and a pixel each plus one, and 6 more
  // when any compact row exists.
  int get_needed_height() const;
  // Row heights from the height of "Abcdefg" in the font (unchanged without a font).
  void update_row_heights(const vesk_glyph_set* font);

  // The whole panel of width by height.
  void draw(vesk_bitmap& target, int width, int height, const vesk_glyph_set* font) const;
  // One row at x, y of width w and height h. style is the option group_status_display
  // (1 vertical bars, else horizontal), placement 1 in the window's left column, else
  // inside the main display.
  static void draw_member(const vesk_group_member& member, vesk_bitmap& target, int x, int y,
                          int w, int h, int placement, int style, bool inverted,
                          const vesk_glyph_set* font);
  // One bar of value v and maximum m at bx, by, length length, height b.
  static void draw_bar(vesk_bitmap& target, int v, int m, int bx, int by, int length, int b,
                       int placement, bool inverted, bool middle_line,
                       const vesk_group_bar_colors& colors);

  // The member whose row lies under panel row y; null when none.
  const vesk_group_member* member_at(int y) const;
  // "Status for group member '<name>'." over a row, empty elsewhere.
  std::string tooltip_at(int y) const;

  // 1 in the window's left column, 2 inside the main display; 0 before the window placed it.
  int placement = 0;
  std::vector<vesk_group_member> members;
  int row_height = 24;
  int compact_row_height = 13;
  // Option values, pushed in by the owner: group_status_display and
  // group_status_inverted_bars.
  int style = 0;
  bool inverted = false;

private:
  // Calls row(member, top, height) for each member in the places the drawing gives them;
  // separator(y) where the second section starts below another row.
  template <typename Row, typename Separator>
  void walk_rows(Row row, Separator separator) const;
};
