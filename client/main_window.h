// vesk_mw: the client's single top-level window. It owns the panels, the game session
// (client_session: the connection, its phase, the tag receivers and the output target)
// and the command processor (command_processor: every line the client executes, the "//"
// commands among them), and its 20 ms timer drives all socket work, animations and
// deferred requests: the program has no loop of its own. It is the session's host, so
// the session's state changes and output batches reach the panels, the place of the
// client's messages (message_host: the main display), every panel's host (panel_host:
// the panels' one way up) and the command processor's host (command_host). Small helpers
// it owns take the rest: panel_options (option changes to the panels), input_line_actions
// (the input line's keys), popup_frame_host (the popups' menu and screens),
// vesk_exit_dialogs (the exit and disconnect dialogs) and config_tag_panels (the "config"
// tag). It keeps the toolkit's own actions: fonts, dialogs, the file chooser.
// The server's text and tags go from the parser to the session, never through the window:
// each panel registers its own tags with the session's router where the window builds it.
// Layer: client (toolkit). GUI thread only.
#pragma once

#include <wx/font.h>
#include <wx/timer.h>

#include <memory>
#include <string>

#include "client/config.h"
#include "client/command_processor.h"
#include "client/config_tag_panels.h"
#include "client/input_line_actions.h"
#include "client/panel_options.h"
#include "client/main_layout.h"
#include "client/popup_windows.h"
#include "client/session.h"
#include "client/window_helpers.h"
#include "client/input_window.h"
#include "display/background.h"
#include "display/frame.h"
#include "display/panel_host.h"
#include "display/toolkit_bitmap.h"
#include "foundation/fixed_string.h"

class vesk_main_display;
class vesk_channel_window;
class vesk_automap_window;
class automap_frame_place;
class vesk_automap_frame;
class vesk_direction_pad;
class vesk_fkey_manager;
class vesk_hint_buttons;
class vesk_group_display;
class vesk_status_bar;
class vesk_status_display;
class vesk_exit_dialogs;
class vesk_mw;

// Set as the first act of the construction and never cleared. Panels never use it: they
// ask the panel_host they were built with.
extern vesk_mw* main_window;
// 1 once the construction has finished.
extern int main_window_constructed;
// The next tick gives the input line the keyboard focus.
extern int focus_restore_pending;
// Consecutive ticks on which the main display held an unterminated line.
extern int partial_line_ticks;

// Opens a web page with the next tick, so a click's handler never waits for the browser.
void open_url(const char* url);
// Hands the keyboard focus from w back to the input line (now and again on the next tick)
// when w lies inside the main window: 1. A window floating on its parent keeps it: 0.
// Outside the main window w's parent takes it (1), or nobody when w has none (0). The
// walk of display/focus_return.h with the main window as the host.
int transfer_focus_main(wxWindow* w);

