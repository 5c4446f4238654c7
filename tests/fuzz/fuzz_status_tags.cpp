// Feeds arbitrary tag data to the vitals display, the group display and the status bar
// ("hp", "enemyhp", "xpp", "group", "skystate", "icons"; the selector byte picks the tag and
// the panel sizes), then lays them out and draws them: no read past the data, the values
// stay within what the drawing handles, and every paint ends.
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/group_model.h"
#include "display/status_bar_model.h"
#include "display/vitals_model.h"
#include "tests/fuzz/fuzz_pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input input;
  if (!split_fuzz_input(data, size, input)) return 0;
  // Tags arrive as terminated texts; an exact-size copy catches reads past the end.
  char* text = static_cast<char*>(malloc(input.size + 1));
  memcpy(text, input.stream, input.size);
  text[input.size] = '\0';

  static vesk_vitals_model vitals;
  static vesk_group_model group;
  static vesk_status_bar_model bar;
  static vesk_sky_model sky;
  vesk_vitals_options options;
  options.hpbar_enable = input.selector & 8;
  options.enemy_hpbar_enable = input.selector & 16;
  options.exp_display = input.selector & 32;
  vitals.show_hp = options.hpbar_enable;
  vitals.show_enemy = options.enemy_hpbar_enable;
  vitals.show_exp = options.exp_display;
  switch (input.selector % 6) {
    case 0: vitals.update_vitals(text); break;
    case 1: vitals.update_enemy(text, options); break;
    case 2: vitals.update_exp_values(text, options); break;
    case 3: {
      group.parse_update(text);
      size_t lines = 1;
      for (const char* p = text; *p; ++p) lines += *p == '\n';
      if (group.members.size() > lines) abort();
      for (const vesk_group_member& m : group.members)
        if (m.name.size() > vesk_group_model::max_name_length) abort();
      break;
    }
    case 4: {
      vesk_sky_state state;
      if (bar.update_sky_display(text, &state)) {
        if (state.minute < 0 || state.minute >= vesk_sky_model::minutes_per_day) abort();
        sky.update(state);
      }
      break;
    }
    default: bar.update_icons(text); break;
  }
  for (int i = 1; i < vesk_vitals_model::exp_slots; ++i)
    if (vitals.exp_values[i] > vitals.exp_values[i - 1]) abort();

  const int width = 40 + (input.selector >> 6) * 100;
  vesk_bitmap picture(width, 42);
  vitals.size_changed(width, 42, nullptr);
  vitals.draw(picture, width, 42, nullptr, nullptr);
  for (int v : {vitals.hp, vitals.mana, vitals.move})
    if (vitals.fill_length(v, vitals.hp_max) < 0 ||
        vitals.fill_length(v, vitals.hp_max) > vitals.bar_length)
      abort();
  group.style = 1 + (input.selector & 1);
  group.placement = 1 + (input.selector >> 1 & 1);
  group.inverted = input.selector & 4;
  vesk_bitmap rows(width, 200);
  group.draw(rows, width, 200, nullptr);
  group.tooltip_at(int(input.selector));
  bar.size_changed(width, 21, nullptr, 21);
  bar.draw(picture, width, 21, nullptr, input.selector & 1, nullptr, nullptr, nullptr);
  vesk_bitmap sky_picture(width, 19);
  sky.draw(sky_picture, width, 19);
  free(text);
  return 0;
}
