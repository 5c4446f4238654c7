/*
 * Defines the static menu table that the menu bar is built from, and the lookups over it. Small
 * constexpr helpers fill a menu_item for each kind, and the OPTION macro pastes a configuration
 * getter and setter pair into an item. menu() records each array with its length in
 * menu_bar_menus. find_menu_item and menu_item_marked read single items for the handler and the
 * builder. The *_menu_id functions map an option value back to its radio item by scanning the
 * whole table for an item with the same getter and value.
 */
#include "client/menu_table.h"

#include "client/config.h"

namespace {

using k = menu_item_kind;

// A normal item follows no option and calls nothing; the window acts on its id.
constexpr menu_item item(int id, const char* label) {
  return {k::normal, id, label, nullptr, nullptr, 0};
}
// The handler flips a check item that has a setter. With a null setter, as on the Automap items,
// the mark only follows the option and the window handles the id.
constexpr menu_item check(int id, const char* label, int (*get)(), void (*set)(int)) {
  return {k::check, id, label, get, set, 0};
}
// value is both the option value that marks this item and the value the handler passes to set.
constexpr menu_item radio(int id, const char* label, int (*get)(), void (*set)(int), int value) {
  return {k::radio, id, label, get, set, value};
}
// Separators and submenu markers carry id 0, which find_menu_item rejects before it searches.
constexpr menu_item separator() { return {k::separator, 0, "", nullptr, nullptr, 0}; }
constexpr menu_item submenu(const char* label) { return {k::submenu, 0, label, nullptr, nullptr, 0}; }
constexpr menu_item submenu_end() { return {k::submenu_end, 0, "", nullptr, nullptr, 0}; }

// None of the File items has an option, so each one is a window action by id.
const menu_item file_menu[] = {
    item(menu_id::connect, "&Connect"),
    item(menu_id::disconnect, "&Disconnect"),
    separator(),
    item(menu_id::save_logfile, "&Save Logfile"),
    separator(),
    item(menu_id::clear_scrollback, "C&lear Scrollback"),
    separator(),
    item(menu_id::save_and_quit, "Save and &Quit"),
};

// OPTION(sky_bar) pastes &OConfig::get_sky_bar, &OConfig::set_sky_bar into the get and set fields,
// so an item built with it both shows and changes that option.
#define OPTION(name) &OConfig::get_##name, &OConfig::set_##name
// Radio items that share a getter form one group inside their submenu. Under Group Display the
// menu order differs from the values, so Vertical (value 1) is id 21 and Horizontal (value 2) is
// id 20. Enable Sounds pairs the system audio getter with SetSystemAudio instead of an OPTION
// pair.
const menu_item preferences_menu[] = {
    submenu("Layout"),
    radio(menu_id::layout_embedded, "Embedded", OPTION(current_layout), 0),
    radio(menu_id::layout_left_top, "Left Top", OPTION(current_layout), 1),
    radio(menu_id::layout_left_bottom, "Left Bottom", OPTION(current_layout), 2),
    submenu_end(),
    separator(),
    submenu("Group Display"),
    radio(menu_id::group_off, "Off", OPTION(group_status_display), 0),
    radio(menu_id::group_vertical, "Vertical", OPTION(group_status_display), 1),
    radio(menu_id::group_horizontal, "Horizontal", OPTION(group_status_display), 2),
    check(menu_id::group_bar_invert, "Bar Invert", OPTION(group_status_inverted_bars)),
    submenu_end(),
    check(menu_id::status_bar, "&Status Bar", OPTION(status_bar)),
    check(menu_id::sky_bar, "S&ky Bar", OPTION(sky_bar)),
    check(menu_id::hp_bar, "HP Bar", OPTION(hpbar_enable)),
    check(menu_id::enemy_hp_bar, "Enemy HP Bar", OPTION(enemy_hpbar_enable)),
    check(menu_id::exp_bar, "E&xp Bar", OPTION(exp_display)),
    check(menu_id::color_flash, "Show &Color Flash Events", OPTION(colorflash_enable)),
    separator(),
    check(menu_id::channel_window, "Tabbed &Channel Window", OPTION(channel_window_enable)),
    check(menu_id::channel_dupe, "D&uplicate Channel Sends in Main Window",
          OPTION(channel_window_dupe)),
    separator(),
    check(menu_id::popup_buttons, "&Popup Buttons", OPTION(popup_display)),
    check(menu_id::fkey_buttons, "&Function Key Buttons", OPTION(fkey_button_display)),
    check(menu_id::direction_buttons, "&Direction Buttons", OPTION(direction_button_enable)),
    check(menu_id::hint_buttons, "&Hint Buttons", OPTION(hint_button_enable)),
    separator(),
    check(menu_id::select_last_command, "Select &Last Command", OPTION(cmd_pushthrough)),
    check(menu_id::local_echo, "&Enable Local Echo", OPTION(local_echo)),
    check(menu_id::command_separator, "Command Separator", OPTION(cmd_separator)),
    check(menu_id::number_pad, "Move Using &Number Pad", OPTION(keypad_walking)),
    separator(),
    check(menu_id::main_scrollbar, "Main Scrollbar", OPTION(mw_scrollbar_enable)),
    check(menu_id::locking_scrollback, "Locking Scrollback", OPTION(locking_scrollback_enable)),
    check(menu_id::url_linking, "Enable URL Linking", OPTION(url_hotlinking)),
    separator(),
    check(menu_id::enable_sounds, "Enable Sounds", &OConfig::get_system_audio,
          &OConfig::SetSystemAudio),
    separator(),
    item(menu_id::default_preferences, "Use Default Preferences"),
};

// The nine colour themes in menu order, with their codes.
#define THEMES(first, option)                                                         \
  radio(first + 0, "Red", OPTION(option), 2), radio(first + 1, "Brown", OPTION(option), 40), \
      radio(first + 2, "Yellow", OPTION(option), 0),                                  \
      radio(first + 3, "YGreen", OPTION(option), 50),                                 \
      radio(first + 4, "Green", OPTION(option), 60),                                  \
      radio(first + 5, "Cyan", OPTION(option), 70),                                   \
      radio(first + 6, "Blue", OPTION(option), 1),                                    \
      radio(first + 7, "Purple", OPTION(option), 80),                                 \
      radio(first + 8, "Grey", OPTION(option), 90)

// The colour-table items change more than the option (the ANSI display's table and a
// message), so they are the window's own actions; their marks still follow the option.
const menu_item themes_menu[] = {
    submenu("Button Colors"),
    THEMES(menu_id::button_theme_first, current_theme),
    submenu_end(),
    submenu("Background Colors"),
    THEMES(menu_id::background_theme_first, current_background_theme),
    submenu_end(),
    submenu("Background Styles"),
    radio(menu_id::background_style_first + 0, "None", OPTION(theme_bg_setting), 0),
    radio(menu_id::background_style_first + 1, "Solid", OPTION(theme_bg_setting), 1),
    radio(menu_id::background_style_first + 2, "Maze1", OPTION(theme_bg_setting), 2),
    radio(menu_id::background_style_first + 3, "Maze2", OPTION(theme_bg_setting), 3),
    radio(menu_id::background_style_first + 4, "Maze3", OPTION(theme_bg_setting), 5),
    radio(menu_id::background_style_first + 5, "Bubbles", OPTION(theme_bg_setting), 4),
    submenu_end(),
    item(menu_id::default_colors, "Default Color/Background"),
    separator(),
    submenu("Font Colors"),
    radio(menu_id::font_colors_default, "Default", &OConfig::get_font_colors_setting, nullptr, 0),
    radio(menu_id::font_colors_zmud, "ZMud Font Colors", &OConfig::get_font_colors_setting,
          nullptr, 2),
    radio(menu_id::font_colors_gmud, "GMud Font Colors", &OConfig::get_font_colors_setting,
          nullptr, 3),
    radio(menu_id::font_colors_bright, "Bright Font Colors", &OConfig::get_font_colors_setting,
          nullptr, 1),
    submenu_end(),
    item(menu_id::bigger_font, "Bigger Font"),
    item(menu_id::smaller_font, "Smaller Font"),
    check(menu_id::compact_font, "Compact Font", OPTION(compact_mode)),
    separator(),
    item(menu_id::change_font, "Change &Font"),
    item(menu_id::change_button_font, "Change &Button/UI Font"),
};
#undef THEMES

// The Popups menu starts with one disabled placeholder; popups_menu_index names this menu for the
// popup items added while playing.
const menu_item popups_menu[] = {
    {k::disabled, menu_id::not_connected, "Not Connected", nullptr, nullptr, 0},
};

// The automap items go through the window, which also shows, docks and lays out the map.
const menu_item maps_menu[] = {
    item(menu_id::online_maps, "&Online Maps"),
    separator(),
    check(menu_id::automap, "&Automap", &OConfig::get_automap_display, nullptr),
    check(menu_id::docked_map, "Docked Map", &OConfig::get_automap_docked, nullptr),
    separator(),
    item(menu_id::big_map, "Big Map"),
    item(menu_id::medium_map, "Medium Map"),
    item(menu_id::small_map, "Small Map"),
    separator(),
    item(menu_id::increase_map_size, "Increase Map Size"),
    item(menu_id::decrease_map_size, "Decrease Map Size"),
};
#undef OPTION

// The Maps item here reuses menu_id::online_maps, so two menus carry that id, and lookups by id
// find the Maps menu's item first.
const menu_item online_info_menu[] = {
    item(menu_id::web_site, "Quendris &Web Site"),
    item(menu_id::player_forums, "Player &Forums"),
    item(menu_id::help_search, "&Help Search"),
    separator(),
    item(menu_id::online_maps, "&Maps"),
    item(menu_id::quests, "&Quests"),
    item(menu_id::spells, "S&pells and Skills"),
    item(menu_id::shops, "&Shops and Stores"),
    separator(),
    item(menu_id::game_rules, "Game &Rules"),
    item(menu_id::all_commands, "All &Commands"),
    item(menu_id::socials, "S&ocials"),
    item(menu_id::faq, "F.A.&Q."),
    separator(),
    item(menu_id::recent_changes, "Recent &Changes"),
};

// Every Help item is a window action by id.
const menu_item help_menu[] = {
    item(menu_id::keyboard_shortcuts, "&Keyboard Shortcuts"),
    item(menu_id::basic_commands, "&Basic Commands"),
    item(menu_id::more_commands, "&More Commands"),
    separator(),
    item(menu_id::about, "&About"),
};

// The array length n is deduced from the items, so each menu's count matches its list.
template <int n>
constexpr menu_definition menu(const char* title, const menu_item (&items)[n]) {
  return {title, items, n};
}

// The radio item of a value among the items that follow an option, or -1.
int radio_item_for(int (*get)(), int value) {
  // Scans the menus in bar order and returns the first radio item whose getter and value both
  // match. Check items that share the getter, such as Bar Invert, fail the kind test.
  for (const menu_definition& m : menu_bar_menus)
    for (int i = 0; i < m.count; ++i)
      if (m.items[i].kind == k::radio && m.items[i].get == get && m.items[i].value == value)
        return m.items[i].id;
  // No radio item holds the value, for example a theme code absent from THEMES.
  return -1;
}

}  // namespace