class vesk_mw : public vesk_frame,
               public session_host,
               public message_host,
               public panel_host,
               public command_host {
public:
  enum { tick_timer_id = 112, ping_timer_id = 113, popup_save_timer_id = 114 };
  static constexpr int tick_ms = 20;
  static constexpr int ping_ms = 15000;
  static constexpr int popup_save_ms = 300000;
  // Ticks from an exit request until the exit is carried out (on the ninth tick after it).
  static constexpr int exit_ticks = 10;

  vesk_mw(const wxString& title, const wxPoint& position, const wxSize& size);
  ~vesk_mw() override;

  // One 20 ms tick; the timer calls it.
  void tick();

  void relayout();
  // Remakes the background bitmap when the window outgrew it, the background style or theme
  // changed since it was made, or force is set; else keeps it.
  void rebuild_background(int force);
  // The game's main web page, opened by a click on the logo as by its menu item.
  static constexpr int main_web_page_id = 79;
  static std::string main_web_page();
  // The input line takes the keyboard focus.
  void focus_input_line();
  // Client text for the main display, written by the next tick (5999 characters at most).
  void queue_output(const char* text);
  // Starts the browser on a URL; 1 when it started, else 0 with an explanation queued
  // for the main display.
  int launch_browser(const char* url);

  // Web pages, fonts, themes and the logfile (the menus' handlers).
  // Opens the web page of a menu item in the browser and says so in the main pane.
  void open_web_page(int menu_id);
  // The main font one point bigger (no limit) or smaller (never below 3), stored as the
  // current record's font size; the main pane returns to following its output.
  void increase_font_size();
  void decrease_font_size();
  // The toolkit's font chooser for the main font, and for the button font (the status
  // font follows it two points larger); cancel changes nothing.
  void menu_change_font();
  void menu_change_button_font();
  // What the choosers' OK does with the chosen font.
  void take_chosen_main_font(const wxFont& chosen);
  void take_chosen_button_font(const wxFont& chosen);
  // "Default Color/Background": button theme 1, background theme 2, background style 3.
  void default_color_background();
  // The ANSI colour table for future text (0 default, 1 bright, 2 ZMud, 3 GMud), with a
  // message naming it.
  void choose_font_colors(int setting);
  // "Save Logfile": the file chooser, then save_logfile with the chosen filter.
  void menu_save_logfile();
  // Writes the main pane's scrollback to path, as plain text or HTML, replacing the file
  // only once it is complete, and says in the main pane whether it was saved. The path is
  // opened exactly as given, as a plain create would open it (another user's link in a
  // shared sticky folder is refused).
  bool save_logfile(const wxString& path, bool plain_text);

  // ---- the menu bar (main_window_menus.cpp) ----
  // Builds the bar from the menu table, marks set from the options, and binds its items.
  void create_menu_bar();
  // "Connect": says so when connected, else connects as "connect" does.
  void menu_connect();
  // "Clear Scrollback": the main pane emptied, then a message.
  void clear_scrollback();
  // The automap option with its mark, the map-size items, the map shown or hidden and the
  // layout; toggle_automap flips it, the separate frame's close switches it off.
  void set_automap_display(int on);
  void toggle_automap();
  // "Docked Map": shows the automap when hidden, then flips the docking.
  void toggle_docked_map();
  // The automap's cell size (made odd, 5 and up), stored as automap_size; relayout.
  void set_map_cell_size(int size);
  void increase_map_size();
  void decrease_map_size();

  // command_host: the input line's state, the program exit (the countdown), and the main
  // display emptied or filled with test lines (with follow_main_output and
  // refresh_status_bar below).
  bool input_shown() override;
  const command_history& input_history() override;
  void system_shutdown_handler() override;
  void clear_main_output() override;
  void debug_fill_main_output() override;

  // session_host: the button rows' looks.
  void set_function_keys_active(bool active) override;
  void reset_hint_buttons(bool with_defaults) override;

  // session_host: the batch bracket of the main display and the channel window, and the
  // bell.
  void begin_output_batch() override;
  void end_output_batch() override;
  void ring_bell() override;

  // session_host: the input line's hidden input.
  void show_input() override;
  void hide_input() override;
  void end_hidden_input() override;

  // message_host: client messages for the player in the main display.
  void begin_local_message() override;
  void print_local(const char* text) override;
  void repaint_main_output() override;

  // session_host (with show_input and the panel calls below)
  void set_title(const char* title) override;
  void select_history_set(history_set set) override;
  void set_direction_buttons(bool enabled) override;
  void set_exits(int mask) override;
  void reset_automap() override;

  // panel_host (with the main display's view below)
  void send_command(const char* text, bool echo) override {
    commands.process_command(text, echo ? 1 : 0);
  }
  void send_server_command(const char* text, bool echo) override {
    commands.run_server_command(text, echo);
  }
  void open_url(const char* url) override;
  connection_phase phase() override { return session.phase; }
  void play_click() override;
  void copy_to_selection(const char* text) override;
  void paste_into_input() override;
  void return_focus_to_input() override;
  void follow_state_changed() override;
  bool is_main_output_following() override;
  void follow_main_output() override;

  // session_host: the popups go with the connection, the output back in the main display
  // first.
  void destroy_popups() override;

  // session_host (the option changes reach them too, through the options): the panels
  // laid out again and repainted, the automap and the status panels shown or hidden.
  void rebuild_layout() override;
  void show_automap() override;
  void show_status_bar(bool shown) override;
  void show_sky_bar(bool shown) override;
  void set_status_display_bar(status_bar_kind bar, int on) override;
  void show_status_display(bool shown) override;

  int exit_countdown = 0;
  // The window's background (none until the first relayout) and the logo's area as the
  // last paint placed it.
  std::unique_ptr<vesk_bitmap> background;
  vesk_logo_placement logo_area;

  vesk_input_window* input_window = nullptr;
  vesk_main_display* main_display = nullptr;
  // The automap window (title bar, frame and map), docked in the main window or alone in
  // its frame; the frame lives as long as the window and is only shown or hidden.
  vesk_automap_window* automap = nullptr;
  vesk_automap_frame* automap_frame = nullptr;
  // The frame's size and the place of each character's frame.
  std::unique_ptr<automap_frame_place> map_frame_place;
  // The walking buttons at the top of the right column; its buttons are the window's.
  std::unique_ptr<vesk_direction_pad> direction_pad;
  // The chat channels' tabs above the main display, and the server's popups with their
  // bar; their widgets are children of this window.
  std::unique_ptr<vesk_channel_window> channel_window;
  std::unique_ptr<vesk_popup_manager> popup_manager;
  // The hint-button column and the function-key bar; their buttons are the window's
  // children.
  std::unique_ptr<vesk_hint_buttons> hint_buttons;
  std::unique_ptr<vesk_fkey_manager> fkey_bar;
  // The group display (left column or docked in the main display), the vitals display
  // above the input line and the status bar below it.
  vesk_group_display* group_display = nullptr;
  vesk_status_display* status_display = nullptr;
  vesk_status_bar* status_bar = nullptr;
  // The exit and disconnect dialogs, made hidden with the window, and the menu choices
  // and close request that raise them.
  std::unique_ptr<vesk_exit_dialogs> exit_dialogs;
  // The game session; its connection is made at the end of the construction and freed
  // with the session, after the window's own destructor.
  client_session session{*this, *this};
  // The "//" commands, the offline words and every line the client executes; also the
  // exit dialogs' way to them.
  command_processor commands{session, *this, *this};
  // The host of the server's "config" tag, which the window registers with the session.
  config_tag_panels config_tag_target{*this};
  // What the input line's keys do here: the main display's view, the break lines and
  // the window's size steps.
  input_line_actions input_keys{*this};
  // The popups' menu, screens and server lines.
  popup_frame_host popup_menu{*this, commands};
  // The configuration's listener: how option changes reach the panels.
  panel_options options{*this};

  // The automap window, its frame and their tags; the direction pad.
  void create_automap();
  void create_direction_pad();
  // Where the automap window lives by the options: in the main window at the layout's
  // place, in the main display's text area ("Embedded") or alone in the frame, which
  // takes the window's size and shows when the automap is shown.
  void place_automap(const main_layout& layout, const main_layout_input& in);
  // The channel window and the popup manager, the tags they take, and their places.
  void create_channels_and_popups();
  void place_channels_and_popups(const main_layout& layout);
  // The hint buttons and the function-key bar with their tags.
  void create_button_bars();

  // The group, vitals and status bar panels and their tags (main_window_status.cpp).
  void create_status_panels();
  // The group display into the window's left column (layouts 1 and 2) or the main
  // display's text area (layout 0).
  void attach_group_display();
  void place_status_panels(const main_layout& layout);
  // Option values the three panels follow.
  void push_status_options();
  void refresh_status_bar() override;
  // session_host
  void add_ping_sample(int milliseconds) override;
  void reset_status_panels() override;

private:
  // The timers: the 20 ms tick, the 15 s ping and, every five minutes, saving the popups'
  // positions and the configuration.
  void OnTimer(wxTimerEvent& event);
  void send_ping(wxTimerEvent& event);
  void popup_save_tick(wxTimerEvent& event);
  void OnResize(wxSizeEvent& event);
  // The window shown or hidden on the screen: the map's own frame follows.
  void show_handler(wxShowEvent& event);
  void repaint_handler(wxPaintEvent& event);
  // Nothing: the paint covers everything, so the background is never erased first.
  void erase_background_handler(wxEraseEvent& event);
  void mouse_handler(wxMouseEvent& event);
  void focus_handler(wxFocusEvent& event);
  void close_handler(wxCloseEvent& event);
  // Every menu item: the set operation its table entry names, else the action of its id.
  void menu_handler(wxCommandEvent& event);
  // What every normal way out saves: the popups' and the map frame's places, the
  // configuration and the soundpack updater's records.
  void save_for_exit();
  // Saves what must survive and destroys the window; the toolkit then leaves its loop.
  void shut_down_now();

  wxTimer tick_timer;
  wxTimer popup_save_timer;
  wxTimer ping_timer;
  vesk_fixed_string pending_output;
  int pending_output_flag = 0;
  int last_client_width = -1;
  int last_client_height = -1;
  int last_background_style = -1;
  int last_background_theme = -1;
  wxFont logo_text_font;  // made on the first paint, with the address text's size
  int logo_text_width = 0, logo_text_height = 0;
  // Counts the backgrounds made; the painted picture follows it.
  int background_generation = 0;
  // The background with the logo over it, as painted, and what it was made from.
  std::unique_ptr<vesk_bitmap> background_picture;
  int picture_generation = -1, picture_logo_x = 0, picture_logo_y = 0;
  vesk_screen_copy background_copy;
  bool destroyed = false;
  // Shown on the screen (a shown window's mapping may wait for the window manager's word
  // on its borders); the map's own frame is shown only then.
  bool shown_on_screen = false;
};
