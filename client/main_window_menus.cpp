// The main window's menu bar and its handlers: check and radio items call the set
// operation their table entry names; the Help texts are the command processor's; the rest
// are the window's own actions below, which call the session and the option accessors.
#include <wx/menu.h>

#include "client/exit_dialogs.h"
#include "client/main_window.h"
#include "client/menu_bar.h"
#include "client/menu_table.h"
#include "client/web_pages.h"
#include "display/automap_window.h"
#include "display/channel_window.h"
#include "display/main_display.h"
#include "foundation/log.h"

namespace {

// Automap cell sizes of the "Big Map", "Medium Map" and "Small Map" items.
constexpr int big_map_cell_size = 13;
// All three sizes are odd, and the plus or minus 2 steps below keep a size odd.
constexpr int medium_map_cell_size = 9;
constexpr int small_map_cell_size = 7;

}  // namespace

void vesk_mw::create_menu_bar() {
  SetMenuBar(build_menu_bar());
  // One handler is bound to the whole id range from connect to about, so an item whose id falls
  // outside that range is never handled here.
  Bind(wxEVT_MENU, &vesk_mw::menu_handler, this, menu_id::connect, menu_id::about);
}

void vesk_mw::menu_handler(wxCommandEvent& event) {
  const int id = event.GetId();
  // Table items with a set operation are handled generically: a check item flips its current
  // value, and a radio item sets its own value.
  const menu_item* item = find_menu_item(id);
  if (item && item->set) {
    // Any nonzero current value counts as on and becomes 0. Zero becomes 1.
    if (item->kind == menu_item_kind::check) item->set(item->get() ? 0 : 1);
    if (item->kind == menu_item_kind::radio) item->set(item->value);
    return;
  }
  // Items without a set operation fall through to their id.
  switch (id) {
    case menu_id::connect: menu_connect(); return;
    case menu_id::disconnect: exit_dialogs->menu_disconnect(); return;
    case menu_id::save_and_quit: exit_dialogs->menu_file_save_and_quit(); return;
    case menu_id::verify_program_exit: exit_dialogs->verify_program_exit(); return;
    case menu_id::clear_scrollback: clear_scrollback(); return;
    case menu_id::default_preferences: OConfig::reset_to_defaults(); return;
    case menu_id::save_logfile: menu_save_logfile(); return;
    case menu_id::default_colors: default_color_background(); return;
    case menu_id::font_colors_default:
    case menu_id::font_colors_zmud:
    case menu_id::font_colors_gmud:
    // The four colour items share one call, and each one's table value is its colour table number.
    case menu_id::font_colors_bright: choose_font_colors(item->value); return;
    case menu_id::bigger_font: increase_font_size(); return;
    case menu_id::smaller_font: decrease_font_size(); return;
    case menu_id::change_font: menu_change_font(); return;
    case menu_id::change_button_font: menu_change_button_font(); return;
    case menu_id::automap: toggle_automap(); return;
    case menu_id::docked_map: toggle_docked_map(); return;
    case menu_id::big_map: set_map_cell_size(big_map_cell_size); return;
    case menu_id::medium_map: set_map_cell_size(medium_map_cell_size); return;
    case menu_id::small_map: set_map_cell_size(small_map_cell_size); return;
    case menu_id::increase_map_size: increase_map_size(); return;
    case menu_id::decrease_map_size: decrease_map_size(); return;
    case menu_id::keyboard_shortcuts: commands.show_keyboard_shortcuts(); return;
    case menu_id::basic_commands: commands.in_game_help("help"); return;
    case menu_id::more_commands: commands.in_game_help("help me"); return;
    case menu_id::about: commands.show_about(); return;
    // Any other id in the range opens a web page when the page table knows it, and is otherwise
    // ignored.
    default:
      if (find_web_page(id)) open_web_page(id);
      return;
  }
}

// ---- File ------------------------------------------------------------------------------

void vesk_mw::menu_connect() {
  if (session.is_connected()) {
    begin_local_message();
    print_local("\nYou are already connected to the server.\n");
  } else {
    // Runs "connect" through the command processor without an echo, so it takes the same path as
    // the typed connect word.
    commands.process_command("connect", 0);
  }
  repaint_main_output();
}

void vesk_mw::clear_scrollback() {
  // Both the main pane and the channel tabs are emptied, so the message is the first thing in the
  // new scrollback.
  main_display->clear();
  channel_window->clear_channels();
  begin_local_message();
  print_local("\n");
  print_local("\n");
  print_local("Scrollback cleared.\n");
  print_local("\n");
  repaint_main_output();
}

// ---- Maps and the window sizes -------------------------------------------------------

void vesk_mw::set_automap_display(int on) {
  // The option is stored first so that show_automap and relayout place the map by the new value.
  // The menu check and map-size items are then updated to match it.
  OConfig::set_automap_display(on);
  options.set_menu_check(menu_id::automap, on != 0);
  options.enable_map_size_items(on != 0);
  show_automap();
  relayout();
}

void vesk_mw::toggle_automap() { set_automap_display(OConfig::get_automap_display() ? 0 : 1); }

void vesk_mw::toggle_docked_map() {
  // Docking a hidden map shows it first, so the toggle always has a visible result.
  if (!OConfig::get_automap_display()) set_automap_display(1);
  const int docked = OConfig::get_automap_docked() ? 0 : 1;
  OConfig::set_automap_docked(docked);
  options.set_menu_check(menu_id::docked_map, docked != 0);
  relayout();  // places the automap where the option now says
  Refresh();
}

void vesk_mw::set_map_cell_size(int size) {
  if (automap) {
    automap->set_cell_size(size);
    // The stored size is read back from the model, which may have adjusted the requested size.
    OConfig::set_automap_size(automap->renderer.model.cell_size);
  }
  // The layout and repaint run even when there is no automap.
  relayout();
  Refresh();
}

void vesk_mw::increase_map_size() {
  // A step of 2 keeps an odd size odd, so 9 becomes 11 here or 7 below.
  if (automap) set_map_cell_size(automap->renderer.model.cell_size + 2);
}

void vesk_mw::decrease_map_size() {
  // set_cell_size receives the reduced size and decides what the model keeps.
  if (automap) set_map_cell_size(automap->renderer.model.cell_size - 2);
}
