// The function-key bar and the hint-button column, the two rows of buttons the server
// labels (the rules are display/button_bars_model.h).
// vesk_fkey_manager owns the eight square buttons "F1".."F8" of the bottom row; the tags
// "bf1".."bf8" label them, and a click while playing sends "f01".."f08" without echo.
// vesk_hint_buttons owns the column of twelve command buttons beside the main display; the
// tags "b1".."b12" give each a label and a command, "bclear" empties them, and while no
// connection is open the column offers the client's own "Connect" and "Quit". A server-set
// button's command goes only to the server.
// Layer: display (toolkit). GUI thread only.
#pragma once

#include <string>

#include "display/button_bars_model.h"
#include "display/image_button.h"
#include "display/layout_element.h"

class tag_router;

class vesk_fkey_button : public vesk_image_button {
public:
  static constexpr size_t max_label_length = 400;

  // The number (1..8) is also the window id; no label, inactive.
  vesk_fkey_button(wxWindow* parent, int number, panel_host& host);

  // At most 400 characters (null is empty), wrapped into two lines, then rendered.
  void set_label(const char* text, bool active);
  void clear_label() { set_label(nullptr, false); }
  void set_active(bool active);
  // The label is wrapped again for the new width.
  void size_changed(bool new_bitmap) override;
  // Renders the five pictures in the current button theme: the caption in ui_font, and in
  // the active look the label lines in status_font. Nothing before fonts and theme exist.
  void render();
  // The posted button event: the word to the server without echo while playing; the
  // keyboard focus back to the input line and the main output following in every case.
  void button_handler(wxCommandEvent& event);

  std::string label;
  std::string command;  // "f01".."f08"
  int active = 0;       // the lit look, with the label lines
  int number;
  std::string caption;  // "F1".."F8"
  fkey_label_lines lines;

private:
  void wrap_label();
};

class vesk_fkey_manager : public vesk_layout_element {
public:
  vesk_fkey_manager(wxWindow* parent, panel_host& host);

  void show(bool visible) override;
  // Squares of side height - 5 in a row, 3 pixels in and apart.
  void layout(int x, int y, int width, int height) override;
  void redraw() override;
  // Active at the "login" tag, inactive when the connection closes; the labels stay.
  void set_active(bool active);
  // The tags "bf1".."bf8"; 9..12 are ignored, other numbers logged as bogus.
  void setup_button(const char* tag, const char* data);
  // Registers "bf" and a number with the router.
  void add_tags(tag_router& tags);
  static int get_width(int height) { return fkey_bar_width(height); }
  void clear_buttons();

  vesk_fkey_button* buttons[fkey_button_count];
};

class vesk_hint_buttons : public vesk_layout_element {
public:
  static constexpr int get_width() { return hint_column_width; }

  // Twelve empty, disabled command buttons.
  vesk_hint_buttons(wxWindow* parent, panel_host& host);

  // Showing places the buttons in use; hiding hides all twelve.
  void show(bool visible) override;
  void layout(int x, int y, int width, int height) override;
  void redraw() override;
  // Every button empty and disabled, then placed again when visible: at the start of a
  // connection and at its end.
  void clear_all();
  // Button 1 "Connect" ("connect") and button 12 "Quit" ("quit"), the client's own
  // commands, enabled and lit. Not placed here: the window relays out after it.
  void set_defaults();
  // The tags "b1".."b12": a label line and a command; without a command the button is
  // emptied. Numbers outside 1..12 are logged as bogus, digits followed by "t" ignored.
  void setup_button(const char* tag, const char* data);
  // The tag "bclear": every button reset, defaults included.
  void reset_all();
  // Registers "b" and a number, and "bclear", with the router.
  void add_tags(tag_router& tags);
  void flash_all();
  // The buttons in use (enabled) in a column at the element's x and y; the others hidden.
  void place_buttons();

  vesk_command_button* buttons[hint_button_count];
};
