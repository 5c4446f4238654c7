// vesk_vitals_model: the vitals display without the toolkit. It holds the character's hit
// points, mana and movement, the current enemy and the experience tracks, reads them from
// the server's "hp", "enemyhp" and "xpp" tags (each says whether the panel repaints, and
// "enemyhp" whether it shows), lays the bars and labels out for a panel size, draws them
// into a bitmap and names the bar under the pointer. The panel (display/status_panels.h)
// only shows what this decides. All bar lengths and tick places are computed in 64 bits,
// so any value and maximum the server sends draw in bounded time.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "display/bitmap.h"

class tag_router;
class vesk_glyph_set;

// Bars of the vitals display: fill colour and the colour of its top and bottom rows.
struct vesk_vitals_bar_colors {
  vesk_color fill, line;
};
extern const vesk_vitals_bar_colors vitals_hp_colors, vitals_mana_colors, vitals_move_colors,
    vitals_enemy_colors;
// Layer i of the experience bar (0 the largest value).
vesk_vitals_bar_colors vitals_exp_colors(int layer);

// The three options the tags consult.
struct vesk_vitals_options {
  bool hpbar_enable = false;
  bool enemy_hpbar_enable = false;
  bool exp_display = false;
};

// What a tag asks of the panel.
struct vesk_vitals_update {
  bool repaint = false;
  enum class visibility { unchanged, show, hide } shown = visibility::unchanged;
};

class vesk_vitals_model {
public:
  static constexpr int exp_slots = 8;
  static constexpr int max_name_length = 5999;

  vesk_vitals_model() { reset(); }

  // Values -1 of 1, no enemy, no experience (the panel also hides).
  void reset();
  // The tags; a null text changes nothing.
  vesk_vitals_update update_vitals(const char* data);
  vesk_vitals_update update_enemy(const char* data, const vesk_vitals_options& options);
  vesk_vitals_update update_exp_values(const char* data, const vesk_vitals_options& options);
  // Largest first.
  void sort_exp_values();
  // The model's tags with the router: "hp", "enemyhp", "xpp", and "ncombat" (the end of a
  // fight leaves no enemy; the automap follows it too). options gives the options as they
  // stand at each tag; every update goes to apply, which shows, hides and repaints.
  void add_tags(tag_router& tags, std::function<vesk_vitals_options()> options,
                std::function<void(const vesk_vitals_update&)> apply);

  // The layout for a panel of width by height (only in display mode 0).
  void size_changed(int width, int height, const vesk_glyph_set* font);
  // The whole panel. border_color is null for the normal border colours, else the flash
  // colour (the top edge is then added).
  void draw(vesk_bitmap& target, int width, int height, const vesk_glyph_set* font,
            const vesk_color* border_color) const;
  // One bar with its frame: white sides, a white middle line, the fill.
  static void draw_vital_bar(vesk_bitmap& target, int x, int y, int length, int height, int fill,
                             const vesk_vitals_bar_colors& colors);
  // The tooltip over panel point (x, y); empty when over no bar.
  std::string tooltip_at(int x, int y) const;

  // The bar's fill for value v of maximum m, 0..bar_length.
  int fill_length(int v, int m) const;

  int display_mode = 0;  // 0 the full display; 1 or 2 the single "Health" gauge
  int border_edges = 0;  // vesk_border_* flags
  int hp = -1, hp_max = 1;
  int mana = -1, mana_max = 1;
  int move = -1, move_max = 1;
  int show_hp = 0, show_exp = 0, show_enemy = 0;
  int exp_values[exp_slots] = {};
  std::string enemy_name = "(no enemy)";
  int enemy_percent = -1;
  int label_set = 0;
  int label_y = 0;
  int hp_x = 0, mana_x = 0, move_x = 0;
  int bar_height = 0;
  int bar_length = 0;
  int bar_y = 0;
  int exp_x = 0;
  int top_bar_y = 0;
  int top_label_y = 0;
  // The "Health" gauge draws a group row: the options group_status_display and
  // group_status_inverted_bars, pushed in by the owner.
  int group_style = 0;
  bool group_inverted = false;

private:
  void draw_ticks(vesk_bitmap& target, int x, int value, int maximum,
                  const vesk_vitals_bar_colors& colors) const;
};
