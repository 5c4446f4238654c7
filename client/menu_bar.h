// The toolkit's menu bar, built from the menu table (client/menu_table.h), and the calls
// that keep its marks and enabled items in step with the options.
// Layer: client (toolkit). GUI thread only.
#pragma once

class wxMenuBar;

// Builds the seven menus with every item of the table. The check and radio marks are set
// from the current record (the system audio switch for "Enable Sounds"), and the ANSI
// colour table of font_colors_setting is selected, as the "Font Colors" items say.
wxMenuBar* build_menu_bar();

// Checks or unchecks a check or radio item (checking a radio item unchecks its group);
// nothing for an id the bar does not carry or an item that has no mark.
void set_menu_mark(wxMenuBar* bar, int id, bool checked);

// The map-size items 71 to 75 enabled or disabled.
void enable_map_size_items(wxMenuBar* bar, bool enabled);
