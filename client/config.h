// The per-character configuration: the record of every display and behaviour option
// (single_config), the process-wide state holding the loaded records and the one in use
// (OConfig), and the get and set operations through which the rest of the client reads
// and changes options.
// Layer: client core, free of the toolkit. What an option change does on screen (menu
// check marks, panels shown or hidden, layout, themes, fonts, audio) reaches the toolkit
// side only through config_listener, which the main window installs; the glyph fonts are
// reached through config_font_bridge. With neither installed the operations only store.
// Thread: everything here runs in the GUI thread.
#pragma once

#include <forward_list>
#include <memory>
#include <string>
#include <vector>

class vesk_xml_reader;
class vesk_xml_writer;
struct vesk_vitals_options;

// The remembered geometry of one server popup window.
struct single_popup_window {
  static constexpr int max_name_length = 99;
  // Records a character keeps: the server names popups, so the list is bounded; the most
  // recently stored ones stay.
  static constexpr int max_remembered = 64;

  char name[max_name_length + 1] = "";
  // The place: the top left corner of the window's client area on the screen, or of its
  // frame in files of earlier releases (client_place 0).
  int x = 48;
  int y = 48;
  int client_place = 1;
  int columns = 0;  // size in character cells, kept for the popup manager; not in files
  int rows = 0;
  int width = 0;  // pixels; 0 when nothing is remembered
  int height = 0;

  // Stores the name, cut to its first 99 characters; null counts as empty.
  void set_name(const char* text);
};

// Drops the records past the first single_popup_window::max_remembered.
void keep_newest_popups(std::forward_list<single_popup_window>& popups);

// One character's options. Blank (empty name) until tied to a character at first login.
struct single_config {
  std::string name;
  std::string font;         // native description of the main text font, 7-bit text
  int font_size;            // point size of the main text font
  std::string button_font;  // native description of the button and status font
  int button_font_size;     // the status panels use this size plus 2

  // The 35 integer options, in record order.
  int keypad_walking;
  int url_hotlinking;
  int compact_mode;
  int cmd_pushthrough;
  int local_echo;
  int cmd_separator;
  int button_tooltips;
  int direction_button_enable;
  int hint_button_enable;
  int fkey_button_display;
  int status_bar;
  int sky_bar;
  int exp_display;
  int hp_display;
  int hpbar_enable;
  int enemy_hp_display;
  int enemy_hpbar_enable;
  int popup_display;
  int mw_scrollbar_enable;
  int locking_scrollback_enable;
  int group_status_display;  // 0 off, 1 vertical, 2 horizontal
  int group_status_inverted_bars;
  int current_layout;            // 0 embedded, 1 left top, 2 left bottom
  int current_theme;             // button colour theme code
  int current_background_theme;  // background colour theme code
  int font_colors_setting;       // 0 default, 1 bright, 2 ZMud-style, 3 GMud-style
  int theme_bg_setting;          // 0 None, 1 Solid, 2 Maze1, 3 Maze2, 4 Bubbles, 5 Maze3
  int automap_docked;
  int automap_display;
  int automap_size;  // automap cell size in pixels
  int input_height;  // input window height in pixels
  int channel_window_enable;
  int channel_window_height;  // percent of the main area
  int channel_window_dupe;
  int colorflash_enable;

  // Remembered popup geometry, most recently stored first, at most
  // single_popup_window::max_remembered records.
  std::forward_list<single_popup_window> popups;
  // Where the separate map frame stood when it was last hidden or saved (the top left
  // corner of its client area on the screen, or of the frame itself in files of earlier
  // releases: automap_frame_client_place 0); nothing remembered while
  // automap_frame_placed is 0.
  int automap_frame_placed = 0;
  int automap_frame_x = 0;
  int automap_frame_y = 0;
  int automap_frame_client_place = 0;

  // A default record: no name, the fonts of the glyph fonts now in use (through the font
  // bridge; without one an empty description, the main font size and 6 points), every
  // option at its default, no popups.
  single_config();

