// Feeds a run of the panels' tags ("hp", "enemyhp", "xpp", "ncombat", "group", "skystate",
// "icons", "map", "walkfail") through a tag router into the models that registered for
// them, as the panels register them, and draws every panel after each tag with a font, so
// each state that a run of tags can leave is drawn: no read past the data, no draw outside
// the pictures, the values stay within what the drawing handles.
// Input: byte 0 sets the vitals options and the panels' width and looks; the rest is tag
// records (see for_each_tag_record).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "display/automap.h"
#include "display/glyph_set.h"
#include "display/group_model.h"
#include "display/status_bar_model.h"
#include "display/tag_router.h"
#include "display/vitals_model.h"
#include "foundation/log.h"
#include "foundation/logfile.h"
#include "tests/fuzz/fuzz_pieces.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

// Glyphs of three widths, so the fitting of names meets uneven text.
const vesk_glyph_set& font() {
  static vesk_glyph_set glyphs;
  static bool ready = false;
  if (!ready) {
    for (int c = 32; c <= 126; ++c) {
      auto glyph = std::make_unique<vesk_bitmap>(4 + c % 3, 10);
      glyph->Clear({255, 255, 255});
      glyphs.set_glyph(c, std::move(glyph));
    }
    ready = true;
  }
  return glyphs;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vesk_client_set_debug_logfile_name("/dev/null");
  vesk_debug_level = 2;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input input;
  if (!split_fuzz_input(data, size, input)) return 0;
  const vesk_glyph_set* glyphs = &font();

  vesk_vitals_options options;
  options.hpbar_enable = input.selector & 1;
  options.enemy_hpbar_enable = input.selector & 2;
  options.exp_display = input.selector & 4;
  const int width = 40 + (input.selector >> 6) * 120;

  tag_router tags;
  vesk_vitals_model vitals;
  vitals.show_hp = options.hpbar_enable;
  vitals.show_enemy = options.enemy_hpbar_enable;
  vitals.show_exp = options.exp_display;
  vesk_group_model group;
  group.style = 1 + (input.selector >> 3 & 1);
  group.placement = 1 + (input.selector >> 4 & 1);
  group.inverted = input.selector & 32;
  vesk_status_bar_model bar;
  vesk_sky_model sky;
  // The map is large to make and to clear: one for every input, cleared after a change.
  static vesk_automap map(5);
  static bool map_changed = true;
  if (map_changed) {
    map.phase = [] { return connection_phase::playing; };
    map.roll = [](int) { return 2; };
    map.reset();
    map_changed = false;
  }
  vitals.add_tags(tags, [&options] { return options; }, [](const vesk_vitals_update&) {});
  group.add_tags(tags, [](bool) {});
  bar.add_tags(tags, [&sky](const vesk_sky_state* state) {
    if (!state) return;
    check(state->minute >= 0 && state->minute < vesk_sky_model::minutes_per_day);
    sky.update(*state);
  });
  map.add_tags(tags, [](bool) { map_changed = true; });

  // The pictures, made once for each of the four widths (their making costs more than the
  // drawing).
  struct pictures {
    explicit pictures(int width)
        : vitals(width, 42), group(width, 200), bar(width, 21), sky(width, 19) {}
    vesk_bitmap vitals, group, bar, sky;
  };
  static std::unique_ptr<pictures> sets[4];
  std::unique_ptr<pictures>& set = sets[input.selector >> 6];
  if (!set) set = std::make_unique<pictures>(width);
  static vesk_bitmap map_picture(map.frame_size, map.frame_size);
  for_each_tag_record(input.stream, input.size, [&](const std::string& name, const char* text,
                                                    int length) {
    tags.route(name.c_str(), text, length);

    for (int i = 1; i < vesk_vitals_model::exp_slots; ++i)
      check(vitals.exp_values[i] <= vitals.exp_values[i - 1]);
    vitals.size_changed(width, 42, glyphs);
    vitals.draw(set->vitals, width, 42, glyphs, nullptr);
    for (int v : {vitals.hp, vitals.mana, vitals.move}) {
      const int fill = vitals.fill_length(v, vitals.hp_max);
      check(fill >= 0 && fill <= vitals.bar_length);
    }
    vitals.tooltip_at(width / 2, 20);
    for (const vesk_group_member& m : group.members)
      check(m.name.size() <= vesk_group_model::max_name_length);
    group.draw(set->group, width, 200, glyphs);
    group.tooltip_at(input.selector);
    bar.size_changed(width, 21, glyphs, 21);
    bar.draw(set->bar, width, 21, glyphs, true, nullptr, nullptr, nullptr);
    sky.draw(set->sky, width, 19);
    // Time passes: the map slides on, then shows itself.
    for (int i = 0; i < 50 && map.tick(); ++i) {
    }
    map.draw(map_picture, glyphs);
  });
  return 0;
}
