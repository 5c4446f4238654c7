// The server's popup windows: vesk_popup_manager (the popup bar, a layout element of the
// main window), one vesk_popup_button per popup (a toggle text button on the bar, hidden
// for a menu-only popup) and its vesk_popup_window (a top-level frame around one ANSI
// display). "window_create" defines a popup; opening it tells the server ("qvlwindow open "
// and the name), sends the popup's own command and shows the window; closing sends
// "qvlwindow close " and hides it. Both go to the server only, never through the client's
// own "//" commands. Geometry is remembered per character in the configuration; the
// "&Popups" menu is built by the menu bar from popup_menu_items().
// What the server's popups may cost is bounded: at most 64 of them, each no larger than the
// screen, a hidden one holding no picture (its pixels are made when it is shown and freed
// when it is hidden), and each keeping a share of the main display's scrollback bound
// (popup_max_lines, popup_max_bytes), so all of them together hold at most that bound.
// Layer: client (toolkit). GUI thread only.
#pragma once

#include <wx/frame.h>

#include <functional>
#include <string>
#include <vector>

#include "client/kept_place.h"
#include "display/ansi_display.h"
#include "display/frame.h"
#include "display/image_button.h"
#include "display/layout_element.h"
#include "display/popup_model.h"

class vesk_popup_manager;
class vesk_popup_window;
class vesk_glyph_font;
class tag_router;
class wxMenuBar;
class command_processor;

// What the popups need from the window around them besides the panel host.
class popup_host {
public:
  virtual ~popup_host() = default;
  // A line for the server alone (no echo, no "//" commands); dropped while offline.
  virtual void send_popup_command(const char* text) = 0;
  // The screens' rectangles, the first one the main window's.
  virtual std::vector<vesk_screen_rect> screens() = 0;
  // Popups came or went: the "&Popups" menu is built again.
  virtual void popup_menu_changed() = 0;
  // A popup opened or closed: its item's check mark (nothing for id 0).
  virtual void check_popup_menu_item(int id, bool checked) = 0;
};

class vesk_popup_button : public vesk_text_button {
public:
  vesk_popup_button(wxWindow* parent, vesk_popup_manager& manager, vesk_popup_entry& entry);
  // Destroys the window when there is one.
  ~vesk_popup_button() override;

  // Opens a hidden window, closes a shown one; the keyboard focus returns to the input line.
  void toggle_state();
  // "qvlwindow close " and the name to the server, the button released, the window hidden.
  void close_window();
  // The window is going: the button forgets it.
  void unlink_window(vesk_popup_window* gone);
  void change_font(const vesk_glyph_font* font);

  vesk_popup_window* window = nullptr;
  vesk_popup_manager& manager;
  vesk_popup_entry& entry;

private:
  void button_handler(wxCommandEvent& event);
};

class vesk_popup_window : public vesk_frame {
public:
  // Floats on the parent, which takes the keys typed in it.
  vesk_popup_window(wxWindow* parent, const wxString& title, panel_host& host,
                    popup_host& popups);
  ~vesk_popup_window() override;

  // A minimised window is restored before it shows.
  bool Show(bool show = true) override;
  void set_command(const char* text);  // at most 400 characters
  void send_command();
  void set_font(const vesk_glyph_font* font);
  // The client area of columns x rows cells of the display's font, cut to the screen.
  void set_size_in_cells(int columns, int rows);
  // Bytes of its panels' pictures: none to speak of while hidden.
  size_t pixel_bytes() const;

  vesk_ansi_display* display;
  vesk_popup_button* button = nullptr;
  std::string command;
  // Where the window stands, and the place and size it is saved with; a place set while it
  // is hidden holds when it is shown.
  kept_place place;

private:
  void fit_display(wxSizeEvent& event);
  void close_handler(wxCloseEvent& event);
  void iconize_handler(wxIconizeEvent& event);

  popup_host& popups;
};

class vesk_popup_manager : public vesk_layout_element {
public:
  vesk_popup_manager(wxWindow* parent, panel_host& host, popup_host& popups);
  ~vesk_popup_manager() override;

  // Bar buttons shown or hidden (menu-only ones stay hidden).
  void show(bool flag) override;
  // The bar buttons, newest first, as squares of side height - 7 from (x + 4, y + 4).
  void layout(int x, int y, int width, int height) override;
  void redraw() override;

  // "window_create": a new popup, hidden until the player opens it.
  void create_window(const char* text, int length);
  // Registers "window_create" with the router.
  void add_tags(tag_router& tags);
  vesk_popup_window* find_window(const char* name) const;
  // Bytes of every popup's pictures together.
  size_t pixel_bytes() const;
  vesk_ansi_display* find_display(const char* name) const;
  // Every popup's display, shown or hidden.
  std::vector<vesk_ansi_display*> displays() const;
  // Ctrl+1..Ctrl+0: the n-th popup, bar ones first (newest first), then menu-only ones.
  void toggle_window(int n);
  // A "&Popups" menu item (ids 94 to 109); false for an id no popup has.
  bool toggle_menu_item(int id);
  // The "&Popups" menu's popup items, newest at the top: id, escaped label, checked.
  std::vector<vesk_popup_menu_item> popup_menu_items() const { return popups_list.menu_items(); }
  bool has_popups() const { return !popups_list.empty(); }
  void change_font(const vesk_glyph_font* font);
  // The "Enable URL Linking" option for every popup's display; a new popup takes it from
  // the current record.
  void set_url_linking(bool on);
  void flash_buttons();
  // Every window's own place and outer size into the current character configuration, the
  // ones its next creation makes it with: shown or hidden, maximised or not, the same
  // window (kept_place::place, size).
  void save_window_positions();
  // "&Reset Window Positions": every window home at its cell size; 0 stored.
  void reset_window_positions();
  // At a connection's end and the exit: positions saved, every popup destroyed.
  void destroy_all_windows();

  panel_host& host;
  popup_host& popups;

private:
  friend class vesk_popup_button;
  vesk_popup_list popups_list;
};

// The "&Popups" menu of the bar filled anew: one check item per popup (newest at the top),
// a separator and "&Reset Window Positions" (111); without popups only the disabled
// "Not Connected" (110). Nothing without a bar or that menu.
void fill_popups_menu(wxMenuBar* bar, const std::vector<vesk_popup_menu_item>& items);

// The popups' host in a top-level frame: the frame's "&Popups" menu (its items from the
// manager, their check marks, a click toggling its popup or resetting the positions), the
// screens with the frame's own first, and the popups' lines for the server alone.
class popup_frame_host : public popup_host {
public:
  popup_frame_host(wxFrame& frame, command_processor& commands);
  // The manager whose popups the menu lists and toggles; binds the menu's items.
  void attach(vesk_popup_manager& manager);

  void send_popup_command(const char* text) override;
  std::vector<vesk_screen_rect> screens() override;
  void popup_menu_changed() override;
  void check_popup_menu_item(int id, bool checked) override;

private:
  wxFrame& frame;
  command_processor& commands;
  vesk_popup_manager* manager = nullptr;
};