  void set_defaults();  // the 35 options only; name, fonts and popups unchanged
  void clamp();         // the load ranges, applied after a record was read from a file
  void copy_from(const single_config& other) { *this = other; }
  void free_contents();  // name, font texts and popup list emptied

  void set_name(const char* text);  // null counts as empty
  // Exact, case-sensitive; null and empty both mean blank.
  bool has_name(const char* text) const;
  bool is_blank() const { return name.empty(); }

  // The font's native description (already 7-bit text) and point size.
  void take_main_font(const char* description, int point_size);
  void take_button_font(const char* description, int point_size);

  // Character files (config_files.cpp). write_xml writes one single_config element;
  // read_xml reads the children of one into this record, false when any of them was
  // damaged (what could be read is kept); save_file saves this named record atomically
  // under char_configs, false with a log line on failure.
  bool write_xml(vesk_xml_writer& writer) const;
  bool read_xml(vesk_xml_reader& reader);
  bool save_file() const;
};

// How a loaded value is brought into range.
enum class option_clamp {
  none,
  low_bit,   // reduced to bit 0
  replace,   // outside low..high becomes replacement
  saturate,  // below low becomes low, above high becomes high
};

// One integer option of the record: its element name in character files, the field, the
// default and the load range.
struct config_option_info {
  const char* name;
  int single_config::*field;
  int default_value;
  option_clamp clamp;
  int low;
  int high;
  int replacement;
};

// The 35 options in record order.
constexpr int config_option_count = 35;
extern const config_option_info config_options[config_option_count];
// Load range of font_size (button_font_size has none).
constexpr int config_font_size_low = 2;
constexpr int config_font_size_high = 150;
constexpr int config_font_size_replacement = 10;

// The status display's three bars, each with its own flag.
enum class status_bar_kind { exp, hp, enemy };

// What the main window does when options change. Installed with OConfig::set_listener
// once the window exists; every call runs in the GUI thread.
class config_listener {
 public:
  virtual ~config_listener() = default;

  // Checks or unchecks a menu item; for a radio item checking it unchecks its group.
  virtual void set_menu_check(int menu_id, bool checked) = 0;
  // Sets the flag that sends the client status report on the next tick while playing.
  virtual void mark_client_status_due() = 0;
  // True while the session is in the playing phase.
  virtual bool playing() = 0;

  virtual void relayout() = 0;        // relayout, then a full repaint of the window
  virtual void rebuild_layout() = 0;  // place_automap, attach_group_display,
                                      // rebuild_background, relayout and repaint
  virtual void theme_changed(bool rebuild_background) = 0;  // panels take the themes again
  virtual void apply_main_font() = 0;                       // every panel takes main_font again
  virtual void apply_ui_font() = 0;           // the panels take ui_font and status_font again
  virtual void apply_scrollbar_option() = 0;  // show/hide the main pane's scrollbar, repaint

  virtual bool start_audio() = 0;  // false when no output could be opened
  virtual void stop_audio() = 0;     // also called after a failed start

  virtual void show_status_bar(bool shown) = 0;
  virtual void show_sky_bar(bool shown) = 0;
  virtual void set_status_display_bar(status_bar_kind bar, int on) = 0;
  virtual void show_status_display(bool shown) = 0;
  virtual void hide_group_display() = 0;
  virtual void show_channel_window(bool shown) = 0;
  virtual void set_automap_cell_size(int size) = 0;
  virtual void enable_map_size_items(bool enabled) = 0;  // menu ids 71 to 75
  virtual void show_automap() = 0;  // vesk_mw::show_automap: follow automap_display

  // An option value or the current record may have changed: the window pushes the values
  // its panels follow into them. Called before any other call for the same change.
  virtual void options_changed() {}
};

