/*
 * Reads each display option of the current character through the OConfig getters and appends one
 * character per option to a fixed string, then the font colour setting, the voting-reminder flag
 * and three theme numbers. The digits follow the order of the array, so that order is the field
 * order the server reads.
 */
#include "client/client_status.h"

#include <cstdio>

#include "client/config.h"

namespace {

char on_off(int value) { return value ? '1' : '0'; }
// Only 1 and 2 keep their own digit; 0 and any out-of-range value come out as '0', so each field
// stays one character.
char one_or_two(int value) { return (value == 1 || value == 2) ? char('0' + value) : '0'; }

}  // namespace

void build_client_status_line(vesk_fixed_string& out, int voting_reminders) {
  out.clear();
  out.append("qvlstatus ");
  const char digits[] = {
      on_off(OConfig::get_system_audio()),
      on_off(OConfig::get_cmd_separator()),
      on_off(OConfig::get_direction_button_enable()),
      on_off(OConfig::get_hint_button_enable()),
      on_off(OConfig::get_fkey_button_display()),
      on_off(OConfig::get_status_bar()),
      on_off(OConfig::get_sky_bar()),
      on_off(OConfig::get_exp_display()),
      on_off(OConfig::get_hpbar_enable()),
      on_off(OConfig::get_enemy_hpbar_enable()),
      on_off(OConfig::get_popup_display()),
      one_or_two(OConfig::get_group_status_display()),
      one_or_two(OConfig::get_current_layout()),
      on_off(OConfig::get_automap_display()),
      on_off(OConfig::get_automap_docked()),
      on_off(OConfig::get_channel_window_enable()),
      on_off(OConfig::get_channel_window_dupe()),
      on_off(OConfig::get_colorflash_enable()),
  };
  for (char digit : digits) out.append(digit);
  int colours = OConfig::get_font_colors_setting();
  // Colour settings 0 to 3 give their digit and anything else gives '9'; a setting of 5, for
  // example, is sent as '9'.
  out.append(colours >= 0 && colours <= 3 ? char('0' + colours) : '9');
  out.append(on_off(voting_reminders));
  char themes[48];
  // Each number is a space followed by a two-place field, so themes 3, 12 and 0 give "  3 12  0";
  // a wider number widens its field.
  snprintf(themes, sizeof themes, " %2d %2d %2d", OConfig::get_current_theme(),
           OConfig::get_current_background_theme(), OConfig::get_theme_bg_setting());
  out.append(themes);
}