// This order is the bar's order. It has to agree with menu_count and with popups_menu_index, which
// is 3 for the fourth entry.
const menu_definition menu_bar_menus[menu_count] = {
    menu("&File", file_menu),         menu("&Preferences", preferences_menu),
    menu("&Themes", themes_menu),     menu("&Popups", popups_menu),
    menu("&Maps", maps_menu),         menu("Online &Info", online_info_menu),
    menu("&Help", help_menu),
};

const menu_item* find_menu_item(int id) {
  // Ids of zero or below belong to no item, which also keeps the id-0 separators and markers from
  // matching.
  if (id <= 0) return nullptr;
  // The first match wins, so for online_maps the Maps menu's item is returned before the Online
  // Info one.
  for (const menu_definition& m : menu_bar_menus)
    for (int i = 0; i < m.count; ++i)
      if (m.items[i].id == id) return &m.items[i];
  return nullptr;
}

// A check item is marked for any nonzero option, but a radio item only for its exact value; for
// example, Bubbles (value 4) is marked when theme_bg_setting is 4.
bool menu_item_marked(const menu_item& item) {
  // An item without a getter is never marked, and this covers every normal item and marker.
  if (!item.get) return false;
  if (item.kind == k::check) return item.get() != 0;
  if (item.kind == k::radio) return item.get() == item.value;
  return false;
}