// The toolkit side of the three glyph fonts (main_font, ui_font, status_font). Installed
// with OConfig::set_font_bridge once the glyph fonts exist, before any record is made.
class config_font_bridge {
 public:
  virtual ~config_font_bridge() = default;
  // Native descriptions (7-bit text) of main_font and ui_font, and ui_font's point size.
  virtual std::string main_font_description() = 0;
  virtual std::string button_font_description() = 0;
  virtual int button_font_point_size() = 0;
  // main_font from a description at a size; when the description makes no font, only
  // its point size changes.
  virtual void apply_main_font(const char* description, int point_size) = 0;
  // ui_font at point_size and status_font at point_size + 2, likewise.
  virtual void apply_button_font(const char* description, int point_size) = 0;
};

// Loads a character's record from its file, adds it and returns it, or returns null.
using config_loader = single_config* (*)(const char* name);
// Counts the character files: those in their folder now and those the next save would add.
using config_file_counter = int (*)();

// The process-wide configuration state: the record list, the current record, the system
// audio switch and the main font size. It is made on first use and never destroyed; all
// operations are static and act on it. Records are never removed, so a record pointer
// stays valid for the whole process.
class OConfig {
 public:
  // Records a login may add: the server names the characters, and every named record
  // becomes a file at the next save. Far above any player's characters; records read from
  // files count too, and none is ever dropped to make room. The same number bounds the
  // character files: a new name gets a record only while fewer files are there and due
  // (the file counter's count), so no run adds to a folder that holds as many.
  static constexpr int max_records = 256;

  static void set_listener(config_listener* listener);  // null: only store
  static void set_font_bridge(config_font_bridge* bridge);
  static void set_loader(config_loader loader);  // the character-file reader
  static void set_file_counter(config_file_counter counter);  // none: only the list counts
  // Back to the state at start: no records, no current record, audio on, main font size 8,
  // no listener, bridge or loader. Every record pointer taken before is invalid then. For
  // tests that run many cases in one process.
  static void reset();

  // The record in use, or null before one was chosen; the list in the order added.
  static single_config* current();
  static const std::vector<std::unique_ptr<single_config>>& records();

  // Records.
  static single_config* add(const single_config& record);
  static single_config* find_config(const char* name);
  static single_config* find_or_load_config(const char* name);
  static single_config* create_new_config(const char* name, single_config* old);
  static void setup_default_config(const char* previous_name);
  // The "login" tag: the named record becomes current, read from its file or made when
  // not listed yet. With max_records listed, or max_records character files counted, a
  // name without a record or file gets none (one log line, the first time) and the
  // current record stays in use.
  static void select_config(const char* name);

  // Configuration files (config_files.cpp).
  // Reads a character's file and returns its listed record, or null.
  static single_config* get_or_load(const char* name);
  // Reads the single_config element the reader has just entered into a new record, clamps
  // it and adds it; an expected name (when given) must match. The added record, or null.
  static single_config* load_xml_single_system_config(vesk_xml_reader& reader,
                                                      const char* expected_name);
  static void load_system_config_file();
  static bool save_system_config_file();
  // Whether the record is as this run read or last saved its character file (false when
  // it has none yet): a save leaves such a file as it stands.
  static bool unchanged_in_run(const single_config& record);
  // The record as it now stands counts as read: what the client itself took into it on
  // making it current (its fonts, as the toolkit describes them) is no change of the
  // character's.
  static void take_as_read(const single_config& record);

  // The main font size: follows font_size whenever fonts are applied; the font-size menu
  // items change it directly. 8 at start.
  static int get_main_font_size();
  static void set_main_font_size(int size);

  // Fonts of the current record.
  static const char* get_font_face();         // "junk" without a current record
  static const char* get_button_font_face();  // "junk" without a current record
  static int get_font_size();
  static int get_button_font_size();
  static void take_main_font(const char* description, int point_size);
  static void take_button_font(const char* description, int point_size);
  static void apply_font();

  // Popup geometry of the current record.
  static single_popup_window get_popup_window_geometry(const char* name);
  // Stores the record at the front of the list (replacing one of the same name); the
  // oldest records beyond single_popup_window::max_remembered go.
  static void set_popup_window_geometry(const single_popup_window& geometry);
  // The separate map frame's remembered position in the current record: false (and
  // nothing written) without a record or a remembered position. client_place, when given,
  // says whether it is the client area's corner (else the frame's). Set, it is the client
  // area's.
  static bool get_automap_frame_position(int* x, int* y, bool* client_place = nullptr);
  static void set_automap_frame_position(int x, int y);

