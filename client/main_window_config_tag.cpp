// The main window's side of the server's "config" tag: the border flashes of its panels.
#include "client/main_window.h"

#include "client/input_window.h"
#include "display/automap_window.h"
#include "display/button_bars.h"
#include "display/main_display.h"
#include "display/status_panels.h"

void vesk_mw::flash_hint_buttons() { hint_buttons->flash_all(); }
void vesk_mw::flash_status_display() { status_display->start_flash(); }
void vesk_mw::flash_main_display() { main_display->start_flash(); }
void vesk_mw::flash_input_window() { input_window->start_flash(); }
void vesk_mw::flash_automap() { automap->start_flash(); }
void vesk_mw::flash_popup_buttons() { popup_manager->flash_buttons(); }
