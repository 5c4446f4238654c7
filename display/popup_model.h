// The server's popup windows without the toolkit: the "window_create" payload, the list of
// popups in bar and menu order with their "&Popups" menu ids, the menu labels made safe
// from server names, and the sizes and positions kept on the screen. The popup manager
// (client/popup_windows.h) builds the windows on it.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/textctrl_model.h"

// ---- "window_create" ----------------------------------------------------------------------

struct vesk_popup_definition {
  // Names longer than this are cut; every lookup cuts the same way, so the server's own
  // name still finds, opens and closes the popup.
  static constexpr size_t max_name_length = 400;
  static constexpr size_t max_command_length = 400;
  static constexpr size_t max_line_length = 5999;

  std::string name, title, command;
  int columns = 0, rows = 0;
  bool noscroll = false, nowrap = false, menuonly = false;
};

enum class vesk_popup_parse { ok, no_name, no_title, no_size, no_command };

// Five lines separated by LF: name, title, size ("columns rows"), command, options. The
// first four must each end with LF. Numbers read as strtol reads them (a missing one is 0);
// option words compare without case.
vesk_popup_parse parse_window_create(const char* data, int length, vesk_popup_definition* out);
// The log line for a refused payload ("" for ok).
const char* popup_parse_message(vesk_popup_parse result);
// The name cut as popups store it.
std::string popup_name_key(const char* name);

// ---- menu labels ---------------------------------------------------------------------------

// A server name as a menu label: "&" doubled so it is no mnemonic, control characters
// (below 32, and 127) shown as blanks.
std::string escape_menu_label(const std::string& name);

// ---- sizes and positions -------------------------------------------------------------------

struct vesk_screen_rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Cell counts a popup may ask for; beyond them the size is cut.
constexpr int popup_max_cells = 1000;
// The position a popup gets when nothing is remembered or its own is off the screens.
constexpr int popup_home_position = 48;

struct vesk_popup_size {
  int width = 0, height = 0;
};

// The client size of a popup of columns x rows cells (each between 1 and popup_max_cells)
// in a font of cell_width x line_height: columns * cell_width by rows * line_height plus
// half a line, cut to the screen (and at least 1 x 1).
vesk_popup_size popup_cells_size(int columns, int rows, int cell_width, int line_height,
                                 int screen_width, int screen_height);
// The least outer size a popup comes back at from a remembered size: its title bar to grab
// and a few lines of its text, however small the window was left or read.
constexpr int popup_least_width = 120;
constexpr int popup_least_height = 60;
// A remembered pixel size cut to the screen, at least popup_least_width x
// popup_least_height.
vesk_popup_size clamp_popup_size(int width, int height, int screen_width, int screen_height);

struct vesk_popup_position {
  int x = 0, y = 0;
  bool x_reset = false, y_reset = false;
  // The screen whose size the corrections measured against.
  vesk_screen_rect screen;
};

// Keeps a window of width w at (x, y) when some screen holds its top middle at least 20
// pixels above that screen's bottom; otherwise each coordinate that lies off the first
// screen (the middle not inside it, or y above its top or within 20 pixels of its bottom)
// becomes popup_home_position. No screens: nothing is moved.
vesk_popup_position correct_popup_position(int x, int y, int w,
                                           const std::vector<vesk_screen_rect>& screens);

// ---- the list of popups --------------------------------------------------------------------

// Whatever the manager makes for a popup (its button and window); it goes with the entry.
class vesk_popup_widgets {
public:
  virtual ~vesk_popup_widgets() = default;
};

struct vesk_popup_entry {
  std::string name;     // as stored (popup_name_key)
  bool menu_only = false;
  int menu_id = 0;      // 94..109, 0 without a menu item
  bool open = false;    // the window is shown
  std::unique_ptr<vesk_popup_widgets> widgets;
};

// One item of the "&Popups" menu, top down.
struct vesk_popup_menu_item {
  int id = 0;
  std::string label;  // escaped
  bool checked = false;
};

class vesk_popup_list {
public:
  static constexpr int first_menu_id = 94;
  static constexpr int max_menu_items = 16;
  // Popups beyond this many are refused, so a server cannot fill the screen with them.
  static constexpr int max_popups = 64;

  // A new popup at the front of its list; its menu id is the next free one while there are
  // fewer than 16 items (logged otherwise). Null when the list is full (logged).
  vesk_popup_entry* add(const std::string& name, bool menu_only);
  // The first popup of that name, bar popups first; the name is cut as stored.
  vesk_popup_entry* find(const char* name) const;
  // n from 1: the bar popups newest first, then the menu-only ones; null beyond.
  vesk_popup_entry* nth(int n) const;
  vesk_popup_entry* by_menu_id(int id) const;
  // Every popup: bar ones newest first, then menu-only ones newest first.
  std::vector<vesk_popup_entry*> all() const;
  // The menu's popup items, newest at the top.
  std::vector<vesk_popup_menu_item> menu_items() const;
  // Every popup goes; menu ids start again at 94.
  void clear();
  bool empty() const { return bar.empty() && menu.empty(); }

  std::vector<std::unique_ptr<vesk_popup_entry>> bar;   // newest first
  std::vector<std::unique_ptr<vesk_popup_entry>> menu;  // newest first
  int menu_item_count = 0;
};

// Each popup's scrollback keeps its share of the main display's bound, so all popups
// together hold no more than one main display.
constexpr int popup_max_lines =
    vesk_textctrl_model::default_max_lines / vesk_popup_list::max_popups;
constexpr uint64_t popup_max_bytes =
    vesk_textctrl_model::default_max_bytes / vesk_popup_list::max_popups;