  // Marks, panels and defaults after a record became current or on "Use Default
  // Preferences".
  static void sync_theme_checks();
  static void sync_menu_checks();
  static void reset_to_defaults();

  // The system audio switch (1 on, 0 off); independent of the records.
  static int get_system_audio();
  static void SetSystemAudio(int on);

  // Options of the current record: a get returns 0 and a set does nothing without one.
  static int get_keypad_walking();
  static int get_url_hotlinking();
  static int get_compact_mode();
  static int get_cmd_pushthrough();
  static int get_local_echo();
  static int get_cmd_separator();
  static int get_button_tooltips();
  static int get_direction_button_enable();
  static int get_hint_button_enable();
  static int get_fkey_button_display();
  static int get_status_bar();
  static int get_sky_bar();
  static int get_exp_display();
  static int get_hpbar_enable();
  static int get_enemy_hpbar_enable();
  // The three options above as the vitals panel's tags consult them.
  static vesk_vitals_options vitals_options();
  static int get_popup_display();
  static int get_mw_scrollbar_enable();
  static int get_locking_scrollback_enable();
  static int get_group_status_display();
  static int get_group_status_inverted_bars();
  static int get_current_layout();
  static int get_current_theme();
  static int get_current_background_theme();
  static int get_font_colors_setting();
  static int get_theme_bg_setting();
  static int get_automap_docked();
  static int get_automap_display();
  static int get_automap_size();
  static int get_input_height();
  static int get_channel_window_enable();
  static int get_channel_window_height();
  static int get_channel_window_dupe();
  static int get_colorflash_enable();

  // Plain sets store and set their menu mark every time; "changing" sets do nothing for
  // an unchanged value; store-only sets just store. Those marked report set the client
  // status report due.
  static void set_keypad_walking(int value);              // plain, mark 29
  static void set_url_hotlinking(int value);              // plain, mark 32
  static void set_compact_mode(int value);                // plain, mark 33, fonts again
  static void set_cmd_pushthrough(int value);             // plain, mark 26
  static void set_local_echo(int value);                  // plain, mark 28
  static void set_cmd_separator(int value);               // plain, mark 27, report
  static void set_button_tooltips(int value);             // store only
  static void set_direction_button_enable(int value);     // changing, report
  static void set_hint_button_enable(int value);          // changing, report
  static void set_fkey_button_display(int value);         // changing, report
  static void set_status_bar(int value);                  // changing, report
  static void set_sky_bar(int value);                     // changing, report
  static void set_exp_display(int value);                 // changing, report
  static void set_hpbar_enable(int value);                // changing, report
  static void set_enemy_hpbar_enable(int value);          // changing, report
  static void set_popup_display(int value);               // changing, report
  static void set_mw_scrollbar_enable(int value);         // changing
  static void set_locking_scrollback_enable(int value);   // plain, mark 31
  static void set_group_status_display(int value);        // changing, report
  static void set_group_status_inverted_bars(int value);  // plain, mark 22
  static void set_current_layout(int value);              // changing, report
  static void set_current_theme(int value);               // changing, report
  static void set_current_background_theme(int value);    // changing, report
  static void set_font_colors_setting(int value);         // store only, report
  static void set_theme_bg_setting(int value);            // changing, report
  static void set_automap_docked(int value);              // store only, report
  static void set_automap_display(int value);             // store only, report
  static void set_automap_size(int value);                // store only
  static void set_input_height(int value);                // store only
  static void set_channel_window_enable(int value);       // changing, report
  static void set_channel_window_height(int value);       // store only
  static void set_channel_window_dupe(int value);         // store only, report
  static void set_colorflash_enable(int value);           // plain, mark 25, report

  OConfig() = delete;
};
