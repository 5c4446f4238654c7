/*
 * Passes each config_tag_host call on to the main window. The automap switch goes to the window's
 * own set_automap_display, and each flash goes to the named panel through the window's panel
 * pointers, which must be set whenever a tag arrives.
 */
#include "client/config_tag_panels.h"

#include "client/input_window.h"
#include "client/main_window.h"
#include "display/automap_window.h"
#include "display/button_bars.h"
#include "display/main_display.h"
#include "display/status_panels.h"

void config_tag_panels::set_automap_display(int on) { window.set_automap_display(on); }
void config_tag_panels::flash_automap() { window.automap->start_flash(); }
void config_tag_panels::flash_hint_buttons() { window.hint_buttons->flash_all(); }
void config_tag_panels::flash_status_display() { window.status_display->start_flash(); }
void config_tag_panels::flash_popup_buttons() { window.popup_manager->flash_buttons(); }
void config_tag_panels::flash_main_display() { window.main_display->start_flash(); }
void config_tag_panels::flash_input_window() { window.input_window->start_flash(); }
