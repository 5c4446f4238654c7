// The menu bar's structure: the seven menus, every item with its id, label, kind and the
// option it follows. The toolkit's menu bar is built from this table in one place
// (client/menu_bar.h), the check and radio marks are set from the options it names, and a
// check or radio item that names a set operation is handled by calling it: flipped for a
// check item, with the item's value for a radio item. Items without one are the main
// window's own actions, by id.
// Layer: client_core (no toolkit). GUI thread only.
#pragma once

// Menu ids, shared by the items and the main window's menu handler. 112 to 114 are the
// main window's timers.
namespace menu_id {
enum : int {
  connect = 1,
  disconnect = 2,
  save_logfile = 3,
  save_and_quit = 4,
  verify_program_exit = 5,  // bound to the program-exit check; no item carries it
  clear_scrollback = 6,
  layout_embedded = 7,
  layout_left_top = 8,
  layout_left_bottom = 9,
  popup_buttons = 10,
  hint_buttons = 11,
  direction_buttons = 12,
  fkey_buttons = 13,
  status_bar = 14,
  sky_bar = 15,
  hp_bar = 16,
  exp_bar = 17,
  enemy_hp_bar = 18,
  group_off = 19,
  group_horizontal = 20,
  group_vertical = 21,
  group_bar_invert = 22,
  channel_window = 23,
  channel_dupe = 24,
  color_flash = 25,
  select_last_command = 26,
  command_separator = 27,
  local_echo = 28,
  number_pad = 29,
  main_scrollbar = 30,
  locking_scrollback = 31,
  url_linking = 32,
  compact_font = 33,
  enable_sounds = 34,
  default_preferences = 35,
  background_theme_first = 36,  // to 44, in the order of the theme codes
  button_theme_first = 45,      // to 53
  background_style_first = 54,  // to 59
  default_colors = 60,
  font_colors_default = 61,
  font_colors_zmud = 62,
  font_colors_gmud = 63,
  font_colors_bright = 64,
  bigger_font = 65,
  smaller_font = 66,
  change_font = 67,
  change_button_font = 68,
  automap = 69,
  docked_map = 70,
  big_map = 71,
  medium_map = 72,
  small_map = 73,
  increase_map_size = 74,
  decrease_map_size = 75,
  keyboard_shortcuts = 76,
  basic_commands = 77,
  more_commands = 78,
  web_site = 79,
  player_forums = 80,
  help_search = 82,
  online_maps = 83,
  shops = 84,
  spells = 85,
  quests = 86,
  game_rules = 88,
  all_commands = 89,
  socials = 90,
  faq = 91,
  recent_changes = 92,
  about = 93,
  popup_first = 94,  // one check item per server popup, at most 16
  popup_last = 109,
  not_connected = 110,
  reset_window_positions = 111,
};
}  // namespace menu_id

enum class menu_item_kind {
  normal,
  check,
  radio,
  separator,
  submenu,      // starts a submenu titled by the label; its items follow
  submenu_end,  // ends the innermost submenu
  disabled,     // a normal item shown disabled
};

struct menu_item {
  menu_item_kind kind;
  int id;  // 0 for separators and submenu markers
  const char* label;
  // Check and radio items: the option the mark follows (a check item is marked while it
  // is nonzero, a radio item while it equals value), or null.
  int (*get)();
  // The set operation the item calls, or null when the item is the window's own action.
  void (*set)(int);
  int value;  // radio items: the option's value for this item
};

struct menu_definition {
  const char* title;
  const menu_item* items;
  int count;
};

// The seven menus in bar order: "&File", "&Preferences", "&Themes", "&Popups", "&Maps",
// "Online &Info", "&Help".
constexpr int menu_count = 7;
extern const menu_definition menu_bar_menus[menu_count];
// Index of the "&Popups" menu, which the popup windows fill while playing.
constexpr int popups_menu_index = 3;

// The item with this id (the first, for "&Maps", which two menus carry), or null.
const menu_item* find_menu_item(int id);

// Whether an item's mark is set for the current record: check items by their option,
// radio items when the option holds their value; false for other kinds and without an
// option.
bool menu_item_marked(const menu_item& item);

// The radio item of an option's value, or -1 when the value has none.
int button_theme_menu_id(int code);
int background_theme_menu_id(int code);
int background_style_menu_id(int setting);  // 0..5 -> 54, 55, 56, 57, 59, 58
int layout_menu_id(int layout);             // 0..2 -> 7, 8, 9
int group_display_menu_id(int setting);     // 0..2 -> 19, 21, 20
int font_colors_menu_id(int setting);       // 0..3 -> 61, 64, 62, 63
