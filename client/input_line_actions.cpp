/*
 * Carries out the input line's actions on the main window. Each method either forwards to the
 * window, its main display, its channel window or its popup manager, or steps a layout option and
 * has the window lay itself out again. Every scroll and page method calls freeze_if_following on
 * the main display before moving it. clear_pane_selections gathers the popups' displays, the main
 * display and the channel window's current display, and clears only the selections shown on
 * screen.
 */
#include "client/input_line_actions.h"

#include "client/config.h"
#include "client/main_window.h"
#include "display/channel_window.h"
#include "display/main_display.h"
#include "display/textctrl.h"

namespace {

// Input window and channel window steps and bounds.
constexpr int input_height_step = 12;
constexpr int input_height_floor = 24;
constexpr int channel_height_step = 5;
constexpr int channel_height_low = 10;
constexpr int channel_height_high = 80;

}  // namespace

void input_line_actions::send_break() { window.commands.send_break(); }
void input_line_actions::send_suspend() { window.commands.send_suspend(); }

void input_line_actions::grow_input_window() {
  // Growing the input window has no upper bound here; only shrinking is clamped.
  OConfig::set_input_height(OConfig::get_input_height() + input_height_step);
  window.relayout();
  window.Refresh();
}

void input_line_actions::shrink_input_window() {
  int height = OConfig::get_input_height() - input_height_step;
  // The clamp comes after the step: at 30, a shrink gives 18, which is raised to 24.
  if (height < input_height_floor) height = input_height_floor;
  OConfig::set_input_height(height);
  window.relayout();
  window.Refresh();
}

void input_line_actions::grow_channel_window() {
  int height = OConfig::get_channel_window_height() + channel_height_step;
  // At 78, a grow gives 83, which is cut to 80.
  if (height > channel_height_high) height = channel_height_high;
  OConfig::set_channel_window_height(height);
  window.relayout();
}

void input_line_actions::shrink_channel_window() {
  int height = OConfig::get_channel_window_height() - channel_height_step;
  // At 12, a shrink gives 7, which is raised to 10.
  if (height < channel_height_low) height = channel_height_low;
  OConfig::set_channel_window_height(height);
  window.relayout();
}

void input_line_actions::toggle_automap() { window.toggle_automap(); }
void input_line_actions::increase_map_size() { window.increase_map_size(); }
void input_line_actions::decrease_map_size() { window.decrease_map_size(); }
void input_line_actions::increase_font_size() { window.increase_font_size(); }
void input_line_actions::decrease_font_size() { window.decrease_font_size(); }

void input_line_actions::toggle_popup_window(int n) {
  // Outside play nothing opens, yet the Ctrl handler still treats the key as handled.
  if (window.session.playing()) window.popup_manager->toggle_window(n);
}

void input_line_actions::lock_main_output() { window.main_display->freeze_output(); }

void input_line_actions::scroll_main_output_up(int lines) {
  window.main_display->freeze_if_following();
  window.main_display->scroll_up(lines);
}

void input_line_actions::scroll_main_output_down(int lines) {
  window.main_display->freeze_if_following();
  window.main_display->scroll_down(lines);
}

void input_line_actions::page_main_output_up() {
  window.main_display->freeze_if_following();
  window.main_display->half_page_up();
}

void input_line_actions::page_main_output_down() {
  window.main_display->freeze_if_following();
  window.main_display->half_page_down();
}

void input_line_actions::clear_main_output_selection() {
  window.main_display->model.textctrl.clear_selection();
}

bool input_line_actions::is_channel_following() {
  return window.channel_window->is_following();
}

void input_line_actions::set_channel_follow(bool follow) {
  window.channel_window->set_following(follow);
}

void input_line_actions::clear_channel_selection() { window.channel_window->clear_selection(); }

bool input_line_actions::clear_pane_selections() {
  // panes is a vector of its own, so appending the main and channel displays leaves the manager's
  // list untouched.
  std::vector<vesk_ansi_display*> panes = window.popup_manager->displays();
  panes.push_back(window.main_display);
  // Any null entry gathered here is skipped by the loop's first check.
  panes.push_back(window.channel_window->current_display());
  bool cleared = false;
  for (vesk_ansi_display* pane : panes) {
    // A selection the player cannot see (a hidden popup, another channel) is not the one
    // meant.
    if (!pane || !pane->textctrl->IsShownOnScreen() || !pane->textctrl->model.has_selection())
      continue;
    pane->textctrl->interaction.clear_selection();
    cleared = true;
  }
  // True when at least one visible pane had a selection. In that case the Ctrl+C handler clears it
  // and does not send a break.
  return cleared;
}
