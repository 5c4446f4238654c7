/*
 * Holds one options record per character in a process-wide list, with one record current, and
 * turns each option change into the screen updates it needs. A table of option fields drives
 * defaults and range clamping for every record. Setters write into the current record through
 * member pointers, then call the registered config_listener to set menu checks, relayout panels or
 * mark the client status for sending. Without a current record setters do nothing and getters
 * return 0. select_config switches records, finding, loading or creating one within max_records,
 * then pushes the whole record to the menus, fonts and panels.
 */
#include "client/config.h"

#include <cstring>
#include <iterator>

#include "client/menu_table.h"
#include "display/ansi_colors.h"
#include "display/vitals_model.h"
#include "foundation/log.h"

namespace {

// ui_font is made at 6 points; a record made before the glyph fonts are reachable uses it.
constexpr int initial_button_font_size = 6;

// The single shared state behind every OConfig call. list owns the records, current points into
// list or is null before setup, and main_font_size seeds the font_size of records made later.
struct config_state {
  std::vector<std::unique_ptr<single_config>> list;
  single_config* current = nullptr;
  int system_audio_enable = 1;
  int main_font_size = 8;
  config_listener* listener = nullptr;
  config_font_bridge* font_bridge = nullptr;
  config_loader loader = nullptr;
  config_file_counter file_counter = nullptr;
  bool full = false;  // a login found no room for another character; said once
};

// reset() assigns a fresh config_state into this same object. The object therefore outlives
// resets, while the records it held, and any pointers to them, are destroyed.
config_state& state() {
  // Never destroyed: records stay valid while static destructors of other modules run.
  static config_state* the_state = new config_state;
  return *the_state;
}

single_config* current() { return state().current; }
config_listener* listener() { return state().listener; }

// Reads one int field of the current record through a member pointer. 0 is returned both for a
// zero option and when there is no current record.
int get(int single_config::*field) {
  single_config* record = current();
  return record ? record->*field : 0;
}

// A negative id is skipped. Any nonzero value sets the check, so 2 checks the item just as 1 does.
void mark(int menu_id, int value) {
  if (menu_id < 0) return;
  if (config_listener* l = listener()) l->set_menu_check(menu_id, value != 0);
}

// Only marks the client status as due to be sent; the sending is done by the listener.
void report() {
  if (config_listener* l = listener()) l->mark_client_status_due();
}

void relayout() {
  if (config_listener* l = listener()) l->relayout();
}

void theme_changed(bool rebuild_background) {
  if (config_listener* l = listener()) l->theme_changed(rebuild_background);
}

void options_changed() {
  if (config_listener* l = listener()) l->options_changed();
}

// Stores without further effect; false without a current record.
bool store(int single_config::*field, int value) {
  single_config* record = current();
  if (!record) return false;
  record->*field = value;
  // options_changed fires on every store, even when the field already held the value.
  options_changed();
  return true;
}

// Stores and sets the menu mark, also when the value did not change.
bool store_and_mark(int single_config::*field, int value, int menu_id) {
  if (!store(field, value)) return false;
  mark(menu_id, value);
  return true;
}

// Stores only a new value; false without a current record or when unchanged.
bool store_changed(int single_config::*field, int value) {
  single_config* record = current();
  if (!record || record->*field == value) return false;
  record->*field = value;
  options_changed();
  return true;
}

// True when any of the three bars that share the status display is on.
bool any_status_display_bar(const single_config& record) {
  return record.exp_display || record.hpbar_enable || record.enemy_hpbar_enable;
}

// The experience, hit-point and enemy bars share one rule: the status display is shown
// while playing exactly when one of its bars is on.
void set_status_display_bar(int single_config::*field, int value, status_bar_kind bar,
                            int menu_id) {
  if (!store_changed(field, value)) return;
  mark(menu_id, value);
  if (config_listener* l = listener()) {
    l->set_status_display_bar(bar, value);
    // current() is non-null here, because store_changed returns true only when a current record
    // exists. The display is shown or hidden only while playing; the relayout happens either way.
    if (l->playing()) l->show_status_display(any_status_display_bar(*current()));
    l->relayout();
  }
  report();
}

// A panel shown or hidden through the layout alone.
void set_panel_option(int single_config::*field, int value, int menu_id) {
  if (!store_changed(field, value)) return;
  mark(menu_id, value);
  relayout();
  report();
}

}  // namespace