// The button theme radios start at id 45 in THEMES order, Red 2, Brown 40, Yellow 0 and so on. So
// code 0 gives 47, code 2 gives 45, and an unlisted code gives -1.
int button_theme_menu_id(int code) { return radio_item_for(&OConfig::get_current_theme, code); }
// The background themes use the same codes from id 36, so code 1 (Blue, seventh) gives 42.
int background_theme_menu_id(int code) {
  return radio_item_for(&OConfig::get_current_background_theme, code);
}
// Values 4 and 5 are out of menu order: Maze3 stores 5 at id 58, and Bubbles stores 4 at id 59.
int background_style_menu_id(int setting) {
  return radio_item_for(&OConfig::get_theme_bg_setting, setting);
}
// The layout values follow menu order, so 0, 1 and 2 give ids 7, 8 and 9.
int layout_menu_id(int layout) { return radio_item_for(&OConfig::get_current_layout, layout); }
int group_display_menu_id(int setting) {
  return radio_item_for(&OConfig::get_group_status_display, setting);
}
// The Font Colors radios are listed Default, ZMud, GMud, Bright with values 0, 2, 3, 1, so setting
// 1 gives 64. Their setter is null, so the window applies them.
int font_colors_menu_id(int setting) {
  return radio_item_for(&OConfig::get_font_colors_setting, setting);
}
