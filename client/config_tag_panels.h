// config_tag_panels: what the server's "config" tag does on the screen, for the main
// window: the automap switched on or off as its menu item does, and the border flashes of
// the panels the tag names. The window builds it with its panels and registers the tag
// with the session's router for it, so the tag's host is not the window itself.
// Layer: client (toolkit). GUI thread only.
#pragma once

#include "client/config_tag.h"

class vesk_mw;

class config_tag_panels : public config_tag_host {
public:
  // The window must outlive it; its panels must exist whenever a tag arrives.
  explicit config_tag_panels(vesk_mw& window) : window(window) {}

  void set_automap_display(int on) override;
  void flash_automap() override;
  void flash_hint_buttons() override;
  void flash_status_display() override;
  void flash_popup_buttons() override;
  void flash_main_display() override;
  void flash_input_window() override;

private:
  vesk_mw& window;
};
