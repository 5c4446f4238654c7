// panel_options: how option changes reach the main window's panels. It is the
// configuration's listener (client/config.h): check marks on the window's menu bar, the
// client status report marked due, the layout, themes and fonts taken again by every
// panel, the values the panels follow pushed into them, the sound output started or
// stopped. Showing and hiding the panels that also follow the playing phase is the
// window's own (it does the same for the session).
// Layer: client (toolkit). GUI thread only.
#pragma once

#include "client/config.h"

class vesk_mw;

class panel_options : public config_listener {
public:
  explicit panel_options(vesk_mw& window) : window(window) {}

  void set_menu_check(int menu_id, bool checked) override;
  void mark_client_status_due() override;
  bool playing() override;
  void relayout() override;
  void rebuild_layout() override;
  void theme_changed(bool rebuild_background) override;
  void apply_main_font() override;
  void apply_ui_font() override;
  void apply_scrollbar_option() override;
  bool start_audio() override;
  void stop_audio() override;
  void show_status_bar(bool shown) override;
  void show_sky_bar(bool shown) override;
  void set_status_display_bar(status_bar_kind bar, int on) override;
  void show_status_display(bool shown) override;
  void hide_group_display() override;
  void show_channel_window(bool shown) override;
  void set_automap_cell_size(int size) override;
  void enable_map_size_items(bool enabled) override;
  void show_automap() override;
  void options_changed() override;

private:
  vesk_mw& window;
};
