/*
 * Carries each configuration change into the main window and its panels. Menu marks, layout and
 * visibility requests go on to the window, and themes, fonts and display options are pushed into
 * each panel that exists. Optional panels are checked for null before use: the direction pad,
 * automap, hint and key bars, status display and input window. The main display, channel window
 * and popup manager are used without a check, except in options_changed, which returns early while
 * there is no main display.
 */
#include "client/panel_options.h"

#include "client/font_bridge.h"
#include "client/main_window.h"
#include "client/menu_bar.h"
#include "display/automap_window.h"
#include "display/button_bars.h"
#include "display/channel_window.h"
#include "display/color_themes.h"
#include "display/direction_pad.h"
#include "display/glyph_font.h"
#include "display/group_display.h"
#include "display/main_display.h"
#include "display/status_panels.h"
#include "display/textctrl.h"
#include "sound/audio_output.h"

void panel_options::set_menu_check(int id, bool checked) {
  set_menu_mark(window.GetMenuBar(), id, checked);
}

void panel_options::enable_map_size_items(bool enabled) {
  ::enable_map_size_items(window.GetMenuBar(), enabled);
}

// This only sets the flag on the session; nothing is sent from here.
void panel_options::mark_client_status_due() { window.session.client_status_due = 1; }
bool panel_options::playing() { return window.session.playing(); }
void panel_options::relayout() { window.relayout(); }
void panel_options::rebuild_layout() { window.rebuild_layout(); }

// Both current themes are switched before any panel redraws, so every redraw below draws with the
// new colours. The background is rebuilt only when the caller says it changed. The status bar and
// group display are reached only when the status display exists. relayout runs before Refresh so
// that sizes are taken again before the window repaints.
void panel_options::theme_changed(bool background_changed) {
  switch_color_themes(OConfig::get_current_theme(), OConfig::get_current_background_theme());
  if (background_changed) window.rebuild_background(1);
  window.popup_manager->redraw();
  window.channel_window->redraw();
  if (window.direction_pad) window.direction_pad->redraw();
  if (window.automap) window.automap->theme_changed();
  if (window.hint_buttons) window.hint_buttons->redraw();
  if (window.fkey_bar) window.fkey_bar->redraw();
  if (window.status_display) {
    window.status_display->theme_changed();
    window.status_bar->theme_changed();
    window.group_display->repaint();
  }
  window.relayout();
  window.Refresh();
}

// main_font may be null. The panels take it as it is, but the record stores a font only when there
// is one, as the chosen font's description and its point size.
void panel_options::apply_main_font() {
  window.main_display->set_font(main_font);
  if (window.input_window) window.input_window->line_edit.font_changed();
  window.channel_window->set_font(main_font);
  if (main_font)
    OConfig::take_main_font(font_description(main_font->chosen_font()).c_str(),
                            main_font->GetPointSize());
  window.popup_manager->change_font(main_font);
  if (window.automap) window.automap->font_changed();
}

// The record keeps the button font; the channel tabs, the popup bar, the button bars, the
// status panels and the automap window's title are laid out and drawn again with it.
void panel_options::apply_ui_font() {
  // A null ui_font leaves the record's button font as it was, but the panels below are still laid
  // out and drawn again.
  if (ui_font)
    OConfig::take_button_font(font_description(ui_font->chosen_font()).c_str(),
                              ui_font->GetPointSize());
  window.channel_window->relayout();
  window.popup_manager->redraw();
  if (window.hint_buttons) window.hint_buttons->redraw();
  if (window.fkey_bar) window.fkey_bar->redraw();
  if (window.status_display) {
    window.status_display->ui_font_changed();
    window.status_bar->ui_font_changed();
    window.group_display->update_row_heights();
  }
  if (window.automap) window.automap->ui_font_changed();
}

// The display goes back to following the output and is then laid out again, so the changed
// scrollbar option takes effect.
void panel_options::apply_scrollbar_option() {
  window.main_display->follow_output();
  window.main_display->redo_layout();
}

// True when the audio output's start returned non-zero.
bool panel_options::start_audio() { return ::start_audio() != 0; }
void panel_options::stop_audio() { ::stop_audio(); }

void panel_options::show_status_bar(bool shown) { window.show_status_bar(shown); }
void panel_options::show_sky_bar(bool shown) { window.show_sky_bar(shown); }
void panel_options::set_status_display_bar(status_bar_kind bar, int on) {
  window.set_status_display_bar(bar, on);
}
void panel_options::show_status_display(bool shown) { window.show_status_display(shown); }
void panel_options::hide_group_display() { window.group_display->Hide(); }
// The flag is not used; a full layout rebuild takes the window's arrangement anew.
void panel_options::show_channel_window(bool) { window.rebuild_layout(); }
// The configured size, when a record became current.
void panel_options::set_automap_cell_size(int size) { window.set_map_cell_size(size); }
void panel_options::show_automap() { window.show_automap(); }

// Each option is read from the current record, with non-zero meaning on. The URL-linking value is
// read once and given to the main display, the channel window and the popup manager, so the three
// agree.
void panel_options::options_changed() {
  vesk_main_display* main_display = window.main_display;
  if (!main_display) return;
  window.push_status_options();
  main_display_options options;
  options.scrollbar = OConfig::get_mw_scrollbar_enable() != 0;
  options.automap_display = OConfig::get_automap_display() != 0;
  options.group_display = OConfig::get_group_status_display() != 0;
  main_display->set_options(options);
  main_display->textctrl->set_compact_mode(OConfig::get_compact_mode() != 0);
  const bool url_linking = OConfig::get_url_hotlinking() != 0;
  main_display->set_url_linking(url_linking);
  window.channel_window->set_url_linking(url_linking);
  window.popup_manager->set_url_linking(url_linking);
}