// ---- the option table ----

#define OPTION_BIT(name, def) \
  { #name, &single_config::name, def, option_clamp::low_bit, 0, 1, 0 }
// Each row gives an option's name, field, default, clamp rule, range and replacement; set_defaults
// and clamp walk the rows in order. For current_layout, saturate over 0 to 2 turns a stored 5 into
// 2 and -1 into 0. For input_height, replace over 24 to 800 turns 10 into the replacement 48. The
// two theme fields use none and pass through unchanged.
const config_option_info config_options[config_option_count] = {
    OPTION_BIT(keypad_walking, 1),
    OPTION_BIT(url_hotlinking, 1),
    OPTION_BIT(compact_mode, 0),
    OPTION_BIT(cmd_pushthrough, 0),
    OPTION_BIT(local_echo, 1),
    OPTION_BIT(cmd_separator, 1),
    OPTION_BIT(button_tooltips, 0),
    OPTION_BIT(direction_button_enable, 0),
    OPTION_BIT(hint_button_enable, 1),
    OPTION_BIT(fkey_button_display, 1),
    OPTION_BIT(status_bar, 1),
    OPTION_BIT(sky_bar, 1),
    OPTION_BIT(exp_display, 1),
    OPTION_BIT(hp_display, 0),
    OPTION_BIT(hpbar_enable, 1),
    OPTION_BIT(enemy_hp_display, 1),
    OPTION_BIT(enemy_hpbar_enable, 1),
    OPTION_BIT(popup_display, 1),
    OPTION_BIT(mw_scrollbar_enable, 1),
    OPTION_BIT(locking_scrollback_enable, 0),
    {"group_status_display", &single_config::group_status_display, 1, option_clamp::replace, 0, 2,
     0},
    OPTION_BIT(group_status_inverted_bars, 1),
    {"current_layout", &single_config::current_layout, 2, option_clamp::saturate, 0, 2, 0},
    {"current_theme", &single_config::current_theme, 1, option_clamp::none, 0, 0, 0},
    {"current_background_theme", &single_config::current_background_theme, 2, option_clamp::none, 0,
     0, 0},
    {"font_colors_setting", &single_config::font_colors_setting, 0, option_clamp::replace, 0, 3, 0},
    {"theme_bg_setting", &single_config::theme_bg_setting, 3, option_clamp::replace, 0, 5, 3},
    OPTION_BIT(automap_docked, 1),
    OPTION_BIT(automap_display, 1),
    {"automap_size", &single_config::automap_size, 9, option_clamp::replace, 1, 400, 9},
    {"input_height", &single_config::input_height, 48, option_clamp::replace, 24, 800, 48},
    OPTION_BIT(channel_window_enable, 0),
    {"channel_window_height", &single_config::channel_window_height, 25, option_clamp::replace, 10,
     80, 25},
    OPTION_BIT(channel_window_dupe, 1),
    OPTION_BIT(colorflash_enable, 1),
};
#undef OPTION_BIT

// ---- single_popup_window and single_config ----

void single_popup_window::set_name(const char* text) {
  // A longer name is remembered under its first 99 characters.
  size_t length = text ? strnlen(text, max_name_length) : 0;
  // At most max_name_length bytes are copied, then a terminator is written after them. A null or
  // empty text leaves an empty name.
  if (length) memcpy(name, text, length);
  name[length] = '\0';
}

// The list is ordered newest first. This walks up to max_remembered nodes and erases everything
// after the last one reached. A list no longer than the limit ends the walk early and is left
// whole. With a limit of N and N+2 entries, the last two entries are erased.
void keep_newest_popups(std::forward_list<single_popup_window>& popups) {
  auto last_kept = popups.before_begin();
  for (int kept = 0; kept < single_popup_window::max_remembered; ++kept) {
    if (std::next(last_kept) == popups.end()) return;
    ++last_kept;
  }
  popups.erase_after(last_kept, popups.end());
}

// A new record takes its font size from the shared main_font_size. Once a font bridge is
// registered, it also takes the toolkit's current main and button fonts. Without a bridge the
// button size is initial_button_font_size. The table defaults are applied last.
single_config::single_config() {
  config_state& s = state();
  font_size = s.main_font_size;
  button_font_size = initial_button_font_size;
  if (s.font_bridge) {
    font = s.font_bridge->main_font_description();
    button_font = s.font_bridge->button_font_description();
    button_font_size = s.font_bridge->button_font_point_size();
  }
  set_defaults();
}

// Only the table's fields are reset. Name, fonts, popups and the automap frame position keep their
// values.
void single_config::set_defaults() {
  for (const config_option_info& option : config_options)
    this->*option.field = option.default_value;
}

// Fields are checked one by one from the table. font_size is not in the table, so it is checked
// separately against config_font_size_low and config_font_size_high.
void single_config::clamp() {
  for (const config_option_info& option : config_options) {
    int& value = this->*option.field;
    switch (option.clamp) {
      case option_clamp::none:
        break;
      case option_clamp::low_bit:
        value &= 1;
        break;
      case option_clamp::replace:
        if (value < option.low || value > option.high) value = option.replacement;
        break;
      case option_clamp::saturate:
        if (value < option.low)
          value = option.low;
        else if (value > option.high)
          value = option.high;
        break;
    }
  }
  if (font_size < config_font_size_low || font_size > config_font_size_high)
    font_size = config_font_size_replacement;
}

// Empties the strings and the popup list; the int options keep their values.
void single_config::free_contents() {
  name.clear();
  font.clear();
  button_font.clear();
  popups.clear();
}

void single_config::set_name(const char* text) { name = text ? text : ""; }

// A null text compares as the empty string, so has_name(nullptr) matches a record whose name is
// empty.
bool single_config::has_name(const char* text) const { return name == (text ? text : ""); }

void single_config::take_main_font(const char* description, int point_size) {
  font = description ? description : "";
  font_size = point_size;
}

void single_config::take_button_font(const char* description, int point_size) {
  button_font = description ? description : "";
  button_font_size = point_size;
}

// ---- OConfig: state and records ----

void OConfig::set_listener(config_listener* l) { state().listener = l; }
void OConfig::set_font_bridge(config_font_bridge* bridge) { state().font_bridge = bridge; }
void OConfig::set_loader(config_loader loader) { state().loader = loader; }
void OConfig::set_file_counter(config_file_counter counter) { state().file_counter = counter; }
// Drops every record and all registered hooks. current becomes null, so setters do nothing until a
// record is set up again.
void OConfig::reset() { state() = config_state{}; }

single_config* OConfig::current() { return state().current; }

const std::vector<std::unique_ptr<single_config>>& OConfig::records() { return state().list; }

// A record whose name is already listed is overwritten in place, so pointers to it, such as
// current, stay valid. Otherwise a copy is appended. Each record lives behind a unique_ptr, so
// growing the vector never moves a record and the returned pointer lasts until reset.
single_config* OConfig::add(const single_config& record) {
  config_state& s = state();
  for (auto& listed : s.list) {
    if (listed->has_name(record.name.c_str())) {
      vesk_log_at_level(3, "OConfig::add(), replacing config for %s.\n", record.name.c_str());
      listed->copy_from(record);
      options_changed();
      return listed.get();
    }
  }
  s.list.push_back(std::make_unique<single_config>(record));
  return s.list.back().get();
}

single_config* OConfig::find_config(const char* name) {
  for (auto& listed : state().list)
    if (listed->has_name(name)) return listed.get();
  return nullptr;
}

// The loader is tried only for names not already listed. A missing loader or a failed load gives
// null.
single_config* OConfig::find_or_load_config(const char* name) {
  if (single_config* found = find_config(name)) return found;
  config_loader loader = state().loader;
  return loader ? loader(name) : nullptr;
}

// There are three cases. Without old, a default record is made under name. A blank old is renamed
// and reused in place. Otherwise old is copied under the new name and added, and old stays listed
// unchanged.
single_config* OConfig::create_new_config(const char* name, single_config* old) {
  if (!old) {
    vesk_log_at_level(1,
                      "Error in OConfig::create_new_config(), NULL old config?  Creating new.\n");
    single_config fresh;
    fresh.set_name(name);
    return add(fresh);
  }
  if (old->is_blank()) {
    // The choices made before the first login become this character's.
    vesk_log_at_level(3, "OConfig::create_new_config() - attaching name '%s' to current blank "
                      "config.\n", name ? name : "");
    old->set_name(name);
    return old;
  }
  vesk_log_at_level(3, "OConfig::create_new_config() - making a copy of current config '%s' to "
                    "create config '%s'.\n", old->name.c_str(), name ? name : "");
  single_config copy(*old);
  copy.set_name(name);
  return add(copy);
}

// Makes current either the record for previous_name, whether found or loaded, or a fresh default
// record. A null or empty name goes straight to the default.
void OConfig::setup_default_config(const char* previous_name) {
  config_state& s = state();
  if (previous_name && *previous_name) {
    vesk_log_at_level(3, "OConfig::setup_default_config() - trying to use previous config '%s'.\n",
                      previous_name);
    if (single_config* found = find_or_load_config(previous_name)) {
      s.current = found;
      options_changed();
      return;
    }
    vesk_log_at_level(3,
                      "OConfig::setup_default_config() - unable to load or find previous config, "
                      "using default.\n");
  } else {
    vesk_log_at_level(3, "OConfig::setup_default_config() - no previous config specified, using "
                      "default.\n");
  }
  single_config fresh;
  s.current = add(fresh);
  options_changed();
}

// Lookup order is the list, then the loader, then a new record copied from the current one.
// Loading and creating are tried only while the list holds fewer than max_records records.
// Creating also needs the full flag clear and, when a file counter is set, fewer than max_records
// files. If every step fails, the current record stays current and the warning is logged only
// once.
void OConfig::select_config(const char* name) {
  config_state& s = state();
  single_config* record = find_config(name);
  if (!record && s.list.size() < static_cast<size_t>(max_records)) {
    // A character with a file adds none; a new one adds one at the next save, so it needs
    // room among the files already there (none of them is ever dropped to make room).
    record = find_or_load_config(name);
    if (!record && !s.full && (!s.file_counter || s.file_counter() < max_records))
      record = create_new_config(name, s.current);
  }
  if (!record) {
    // A server naming ever new characters would otherwise grow the list and the files,
    // run after run.
    if (!s.full) {
      vesk_log_at_level(1, "Warning in OConfig::select_config(), %d character configs already; "
                        "no config for '%.100s' nor any further new name, keeping '%.100s'.\n",
                        max_records, name ? name : "", s.current ? s.current->name.c_str() : "");
      s.full = true;
    }
    record = s.current;
  }
  // The fonts go to the panels and come back as the toolkit describes them; a record this
  // run had not changed stays unchanged, so its file is not written over another run's.
  const bool unchanged = unchanged_in_run(*record);
  // current is changed before the sync calls because each of them reads the current record.
  // unchanged is taken first because the font steps below can write to the record.
  s.current = record;
  options_changed();
  sync_theme_checks();
  sync_menu_checks();
  apply_font();
  if (config_listener* l = listener()) {
    l->apply_main_font();
    l->apply_ui_font();
  }
  if (unchanged) take_as_read(*record);
}

// ---- fonts ----

int OConfig::get_main_font_size() { return state().main_font_size; }
void OConfig::set_main_font_size(int size) { state().main_font_size = size; }

// Without a current record both faces read as the literal text "junk".
const char* OConfig::get_font_face() { return current() ? current()->font.c_str() : "junk"; }
const char* OConfig::get_button_font_face() {
  return current() ? current()->button_font.c_str() : "junk";
}
int OConfig::get_font_size() { return get(&single_config::font_size); }
int OConfig::get_button_font_size() { return get(&single_config::button_font_size); }

// Stores a font as the toolkit reports it back, with description and size together, into the
// current record. With no current record nothing is stored.
void OConfig::take_main_font(const char* description, int point_size) {
  if (current()) current()->take_main_font(description, point_size);
}

void OConfig::take_button_font(const char* description, int point_size) {
  if (current()) current()->take_button_font(description, point_size);
}

// The record's font size is copied to the shared size before the bridge check, so this happens
// even without a font bridge. With a bridge, both the main and button fonts are handed to it.
void OConfig::apply_font() {
  config_state& s = state();
  if (!s.current) {
    vesk_log_at_level(1, "Error in OConfig::apply_font(), null current_char_cfg.\n");
    return;
  }
  s.main_font_size = s.current->font_size;
  if (!s.font_bridge) return;
  s.font_bridge->apply_main_font(s.current->font.c_str(), s.current->font_size);
  s.font_bridge->apply_button_font(s.current->button_font.c_str(), s.current->button_font_size);
}

// ---- popup geometry ----

single_popup_window OConfig::get_popup_window_geometry(const char* name) {
  single_popup_window geometry;
  geometry.set_name(name);
  if (!current()) return geometry;
  for (const single_popup_window& entry : current()->popups) {
    if (strcmp(entry.name, geometry.name) == 0) {
      geometry = entry;
      break;
    }
  }
  return geometry;
}

// Any entry with the same name is replaced by the new one at the front, then the list is trimmed.
// The list therefore stays newest first and at most max_remembered long.
void OConfig::set_popup_window_geometry(const single_popup_window& geometry) {
  single_config* record = current();
  if (!record) return;
  record->popups.remove_if(
      [&](const single_popup_window& entry) { return strcmp(entry.name, geometry.name) == 0; });
  record->popups.push_front(geometry);
  keep_newest_popups(record->popups);
}

// x and y must point to storage; client_place may be null. When it returns false nothing is
// written.
bool OConfig::get_automap_frame_position(int* x, int* y, bool* client_place) {
  const single_config* record = current();
  if (!record || !record->automap_frame_placed) return false;
  *x = record->automap_frame_x;
  *y = record->automap_frame_y;
  if (client_place) *client_place = record->automap_frame_client_place != 0;
  return true;
}

// Setting a position also marks it as placed and client-placed, so get_automap_frame_position
// returns true from then on for this record.
void OConfig::set_automap_frame_position(int x, int y) {
  single_config* record = current();
  if (!record) return;
  record->automap_frame_placed = 1;
  record->automap_frame_x = x;
  record->automap_frame_y = y;
  record->automap_frame_client_place = 1;
}

// ---- synchronisation and defaults ----

void OConfig::sync_theme_checks() {
  single_config* record = current();
  if (!record) return;
  mark(button_theme_menu_id(record->current_theme), 1);
  mark(background_theme_menu_id(record->current_background_theme), 1);
  mark(background_style_menu_id(record->theme_bg_setting), 1);
  theme_changed(false);
  report();
}

// Pushes every option of the current record to the menus and the listener. select_config and
// reset_to_defaults call it after the record has changed underneath the screen.
void OConfig::sync_menu_checks() {
  single_config* record = current();
  if (!record) return;
  const single_config& r = *record;
  config_listener* l = listener();

  mark(layout_menu_id(r.current_layout), 1);
  mark(group_display_menu_id(r.group_status_display), 1);

  mark(menu_id::status_bar, r.status_bar);
  mark(menu_id::sky_bar, r.sky_bar);
  mark(menu_id::hp_bar, r.hpbar_enable);
  mark(menu_id::enemy_hp_bar, r.enemy_hpbar_enable);
  mark(menu_id::exp_bar, r.exp_display);

  // The status display and status bar are shown or hidden only while playing. The other panels
  // follow through the layout rebuilt at the end.
  if (l && l->playing()) {
    l->show_status_display(any_status_display_bar(r));
    l->show_status_bar(r.status_bar != 0);
  }

  mark(menu_id::color_flash, r.colorflash_enable);
  mark(menu_id::channel_window, r.channel_window_enable);
  mark(menu_id::channel_dupe, r.channel_window_dupe);
  if (l) l->show_channel_window(r.channel_window_enable != 0);

  // The marks of the options the window reads as it goes, and the colour table of future
  // text, follow the record too.
  mark(menu_id::group_bar_invert, r.group_status_inverted_bars);
  mark(menu_id::select_last_command, r.cmd_pushthrough);
  mark(menu_id::command_separator, r.cmd_separator);
  mark(menu_id::local_echo, r.local_echo);
  mark(menu_id::number_pad, r.keypad_walking);
  mark(menu_id::locking_scrollback, r.locking_scrollback_enable);
  mark(menu_id::url_linking, r.url_hotlinking);
  mark(font_colors_menu_id(r.font_colors_setting), 1);
  // The ANSI colour table is switched here, from the record's font_colors_setting.
  vesk_select_ansi_color_table(r.font_colors_setting);

  mark(menu_id::popup_buttons, r.popup_display);
  mark(menu_id::fkey_buttons, r.fkey_button_display);
  mark(menu_id::direction_buttons, r.direction_button_enable);
  mark(menu_id::hint_buttons, r.hint_button_enable);
  mark(menu_id::main_scrollbar, r.mw_scrollbar_enable);
  mark(menu_id::compact_font, r.compact_mode);
  mark(menu_id::automap, r.automap_display);
  mark(menu_id::docked_map, r.automap_docked);

  if (l) {
    l->set_automap_cell_size(r.automap_size);
    l->enable_map_size_items(r.automap_display != 0);
    l->show_automap();
    l->apply_scrollbar_option();
    l->rebuild_layout();
  }
  report();
}

// After the table defaults are written, the options with immediate effects are set again through
// their setters. The store_and_mark ones re-mark their menus although the stored value is already
// the same. set_cmd_separator and set_colorflash_enable also report, and set_channel_window_dupe
// stores and reports. sync_menu_checks then covers the rest.
void OConfig::reset_to_defaults() {
  single_config* record = current();
  if (!record) return;
  record->set_defaults();
  options_changed();
  // The colour themes on screen are left alone: they follow the record at the next
  // start or change of record.
  set_cmd_pushthrough(record->cmd_pushthrough);
  set_local_echo(record->local_echo);
  set_cmd_separator(record->cmd_separator);
  set_keypad_walking(record->keypad_walking);
  set_locking_scrollback_enable(record->locking_scrollback_enable);
  set_url_hotlinking(record->url_hotlinking);
  set_channel_window_dupe(record->channel_window_dupe);
  set_colorflash_enable(record->colorflash_enable);
  sync_menu_checks();
}

// ---- system audio ----

int OConfig::get_system_audio() { return state().system_audio_enable; }

// The value is reduced to 0 or 1, and an unchanged value does nothing. If the listener cannot
// start audio, the call repeats with 0. That second call clears the flag and the menu check and
// stops audio, and it recurses no further.
void OConfig::SetSystemAudio(int on) {
  config_state& s = state();
  on = on ? 1 : 0;
  if (s.system_audio_enable == on) return;
  s.system_audio_enable = on;
  mark(menu_id::enable_sounds, on);
  report();
  config_listener* l = s.listener;
  if (!l) return;
  if (!on) {
    l->stop_audio();
    return;
  }
  if (!l->start_audio()) {
    vesk_log_at_level(1, "OConfig::SetSystemAudio() - unable to start audio.  Disabling.\n");
    SetSystemAudio(0);
  }
}

// ---- get operations ----

#define OPTION_GET(name) \
  int OConfig::get_##name() { return get(&single_config::name); }
// Each generated getter reads its field of the current record, or returns 0 when there is none.
OPTION_GET(keypad_walking)
OPTION_GET(url_hotlinking)
OPTION_GET(compact_mode)
OPTION_GET(cmd_pushthrough)
OPTION_GET(local_echo)
OPTION_GET(cmd_separator)
OPTION_GET(button_tooltips)
OPTION_GET(direction_button_enable)
OPTION_GET(hint_button_enable)
OPTION_GET(fkey_button_display)
OPTION_GET(status_bar)
OPTION_GET(sky_bar)
OPTION_GET(exp_display)
OPTION_GET(hpbar_enable)
OPTION_GET(enemy_hpbar_enable)
OPTION_GET(popup_display)
OPTION_GET(mw_scrollbar_enable)
OPTION_GET(locking_scrollback_enable)
OPTION_GET(group_status_display)
OPTION_GET(group_status_inverted_bars)
OPTION_GET(current_layout)
OPTION_GET(current_theme)
OPTION_GET(current_background_theme)
OPTION_GET(font_colors_setting)
OPTION_GET(theme_bg_setting)
OPTION_GET(automap_docked)
OPTION_GET(automap_display)
OPTION_GET(automap_size)
OPTION_GET(input_height)
OPTION_GET(channel_window_enable)
OPTION_GET(channel_window_height)
OPTION_GET(channel_window_dupe)
OPTION_GET(colorflash_enable)
#undef OPTION_GET

vesk_vitals_options OConfig::vitals_options() {
  vesk_vitals_options o;
  o.hpbar_enable = get_hpbar_enable() != 0;
  o.enemy_hpbar_enable = get_enemy_hpbar_enable() != 0;
  o.exp_display = get_exp_display() != 0;
  return o;
}

// ---- set operations ----

void OConfig::set_keypad_walking(int value) {
  store_and_mark(&single_config::keypad_walking, value, menu_id::number_pad);
}

void OConfig::set_url_hotlinking(int value) {
  store_and_mark(&single_config::url_hotlinking, value, menu_id::url_linking);
  options_changed();
}

// The font is applied again only when a record took the value. It is applied even if the value did
// not change, since store_and_mark does not compare values.
void OConfig::set_compact_mode(int value) {
  if (!store_and_mark(&single_config::compact_mode, value, menu_id::compact_font)) return;
  // Line heights depend on the option, so every panel measures its font again.
  if (config_listener* l = listener()) l->apply_main_font();
}

void OConfig::set_cmd_pushthrough(int value) {
  store_and_mark(&single_config::cmd_pushthrough, value, menu_id::select_last_command);
}

void OConfig::set_local_echo(int value) {
  store_and_mark(&single_config::local_echo, value, menu_id::local_echo);
}

// Unlike its neighbouring store_and_mark setters, this one also marks the client status due.
void OConfig::set_cmd_separator(int value) {
  if (store_and_mark(&single_config::cmd_separator, value, menu_id::command_separator))
    report();
}

// Only stored; no menu mark and no report.
void OConfig::set_button_tooltips(int value) { store(&single_config::button_tooltips, value); }

void OConfig::set_direction_button_enable(int value) {
  set_panel_option(&single_config::direction_button_enable, value, menu_id::direction_buttons);
}

void OConfig::set_hint_button_enable(int value) {
  set_panel_option(&single_config::hint_button_enable, value, menu_id::hint_buttons);
}

void OConfig::set_fkey_button_display(int value) {
  set_panel_option(&single_config::fkey_button_display, value, menu_id::fkey_buttons);
}

void OConfig::set_popup_display(int value) {
  set_panel_option(&single_config::popup_display, value, menu_id::popup_buttons);
}

// An unchanged value does nothing. The bar itself is shown or hidden only while playing, while the
// relayout happens in any case.
void OConfig::set_status_bar(int value) {
  if (!store_changed(&single_config::status_bar, value)) return;
  mark(menu_id::status_bar, value);
  if (config_listener* l = listener()) {
    if (l->playing()) l->show_status_bar(value != 0);
    l->relayout();
  }
  report();
}

void OConfig::set_sky_bar(int value) {
  if (!store_changed(&single_config::sky_bar, value)) return;
  mark(menu_id::sky_bar, value);
  if (config_listener* l = listener()) {
    if (l->playing()) l->show_sky_bar(value != 0);
    l->relayout();
  }
  report();
}

void OConfig::set_exp_display(int value) {
  set_status_display_bar(&single_config::exp_display, value, status_bar_kind::exp,
                         menu_id::exp_bar);
}

void OConfig::set_hpbar_enable(int value) {
  set_status_display_bar(&single_config::hpbar_enable, value, status_bar_kind::hp,
                         menu_id::hp_bar);
}

void OConfig::set_enemy_hpbar_enable(int value) {
  set_status_display_bar(&single_config::enemy_hpbar_enable, value, status_bar_kind::enemy,
                         menu_id::enemy_hp_bar);
}

void OConfig::set_mw_scrollbar_enable(int value) {
  if (!store_changed(&single_config::mw_scrollbar_enable, value)) return;
  mark(menu_id::main_scrollbar, value);
  if (config_listener* l = listener()) l->apply_scrollbar_option();
}

void OConfig::set_locking_scrollback_enable(int value) {
  store_and_mark(&single_config::locking_scrollback_enable, value, menu_id::locking_scrollback);
}

// value selects one of the group display radio items. 0 also hides the display before the
// relayout.
void OConfig::set_group_status_display(int value) {
  if (!store_changed(&single_config::group_status_display, value)) return;
  mark(group_display_menu_id(value), 1);
  if (config_listener* l = listener()) {
    if (value == 0) l->hide_group_display();
    l->relayout();
  }
  report();
}

void OConfig::set_group_status_inverted_bars(int value) {
  store_and_mark(&single_config::group_status_inverted_bars, value, menu_id::group_bar_invert);
}

void OConfig::set_current_layout(int value) {
  if (!store_changed(&single_config::current_layout, value)) return;
  mark(layout_menu_id(value), 1);
  if (config_listener* l = listener()) l->rebuild_layout();
  report();
}

void OConfig::set_current_theme(int value) {
  if (!store_changed(&single_config::current_theme, value)) return;
  mark(button_theme_menu_id(value), 1);
  theme_changed(false);
  report();
}

void OConfig::set_current_background_theme(int value) {
  if (!store_changed(&single_config::current_background_theme, value)) return;
  mark(background_theme_menu_id(value), 1);
  theme_changed(true);
  report();
}

// Uses store, not store_changed, so the status is reported even when the value is the same.
void OConfig::set_font_colors_setting(int value) {
  if (store(&single_config::font_colors_setting, value)) report();
}

void OConfig::set_theme_bg_setting(int value) {
  if (!store_changed(&single_config::theme_bg_setting, value)) return;
  mark(background_style_menu_id(value), 1);
  theme_changed(true);
  report();
}

// Only stored and reported; sync_menu_checks is where the listener is told to show the automap.
void OConfig::set_automap_docked(int value) {
  if (store(&single_config::automap_docked, value)) report();
}

void OConfig::set_automap_display(int value) {
  if (store(&single_config::automap_display, value)) report();
}

// No range check here. The table range of 1 to 400 applies only when clamp() runs.
void OConfig::set_automap_size(int value) { store(&single_config::automap_size, value); }

void OConfig::set_input_height(int value) { store(&single_config::input_height, value); }

// This toggle sets no menu check itself; sync_menu_checks marks the channel window item from the
// record.
void OConfig::set_channel_window_enable(int value) {
  if (!store_changed(&single_config::channel_window_enable, value)) return;
  if (config_listener* l = listener()) {
    l->show_channel_window(value != 0);
    l->relayout();
  }
  report();
}

void OConfig::set_channel_window_height(int value) {
  store(&single_config::channel_window_height, value);
}

void OConfig::set_channel_window_dupe(int value) {
  if (store(&single_config::channel_window_dupe, value)) report();
}

// The status is reported only when a current record took the value.
void OConfig::set_colorflash_enable(int value) {
  if (store_and_mark(&single_config::colorflash_enable, value, menu_id::color_flash)) report();
}
